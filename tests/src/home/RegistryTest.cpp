// The entity registry: its Lua object, the friend's home, shared and late model loads, lookups
// over a list with foreign and dead entries, removal, coins, drops and the UI anchors.
#include <gtest/gtest.h>

#include "engine/render/ParticleSystem.h"
#include "src/core/MyPlayerPrefs.h"
#include "src/core/UIController.h"
#include "src/resources/AssetLoader.h"
#include "support/home/HomeFixture.h"

using namespace tessar;
using engine::SceneObject;
using engine::Vec2;
using engine::Vec3;
using testing_support::stepFrames;

namespace {

// Drives the entity registry from its creation to its destruction. Entities come in through
// restore and create requests whose models load over several frames, so the tests step frames
// until an entity or template is there, then call the registry and check its list, the grid's
// cells and the recorded Lua calls. The registry reports to Lua by named calls, and a test clears
// that record before the step it measures. Several tests write an entity's m_ClickStatus directly
// to reach a state without any input.
const char* kHouse = "JiaYuan/Entity/house";
const char* kPlain = "JiaYuan/Entity/plain";  // a model that gets no HomeEntity (AddEntityAndSelect)

// The models are written before a test builds its home, so that a load started by the registry
// finds them.
class RegistryTest : public home_testing::HomeTest {
 protected:
  void SetUp() override {
    HomeTest::SetUp();
    writeModel(kHouse);
    writeModel(kPlain);
  }
  // Kept out of SetUp because one test needs a registry that runs without the templates first. The
  // coin has its particle system on a child and the crystal has none, so both shapes of template
  // are covered.
  void writeDrops() {
    writeAsset("Arts/Battle/Drop/dropCoin", R"({"kind": "template", "root": {"name": "coin",
      "children": [{"name": "fx", "components": [{"type": "ParticleSystem"}]}]}})");
    writeAsset("Arts/FX/Prefab/map/jiayuan_jingshi", R"({"kind": "template", "root": {"name": "crystal"}})");
  }
};

TEST_F(RegistryTest, ItsLuaObjectIsBuiltOnCreationAndRemovedOnDestruction) {
  buildHome(sized(10, 10));
  // The Lua object comes before the other calls, since ManagerStart and the home request are
  // addressed to it.
  EXPECT_EQ(calls()[0], "GenerateGlobalObj Home.EntityManagerLua");
  EXPECT_EQ(callsOf("ManagerStart").size(), 1u);
  EXPECT_EQ(callsOf("SendHomeInfoMsg").size(), 1u);
  clearCalls();
  engine::destroy(root);
  stepFrames(1);
  // The exact order counts: the Lua object is told of the end while it still exists, then it is
  // removed.
  EXPECT_EQ(calls(), (std::vector<std::string>{"ManagerDestroyed", "RemoveObj EntityManagerLua"}));
}

// The stored role id turns the next home into the friend's. It must be set before the home is
// built, and it is deleted on use; otherwise the entry after it would ask for the friend again.
TEST_F(RegistryTest, AFriendsHomeIsAskedForOnceAndItsEntitiesCannotBeTouched) {
  MyPlayerPrefs::SetString("home_friend_role_id", std::string("777"));
  buildHome(sized(20, 20));
  EXPECT_EQ(callsOf("SendEnterFriendHomeMsg"), std::vector<std::string>{"SendEnterFriendHomeMsg 777"});
  EXPECT_TRUE(callsOf("SendHomeInfoMsg").empty());
  EXPECT_TRUE(registry->m_IsFriendHome);
  EXPECT_FALSE(MyPlayerPrefs::HasKey("home_friend_role_id"));
  // The next entry asks for the player's own home.
  clearCalls();
  // Called by hand to stand for another entry, without building a second home.
  registry->OnGridMngInited();
  EXPECT_EQ(callsOf("SendHomeInfoMsg").size(), 1u);

  HomeEntity* a = restore(kHouse, HBT_MARKET, 1, 2, 2, 3, 3);
  // In the player's own home a press on a selected entity can start a drag; here the same press
  // has to move the camera and leave the entity's cell alone.
  a->m_ClickStatus = HBS_SELECTED;
  Vec3 cam = cameraObj->position();
  Vec2 at = worldAt(a->sceneObject()->position());
  press(at);
  moveTo(at + Vec2(10, 0));
  release(at + Vec2(10, 0));
  EXPECT_NE(cameraObj->position(), cam) << "the press pans";
  EXPECT_EQ(a->m_GridX, 2);
  // The point is worked out again because the pan moved the camera and the earlier one no longer
  // lies on the entity.
  tap(worldAt(a->sceneObject()->position()));
  EXPECT_EQ(a->m_ClickStatus, HBS_UNSELECTED) << "a tap unselects all";
}

