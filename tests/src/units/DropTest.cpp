// Floor drops and the hero's death drops: the box by quality and its beam, the fall, the pick-up
// timings and their one report, death items by unique id and their return.
#include <gtest/gtest.h>

#include "engine/core/World.h"
#include "engine/ui/Sprite.h"
#include "src/battle/PlayerController.h"
#include "src/units/DropItem.h"
#include "support/battle/BattleFixture.h"

using namespace tessar;
using engine::SceneObject;
using engine::Vec3;

namespace {
// Drops items through the battle's own calls, steps the scene frame by frame and reads the result
// from the item components and from the recorded Lua calls. The set-up gives the battle a hero at
// (4, 0, 4) and two item rows that most tests share. A floor item loads its box, falls, flies to
// whoever picks it up and reports once to Lua. Death items lie until the battle calls them back.
// The timing checks count frames of 0.02 s, so they depend on the order of picking up, stepping
// and reading.
class DropTest : public battle_testing::BattleTest {
 protected:
  void addContent(const std::filesystem::path& c) override { battle_testing::writeDropContent(c); }
  void SetUp() override {
    BattleTest::SetUp();
    heroObj = makeUnitObject("player", Vec3(4, 0, 4), "Player");
    hero = heroObj->addComponent<PlayerController>();
    heroObj->setActive(true);
    battle->SetPlayer(heroObj);
    row(1, "{quality = '3', icon = 'sword', type1 = '3'}");
    row(2, "{quality = '1', icon = 'ring', type1 = '1'}");
    // Forgets the calls made during set-up, so the counts in the tests start at zero.
    clearCalls();
  }
  // The row the fake item table answers for an item id.
  void row(int id, const std::string& table) {
    // Rows gather in one Lua table, so a later call adds to the earlier rows or replaces the one
    // with the same id.
    lua("Fake.rows = Fake.rows or {} Fake.rows[" + std::to_string(id) + "] = " + table);
    // The function looks the row up when it is called, and an id without a row answers nil, which
    // the missing-row case relies on.
    setReturn("TableData.getItemDataById", "function(_, id) return Fake.rows[id] end");
  }
  // The default type finds floor and death items alike; a narrower type tells them apart.
  template <class T = DropItemBase>
  std::vector<T*> items() {
    std::vector<T*> out;
    // Destruction can be pending while an object is still in the scene, so items and objects
    // already on their way out are left out.
    for (SceneObject* r : engine::World::get().activeScene()->rootObjects())
      if (auto* d = r->getComponent<T>(); d && !d->destroying() && !r->destroying()) out.push_back(d);
    return out;
  }
  // Drops one floor item and steps until its box has arrived (or its set-up has given up on it).
  DropItem* drop(int id, const std::string& uid = "u1", float delay = 0) {
    // The count of 2 given here is what the pick-up report is later checked against.
    battle->showDropItem(uid, id, 2, Vec3(1, 0, 1), Vec3(2, 0, 1), delay);
    DropItem* d = nullptr;
    // Looks at the last item found and compares its uid, so an earlier item still lying there is
    // not taken for the new one. _animEnd ends the wait when no box will ever come.
    stepUntil([&] {
      auto all = items<DropItem>();
      d = all.empty() ? nullptr : all.back();
      return d && d->_itemUid == uid && (d->_box || d->_animEnd);
    }, 200);
    // After a timeout this is the last item seen or null, whether or not its box has arrived.
    return d;
  }
  SceneObject* heroObj = nullptr;
  PlayerController* hero = nullptr;
};

TEST_F(DropTest, TheBoxComesByQuality) {
  struct Case {
    int quality;
    const char* asset;
  } cases[] = {{1, "Arts/FX/Prefab/map/cube01"}, {3, "Arts/FX/Prefab/map/cube03"}, {5, "Arts/FX/Prefab/map/cube05"},
               {0, "Arts/FX/Prefab/map/Cube01"}, {6, "Arts/FX/Prefab/map/Cube01"}, {-2, "Arts/FX/Prefab/map/Cube01"}};
  // The comparison is exact, so it also pins the spelling: 1, 3 and 5 give a lower-case "cube",
  // while 0, 6 and -2 fall back to "Cube01" with a capital.
  for (auto& c : cases) EXPECT_EQ(DropItemBase::boxEffectFor(c.quality), c.asset) << c.quality;
}

TEST_F(DropTest, ADropSetsUpItsIconBoxAndBeamAndFallsToItsLandingPoint) {
  DropItem* beam = drop(1, "u1");
  ASSERT_TRUE(beam && beam->_box);
  EXPECT_EQ(callCount("SoundManager.PlaySound"), 1);
  EXPECT_EQ(callArgs("SoundManager.PlaySound")[0].asNumber(), 20);
  SceneObject* sprite = beam->_box->findChild("Sprite");
  ASSERT_TRUE(sprite);
  EXPECT_EQ(sprite->getComponent<engine::Sprite>()->spriteName(), "sword");
  EXPECT_TRUE(beam->_shadow->findChild("guangshu")->activeSelf());
  EXPECT_FLOAT_EQ(beam->_aniTime, 1);
  DropItem* plain = drop(2, "u2");
  ASSERT_TRUE(plain && plain->_box);
  // Row 2 has quality 1 and type1 1 where row 1 has 3 and 3; the beam object exists for both and
  // is merely inactive here.
  EXPECT_FALSE(plain->_shadow->findChild("guangshu")->activeSelf());
  // 60 frames are 1.2 s, longer than the 1 s fall.
  step(60);
  EXPECT_FALSE(beam->_bDrop);
  // The landing point was given with y 0; the item comes to rest half a unit above it.
  EXPECT_EQ(beam->sceneObject()->position(), Vec3(2, 0.5f, 1));
}

TEST_F(DropTest, APickUpDuringTheFallWaitsForTheBoxThenFliesFromWhereItWas) {
  // The box animation lasts 1 s (50 frames) and the flight 0.62 s (31 frames).
  struct Case {
    // Picked up at frame 10, the flight would be over near frame 41, before the box ends near 50,
    // so the report waits for the box. Picked up at frame 35, it ends near 66, after the box, so
    // the flight decides.
    int pickFrame;        // frames after the box arrived
    bool atTheBoxEnd;     // reports in the first frame after the box animation
  } cases[] = {{10, true}, {35, false}};
  int n = 0;
  for (auto& c : cases) {
    SCOPED_TRACE(c.pickFrame);
    clearCalls();
    // A new uid per case lets drop() recognise the new item.
    DropItem* d = drop(1, "p" + std::to_string(n++));
    ASSERT_TRUE(d);
    // The handle turns null once the object is destroyed, which is how the loop notices the
    // report.
    engine::Handle<SceneObject> obj(d->sceneObject());
    int reported = -1, boxEnd = -1;
    for (int frame = 1; frame < 120 && reported < 0; ++frame) {
      if (frame == c.pickFrame) d->OnPickUp(heroObj);
      step(1);
      // Must come before the read of _animEnd below, because d points into the destroyed object by
      // then.
      if (!obj) {
        reported = frame;
        break;
      }
      if (boxEnd < 0 && d->_animEnd) boxEnd = frame;
    }
    // Fails if the item went without the end of its box animation ever being seen.
    ASSERT_GT(boxEnd, 0);
    EXPECT_EQ(callCount("Battle.PickupItems"), 1) << "the item is gone in the frame it reports";
    if (c.atTheBoxEnd) {
      EXPECT_EQ(reported, boxEnd + 1);
    } else {
      EXPECT_GT(reported, boxEnd + 1);
      EXPECT_NEAR(reported - c.pickFrame, 31, 1);
    }
    // Further frames after the report would show a second one.
    step(20);
    EXPECT_EQ(callCount("Battle.PickupItems"), 1);
    auto args = callArgs("Battle.PickupItems");
    EXPECT_EQ(args[1].asNumber(), 1);
    EXPECT_EQ(args[2].asNumber(), 2);
  }
}

TEST_F(DropTest, ASecondPickUpOnlyRedirectsAndANilPickerIsIgnored) {
  DropItem* d = drop(2);
  // 55 frames are 1.1 s, so the box animation is over and the flight alone sets the time of the
  // report.
  step(55);
  d->OnPickUp(nullptr);
  // The refused call leaves the item free, so the real pick-up below still works.
  EXPECT_FALSE(d->_bGet);
  EXPECT_TRUE(log.contains("without a picker"));
  SceneObject* other = SceneObject::create("other");
  // On the other side of the item from the hero: the item lies at x 2, the hero stands at x 4 and
  // this picker at x -4, so the sign of the movement tells whom it follows.
  other->setPosition(Vec3(-4, 0, -4));
  d->OnPickUp(heroObj);
  step(10);
  d->OnPickUp(other);
  EXPECT_TRUE(d->_bPacking);
  step(10);
  EXPECT_LT(d->sceneObject()->position().x, 2) << "the flight turned towards the second picker";
  // This makes 40 frames since the first pick-up but 30 since the second, one short of a full
  // flight. The report therefore shows that the redirect does not restart the flight time.
  step(20);
  EXPECT_EQ(callCount("Battle.PickupItems"), 1);
}

TEST_F(DropTest, APickerDestroyedMidFlightEndsAtItsLastPlaceAndStillReports) {
  DropItem* d = drop(2);
  step(55);
  engine::Handle<SceneObject> obj(d->sceneObject());
  d->OnPickUp(heroObj);
  step(10);
  engine::destroy(heroObj);
  // With the 10 frames before, this makes 50, well past the 31 of a flight.
  step(40);
  EXPECT_FALSE(obj);
  EXPECT_EQ(callCount("Battle.PickupItems"), 1);
}

TEST_F(DropTest, AMissingBoxOrRowOrBadFieldsStillLetThePickUpFlyAndReport) {
  row(4, "{quality = '4', icon = 'cape', type1 = '1'}");  // no cube04 in the content
  row(5, "{quality = 'gold', icon = 'x', type1 = 'three'}");
  struct Case {
    int id;
    const char* logged;
    bool boxed;  // the default box came instead
  } cases[] = {{4, "the box Arts/FX/Prefab/map/cube04 did not load", false},
               {9, "TableData.getItemDataById gave no row", false},
               {5, "its \"quality\" is no whole number", true}};
  int n = 0;
  for (auto& c : cases) {
    SCOPED_TRACE(c.id);
    clearCalls();
    DropItem* d = drop(c.id, "m" + std::to_string(n++));
    ASSERT_TRUE(d);
    EXPECT_TRUE(log.contains(c.logged));
    // The default box still has its 1 s animation to play; without a box drop() returns with
    // _animEnd already set.
    step(c.boxed ? 55 : 2);
    // A pick-up waits for this flag, so it has to be set even when no box came.
    EXPECT_TRUE(d->_animEnd);
    EXPECT_EQ(bool(d->_box), c.boxed);
    EXPECT_EQ(d->sceneObject()->position().y, 0.5f) << "placed where it fell, not at the origin";
    d->OnPickUp(heroObj);
    step(40);
    EXPECT_EQ(callCount("Battle.PickupItems"), 1);
  }
  EXPECT_TRUE(log.contains("its \"type1\" is no whole number; 0 is used"));
}

TEST_F(DropTest, OnlinePickUpsGoOnlyToTheOnlineModel) {
  // The flag alone chooses the receiver; no item needs to lie on the floor for this call.
  battle->PVX_BATTLE = true;
  battle->PickUpItem("u", 3, 4);
  EXPECT_EQ(callCount("PVXBattleModel.pickupItems"), 1);
  EXPECT_EQ(callCount("Battle.PickupItems"), 0);
}

TEST_F(DropTest, DeathItemsAreListedOncePerUidAndReturnToTheHeroInOrder) {
  battle->showDieDropItem("d1", 1, 1, Vec3(1, 0, 1), Vec3(1, 0, 2), 0);
  battle->showDieDropItem("d1", 1, 1, Vec3(1, 0, 1), Vec3(1, 0, 2), 0);
  battle->showDieDropItem("d2", 2, 1, Vec3(2, 0, 1), Vec3(2, 0, 2), 0.5f);
  // The second uid has a delay of 0.5 s, so list and scene are both waited for.
  ASSERT_TRUE(stepUntil([&] { return battle->dieItems.size() == 2 && items<DieDropItem>().size() == 2; }, 200));
  step(60);
  EXPECT_EQ(items<DieDropItem>().size(), 2u);
  EXPECT_TRUE(items<DropItem>().empty()) << "the floor component is replaced";
  // Nothing walks over a death item and picks it up; only the return brings it back.
  step(60);
  EXPECT_EQ(callCount("Battle.ResetEquipItem"), 0);
  // Both fakes write to one string, so it keeps the order of calls across the two functions.
  setReturn("UI.UIBattle.ReShowAutoPackItem", "function() Fake.seq = (Fake.seq or '') .. 'R' end");
  setReturn("Battle.ResetEquipItem", "function() Fake.seq = (Fake.seq or '') .. 'E' end");
  battle->hideDieDropItem();
  EXPECT_TRUE(battle->dieItems.empty());
  battle->hideDieDropItem();  // nothing left: nothing happens
  // The uid may be used again at once.
  battle->showDieDropItem("d1", 1, 1, Vec3(1, 0, 1), Vec3(1, 0, 2), 0);
  // 19 frames are 0.38 s, just short of the start.
  step(19);  // the return begins 0.4 s after the call
  EXPECT_EQ(callCount("Battle.ResetEquipItem"), 0);
  // 48 frames in all are 0.96 s, still short of 0.4 + 0.62 = 1.02 s.
  step(29);  // and flies 0.62 s
  EXPECT_EQ(callCount("Battle.ResetEquipItem"), 0);
  // 56 frames in all are 1.12 s, so both items have arrived.
  step(8);
  ASSERT_EQ(callCount("Battle.ResetEquipItem"), 2);
  // Each item shows its entry again before it resets the equipment, and the second call to
  // hideDieDropItem() added nothing.
  EXPECT_EQ(lua("return Fake.seq")[0].asString(), "RERE");
  EXPECT_EQ(callArgs("UI.UIBattle.ReShowAutoPackItem", 1)[0].asNumber(), 1);
  // Checks the first letter alone, so the test does not fix which of the two uids this call
  // carries.
  EXPECT_EQ(callArgs("Battle.ResetEquipItem", 1)[0].toText().substr(0, 1), "d");
  // What remains is the "d1" dropped after the return was ordered; the returning item of the same
  // uid did not take it along.
  EXPECT_EQ(battle->dieItems.size(), 1u);
  EXPECT_EQ(items<DieDropItem>().size(), 1u);
}

TEST_F(DropTest, AFallingDeathItemReturnsFromWhereItIsAndAGoneBattleKeepsItLying) {
  battle->showDieDropItem("f", 1, 1, Vec3(1, 0, 1), Vec3(3, 0, 1), 0);
  // empty() is asked first because operator[] would insert an entry for a missing uid. The entry
  // itself is tested too, as it may not point to a component yet.
  ASSERT_TRUE(stepUntil([&] { return !battle->dieItems.empty() && battle->dieItems["f"]; }, 200));
  DieDropItem* d = battle->dieItems["f"].get();
  step(5);
  battle->hideDieDropItem();
  // 20 frames are the 0.4 s before the return begins; with the 5 above that is 0.5 s, when a 1 s
  // fall would still be running.
  step(20);
  EXPECT_FALSE(d->_bDrop) << "the return cuts the fall short";
  step(40);
  EXPECT_EQ(callCount("Battle.ResetEquipItem"), 1);

  battle->showDieDropItem("g", 2, 1, Vec3(1, 0, 1), Vec3(3, 0, 1), 0);
  ASSERT_TRUE(stepUntil([&] { return battle->dieItems.count("g") && battle->dieItems["g"]; }, 200));
  engine::Handle<SceneObject> g(battle->dieItems["g"]->sceneObject());
  battle->hideDieDropItem();
  // The battle goes during the 0.4 s wait, before the item has started back.
  engine::destroy(battleObj);
  step(80);
  EXPECT_TRUE(g) << "a death item whose battle is gone does not return";
  // The one call is still that of "f".
  EXPECT_EQ(callCount("Battle.ResetEquipItem"), 1);
}

TEST_F(DropTest, ADropWhoseBattleGoesBeforeItsDelayIsNeverPlaced) {
  battle->showDropItem("late", 1, 1, Vec3(1, 0, 1), Vec3(1, 0, 1), 0.5f);
  step(5);
  // 5 frames are 0.1 s, so the battle goes while the 0.5 s delay is still running.
  engine::destroy(battleObj);
  step(60);
  EXPECT_TRUE(items().empty());
}
}  // namespace