// Three requests for one model are made before it has loaded. They share a single entry in the
// asset dictionary, yet each still gets its entity.
TEST_F(RegistryTest, SharedLoadsCreateEveryEntityAndLateArrivalsNothing) {
  buildHome(sized(20, 20));
  registry->RestoreEntity(kHouse, HBT_MARKET, 1, 7, 1, 0, 0, 0, 0, 2, 2, 1);
  registry->RestoreEntity(kHouse, HBT_MARKET, 2, 7, 1, 0, 0, 4, 0, 2, 2, 1);
  // By hand there is no stored cell to pass, so the arguments after the three zeros are a size
  // straight away.
  registry->CreateEntityByHand(kHouse, HBT_MINE, 3, 12, 1, 0, 0, 2, 2, 1);
  ASSERT_TRUE(stepUntil([&] { return entity(1) && entity(2) && entity(3); }, 30));
  EXPECT_EQ(root->getComponent<AssetLoader>()->m_Asset_Dict.count(kHouse), 1u);
  // Entities 1 and 2 both have the id 7, which is listed once; these ids are not the uniids 1 to
  // 3.
  EXPECT_EQ(registry->GetOwnEntityIds(), (std::vector<int>{7, 12}));
  EXPECT_EQ(registry->GetEntityByType(HBT_MINE), entity(3));

  // Models that arrive after the registry went create nothing.
  writeModel("JiaYuan/Entity/late");
  registry->RestoreEntity("JiaYuan/Entity/late", HBT_MARKET, 4, 7, 1, 0, 0, 8, 8, 2, 2, 1);
  registry->CreateEntityByHand("JiaYuan/Entity/late", HBT_MARKET, 5, 7, 1, 0, 0, 2, 2, 1);
  // Counted while both loads are pending. Had the late models made objects, they would show up as
  // a higher count or as an owner on (8, 8).
  size_t before = engine::Object::liveCount();
  engine::destroy(root);
  stepFrames(10);
  EXPECT_LT(engine::Object::liveCount(), before);
  EXPECT_EQ(HomeEntityManager::Instance(), nullptr);
  EXPECT_EQ(owner(8, 8), -2);
  EXPECT_FALSE(log.contains(engine::LogKind::Exception, ""));
}

// The plain model goes in first so that each lookup must step over an entry without a HomeEntity
// before it reaches a match. Each lookup logs that entry under its own name and carries on.
TEST_F(RegistryTest, LookupsSkipObjectsWithoutAnEntityAndDeadEntries) {
  buildHome(sized(20, 20));
  registry->AddEntityAndSelect(kPlain);  // first in the list, without HomeEntity
  stepUntil([&] { return registry->m_EntityList.size() == 1; }, 30);
  HomeEntity* a = restore(kHouse, HBT_MARKET, 1, 0, 0, 2, 2, true, 7);
  HomeEntity* b = restore(kHouse, HBT_LOBBY, 2, 4, 0, 2, 2, true, 7);
  HomeEntity* c = restore(kHouse, HBT_MINE, 3, 8, 0, 2, 2, true, 12);
  ASSERT_TRUE(a && b && c);
  log.clear();
  EXPECT_EQ(registry->GetEntityByType(HBT_LOBBY), b);
  EXPECT_TRUE(log.contains("GetEntityByType() error: HomeEntity is null!"));
  EXPECT_EQ(registry->GetOwnEntityIds(), (std::vector<int>{7, 12}));
  EXPECT_TRUE(log.contains("GetOwnEntityIds() error: HomeEntity is null!"));
  a->m_ClickStatus = HBS_SELECTED;
  // Unselecting resets a drag as well as a selection.
  c->m_ClickStatus = HBS_DRAG;
  registry->SetAllEntityUnselect();
  EXPECT_TRUE(log.contains("SetAllEntityUnselect() error: HomeEntity is null!"));
  EXPECT_EQ(a->m_ClickStatus, HBS_UNSELECTED);
  EXPECT_EQ(c->m_ClickStatus, HBS_UNSELECTED);

  // An entity destroyed behind the registry's back is skipped and pruned.
  engine::destroy(b->sceneObject());
  stepFrames(1);
  EXPECT_EQ(registry->GetEntityById(2), nullptr);
  EXPECT_EQ(registry->GetEntityByType(HBT_LOBBY), nullptr);
  // Four entries went in; the destroyed lobby is gone, while the plain model stays although it has
  // no HomeEntity.
  EXPECT_EQ(registry->entities().size(), 3u);

  // Removal: unknown ids do nothing; a known one frees its cells and tells Lua.
  clearCalls();
  registry->RemoveEntityByUniid(42);
  EXPECT_TRUE(calls().empty());
  // Removal reaches the grid too: cell (8, 0), where entity 3 stood, is free again afterwards.
  registry->RemoveEntityByUniid(3);
  stepFrames(1);
  EXPECT_EQ(owner(8, 0), -2);
  EXPECT_EQ(registry->GetEntityById(3), nullptr);
  EXPECT_EQ(callsOf("RemoveEntityByUniid"), std::vector<std::string>{"RemoveEntityByUniid 3"});
}

// Both kinds of mine are asked for coins, one Lua call each in list order, and the market is
// passed over. The result flag uses the same choice, so a market in HBS_RESULT does not raise it
// but a crystal mine does.
TEST_F(RegistryTest, CoinsAskLuaPerMineAndTheResultFlagFollowsTheMines) {
  buildHome(sized(20, 20));
  HomeEntity* mine = restore(kHouse, HBT_MINE, 1, 0, 0, 2, 2);
  HomeEntity* cmine = restore(kHouse, HBT_CRYSTAL_MINE, 2, 4, 0, 2, 2);
  HomeEntity* shop = restore(kHouse, HBT_MARKET, 3, 8, 0, 2, 2);
  ASSERT_TRUE(mine && cmine && shop);
  clearCalls();
  registry->GetAllCoin();
  EXPECT_EQ(calls(), (std::vector<std::string>{"GetAllCoin entity1", "GetAllCoin entity2"}));
  EXPECT_FALSE(registry->HasResultEntity());
  shop->m_ClickStatus = HBS_RESULT;
  EXPECT_FALSE(registry->HasResultEntity());
  cmine->m_ClickStatus = HBS_RESULT;
  EXPECT_TRUE(registry->HasResultEntity());
}

TEST_F(RegistryTest, DropsFlyOnceTheirTemplateArrivedAndOnlyToALiveTarget) {
  std::vector<std::pair<std::string, SceneObject*>> flights;
  // Records each flight in place of playing it, so the test can check which piece went to which
  // target.
  HomeEntityManager::playDropAndFly = [&](SceneObject* piece, SceneObject* target) {
    flights.push_back({piece->name(), target});
  };
  buildHome(sized(10, 10));  // no drop templates in the package yet
  SceneObject* icon = SceneObject::create("icon");
  registry->ShowDropCoin(Vec3(1, 2, 3), 0.1f, icon);
  // Gives the 0.1 delay time to run out, so the empty list means that no flight was made and not
  // that it is still to come.
  stepFrames(5);
  EXPECT_TRUE(log.contains("ShowDropCoin() error: the drop template Arts/Battle/Drop/dropCoin has not arrived"));
  EXPECT_TRUE(flights.empty());
  engine::destroy(root);
  stepFrames(2);

  writeDrops();
  root = SceneObject::create("EntityRoot2");
  // Inactive until both components are on it, so the registry starts with its AssetLoader already
  // beside it.
  root->setActive(false);
  root->addComponent<AssetLoader>();
  registry = root->addComponent<HomeEntityManager>();
  root->setActive(true);
  // Both templates must be there first; a drop asked for earlier is reported and lost, as above.
  ASSERT_TRUE(stepUntil([&] { return registry->m_AssetDropCoin && registry->m_AssetJingShi; }, 30));
  registry->ShowDropCoin(Vec3(1, 2, 3), 0.1f, icon);
  registry->ShowDropJingShi(Vec3(4, 5, 6), 0.1f, icon);
  SceneObject* gone = SceneObject::create("gone");
  registry->ShowDropCoin(Vec3(1, 2, 3), 0.1f, gone);
  // The target goes while its drop is still waiting for the delay, so three requests end in two
  // flights.
  engine::destroy(gone);
  stepFrames(5);
  ASSERT_EQ(flights.size(), 2u);
  EXPECT_EQ(flights[0], std::pair(std::string("coin(Clone)"), icon));
  EXPECT_EQ(flights[1], std::pair(std::string("crystal(Clone)"), icon));
  SceneObject* coin = SceneObject::find("coin(Clone)");
  ASSERT_NE(coin, nullptr);
  EXPECT_EQ(coin->position(), Vec3(1, 2, 3));
  // The template's JSON gives no start size, so the 2 does not come from there.
  EXPECT_FLOAT_EQ(coin->getComponentInChildren<engine::ParticleSystem>(true)->startSize, 2);
}

// The status UI is placed in UI space: the entity's position goes through CalcUIPos, then a
// vertical offset picked by m_ClickStatus is added. Level up and gift use the top offset, a result
// sits 0.02 higher with a depth of z / 100, and creation uses the bottom offset.
TEST_F(RegistryTest, StatusUiSitsAtItsAnchorAndUiPointsNeedBothCameras) {
  buildHome(sized(20, 20));
  HomeEntity* a = restore(kHouse, HBT_MARKET, 1, 4, 4, 2, 2);
  ASSERT_NE(a, nullptr);
  Vec3 u = HomeEntityManager::CalcUIPos(a->sceneObject()->position());
  Vec3 t = HomeEntityManager::CalcUIPos(a->sceneObject()->findChild("top_ui_point")->position());
  // The offset is a difference of two converted points, not a height in the world.
  EXPECT_NEAR(a->m_UIOffsetTop, t.y - u.y, 1e-4) << "from the model's top point";
  struct Case {
    HOME_CLICK_STATUS status;
    Vec3 where;
  } cases[] = {
      {HBS_LEVEL_UP, {u.x, u.y + a->m_UIOffsetTop, 0}},
      {HBS_GIFT_GET, {u.x, u.y + a->m_UIOffsetTop, 0}},
      {HBS_RESULT, {u.x, u.y + a->m_UIOffsetTop + 0.02f, a->sceneObject()->position().z / 100}},
      {HBS_ON_CREATE, {u.x, u.y + a->m_UIOffsetBottom, 0}},
  };
  for (auto& c : cases) {
    // Each case hands over a new object, so a position left from the case before cannot pass the
    // check.
    SceneObject* ui = SceneObject::create("timer");
    a->SetLevelUpTimerUI(ui);
    a->m_ClickStatus = c.status;
    stepFrames(2);
    EXPECT_NEAR(glm::length(ui->position() - c.where), 0, 1e-4) << c.status;
  }
  // The handle turns false once its object is destroyed, which a raw pointer could not show.
  engine::Handle<SceneObject> last = a->m_UiObj;
  a->SetGetCoinUI(SceneObject::create("coin ui"));
  stepFrames(1);
  EXPECT_FALSE(last) << "the old UI goes";

  // Without the UI's 3D camera: zero points, said once.
  UIController::getInstance()->m_3dCamera = nullptr;
  log.clear();
  EXPECT_EQ(HomeEntityManager::CalcUIPos(Vec3(1, 2, 3)), Vec3(0));
  EXPECT_EQ(HomeEntityManager::CalcUIPos(Vec3(1, 2, 3)), Vec3(0));
  // Two calls, one message: the log was cleared just before, so a warning on each call would count
  // 2.
  EXPECT_EQ(log.count("CalcUIPos() error: no UI 3D camera"), 1);
}

}  // namespace
