// Doors of a map built from the sample content: what Lua hears as the hero or a monster crosses a
// door (with the button allowed or not), the animator and legacy leaves, the plug, openings saved,
// the button's name, place and late arrival, the rooms reported by the inner volume, monsters sent
// back, and doors without a leaf or a map maker.
#include <gtest/gtest.h>

#include "DungeonFixture.h"
#include "engine/anim/Animation.h"
#include "engine/anim/Animator.h"
#include "engine/data/Template.h"
#include "engine/render/Camera.h"
#include "src/battle/PlayerController.h"
#include "src/core/UIController.h"
#include "src/dungeon/DoorManager.h"
#include "src/units/BaseAI.h"
#include "src/units/MonsterController.h"

using namespace tessar;
using engine::SceneObject;
using engine::Vec3;

namespace {

class DoorTest : public dungeon_testing::DungeonTest {
 protected:
  void SetUp() override {
    DungeonTest::SetUp();
    // A fatal assertion in the base SetUp returns only from that method, so the failure has to be
    // asked for before the map is loaded.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(load(1));
    settleLoad(5);  // the buttons arrive
  }
  // The door of a child room whose template has the given kind of leaf (or any door).
  DoorManager* door(DoorType kind = DoorType::None) {
    // DoorType::None works as a wildcard here. The first match in list order wins, entries without
    // a door are skipped, and null comes back when nothing fits, which the callers assert on.
    for (auto& n : maker->m_listRoomTrans)
      if (DoorManager* d = n->m_DoorManager.get(); d && (kind == DoorType::None || d->m_DoorType == kind)) return d;
    return nullptr;
  }
  // Sets both the tag and the battle's m_playerController, so a later call makes the newer hero
  // the battle's current one.
  PlayerController* hero(const Vec3& at) {
    auto* h = spawn<PlayerController>("player", at, "Player");
    h->sceneObject()->setTag("Player");
    battle->m_playerController = h;
    return h;
  }
  // A point off the door along its facing, in world space (the door faces out of its parent room).
  Vec3 off(DoorManager* d, float along) { return d->sceneObject()->transformPoint(Vec3(0, 0, along)); }
  // The door calls Lua made since the last reset, as text.
  std::string doorCalls() {
    // Keeps three call names and drops the rest. Userdata prints as "door" since its own text
    // would differ from run to run, and the loop runs to c.n so that nil arguments are still
    // counted. Reading empties the record, so each check sees only the calls since the last one.
    return lua(R"LUA(
      local out = {}
      for _, c in ipairs(Fake.order or {}) do
        if c.name == "UI.UIDoor.Init" or c.name == "Battle.autoOpenDoor" or c.name == "Battle.showQuickOpen" then
          local a = {}
          for i = 1, c.n do a[i] = type(c[i]) == "userdata" and "door" or tostring(c[i]) end
          out[#out + 1] = c.name .. "(" .. table.concat(a, ",") .. ")"
        end
      end
      Fake.order = {}
      return table.concat(out, " ")
    )LUA")[0].asString();
  }
  // Drops whatever was recorded during setup, so that the next doorCalls() starts from nothing.
  void keepOrder() { lua("Fake.order = {}"); }
};

TEST_F(DoorTest, WhatLuaHearsAsSomeoneCrossesTheDoor) {
  DoorManager* d = door(DoorType::NormalDoor);
  ASSERT_TRUE(d);
  const std::string n = std::to_string(d->m_NodeId);
  // The texts in and out are what Lua should hear on arrival and on leaving. With node 7, for
  // instance, a hero arriving where no button is allowed gives
  // "Battle.showQuickOpen(true,true,7,7,true)". That form with the fifth argument comes for a
  // monster and at an open door too, while the cases with the button allowed give calls only for
  // the hero at a closed door.
  struct Case {
    const char* what;
    bool heroCrosses, canShowUI, open;
    std::string in, out;
  } cases[] = {
      {"the hero at a closed door", true, true, false,
       "UI.UIDoor.Init(" + n + ") Battle.autoOpenDoor(door," + n + ") Battle.showQuickOpen(true,true," + n + "," + n + ")",
       "Battle.showQuickOpen(false,true," + n + "," + n + ")"},
      {"the hero at an open door", true, true, true, "", ""},
      {"a monster at a closed door", false, true, false, "", ""},
      {"the hero, no button", true, false, false, "Battle.showQuickOpen(true,true," + n + "," + n + ",true)",
       "Battle.showQuickOpen(false,true," + n + "," + n + ",true)"},
      {"a monster, no button, open door", false, false, true, "Battle.showQuickOpen(true,true," + n + "," + n + ",true)",
       "Battle.showQuickOpen(false,true," + n + "," + n + ",true)"},
  };
  SceneObject* button = d->m_DoorUI.get();
  ASSERT_TRUE(button);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    d->m_IsCanShowUI = c.canShowUI;
    d->m_IsOpen = c.open;
    // Everyone starts 8 units off on the negative side, and the steps before keepOrder() let calls
    // caused by the spawn fall out of the record.
    Actor* who = c.heroCrosses ? static_cast<Actor*>(hero(off(d, -8))) : spawn<Actor>("m", off(d, -8));
    step(2);
    keepOrder();
    who->sceneObject()->setPosition(off(d, 0));
    step(2);
    EXPECT_EQ(doorCalls(), c.in);
    EXPECT_EQ(button->activeSelf(), c.heroCrosses && c.canShowUI && !c.open) << "shown while the hero stands at a closed door";
    who->sceneObject()->setPosition(off(d, -8));
    step(2);
    EXPECT_EQ(doorCalls(), c.out);
    EXPECT_FALSE(button->activeSelf());
    // Destroyed at once, so the next case does not begin with a leftover actor by the door.
    engine::destroyImmediate(who->sceneObject());
    lua("Fake.order = nil");
  }
}

TEST_F(DoorTest, AnimatorAndLegacyLeavesAndThePlug) {
  DoorManager* animated = door(DoorType::NormalDoor);
  DoorManager* legacy = door(DoorType::HideDoor);
  ASSERT_TRUE(animated && legacy);
  auto* animator = animated->m_Door->getComponent<engine::Animator>();
  auto* clips = legacy->m_Door->getComponent<engine::Animation>();
  ASSERT_TRUE(animator && clips);

  // The first OpenDoor on a disabled animator spends itself on enabling it: the state stays
  // door_idle although m_IsOpen is already true. It takes the second call to reach open_door.
  animator->setEnabled(false);
  animated->OpenDoor();
  EXPECT_TRUE(animator->enabled());
  EXPECT_EQ(animator->currentState(0).name, "door_idle") << "a disabled animator is only enabled";
  EXPECT_TRUE(animated->m_IsOpen);
  animated->OpenDoor();
  EXPECT_EQ(animator->currentState(0).name, "open_door");
  animated->CloseDoor();
  EXPECT_EQ(animator->currentState(0).name, "close_door");
  EXPECT_FALSE(animated->m_IsOpen);
  animated->ChangeDoorState(true);
  EXPECT_EQ(animator->currentState(0).name, "open_door");
  EXPECT_TRUE(animated->m_IsOpen);

  // The legacy animation follows the same two-call pattern as the animator.
  clips->setEnabled(false);
  legacy->OpenDoor();
  EXPECT_TRUE(clips->enabled());
  EXPECT_FALSE(clips->isPlaying("open_door")) << "a disabled animation is only enabled";
  legacy->OpenDoor();
  EXPECT_TRUE(clips->isPlaying("open_door"));
  legacy->CloseDoor();
  EXPECT_TRUE(clips->isPlaying("close_door"));

  // The plug of a free socket: CloseDoor changes nothing; ChangeDoorState still closes it.
  auto* plugTpl = dynamic_cast<engine::Template*>(makerObj->getComponent<AssetLoader>()->GetAsset("Arts/Level/Room/ForgottenRuins/BreakDoor"));
  ASSERT_TRUE(plugTpl);
  // The plug is made straight from its template and belongs to no room of the map.
  DoorManager* plug = engine::instantiate(*plugTpl)->getComponent<DoorManager>();
  ASSERT_TRUE(plug && plug->m_DoorType == DoorType::BreakDoor);
  auto* plugAnim = plug->m_Door->getComponent<engine::Animator>();
  // The flag is set by hand so that an ignored close can be seen: it must still be true after
  // CloseDoor.
  plug->m_IsOpen = true;
  plug->CloseDoor();
  EXPECT_TRUE(plug->m_IsOpen);
  EXPECT_EQ(plugAnim->currentState(0).name, "door_idle");
  // Unlike CloseDoor, this goes through for a BreakDoor: the flag falls and close_door plays.
  plug->ChangeDoorState(false);
  EXPECT_FALSE(plug->m_IsOpen);
  EXPECT_EQ(plugAnim->currentState(0).name, "close_door");
}

TEST_F(DoorTest, EveryOpeningIsSavedAndHidesTheButton) {
  DoorManager* d = door();
  ASSERT_TRUE(d && d->m_DoorUI);
  // Shown by hand, since otherwise the check that opening hides it would pass on a button that was
  // hidden all along.
  d->m_DoorUI->setActive(true);
  keepOrder();
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    // The key is deleted on each round, so finding it again proves that this very call saved. The
    // second round opens a door that is already open.
    MyPlayerPrefs::DeleteKey("save_room_total");
    d->OpenDoor();
    EXPECT_TRUE(MyPlayerPrefs::HasKey("save_room_total")) << "saved again, open or not";
  }
  EXPECT_FALSE(d->m_DoorUI->activeSelf());
  const std::string n = std::to_string(d->m_NodeId);
  // Both openings tell Lua to hide the quick-open prompt, so the same call appears twice.
  EXPECT_EQ(doorCalls(), "Battle.showQuickOpen(false,true," + n + "," + n + ") Battle.showQuickOpen(false,true," + n + "," + n + ")");
  MyPlayerPrefs::DeleteKey("save_room_total");
  d->CloseDoor();
  EXPECT_FALSE(MyPlayerPrefs::HasKey("save_room_total")) << "closing saves nothing";
  lua("Fake.order = nil");
}

TEST_F(DoorTest, TheButtonIsNamedForItsNodeAndFollowsItsDoor) {
  DoorManager* d = door();
  ASSERT_TRUE(d);
  SceneObject* button = d->m_DoorUI.get();
  ASSERT_TRUE(button);
  EXPECT_EQ(button->name(), "UIDoor" + std::to_string(d->m_NodeId));
  EXPECT_EQ(button->getComponent<DoorUIInfo>()->m_NodeId, d->m_NodeId);
  EXPECT_EQ(button->parent(), ui->m_camera->sceneObject());
  EXPECT_FALSE(button->activeSelf());
  // The position is noted while the button is hidden, to show that following the door begins only
  // once it is active.
  const Vec3 parked = button->position();
  step(2);
  EXPECT_EQ(button->position(), parked) << "a hidden button stays";
  button->setActive(true);
  step(1);
  // The expected place is worked out separately: the door's position becomes a screen point
  // through the main camera, then a world point through ui->m_3dCamera. The button sits 0.32 above
  // that, with z at 0.
  Vec3 w = ui->m_3dCamera->screenToWorldPoint(engine::Camera::main()->worldToScreenPoint(d->sceneObject()->position()));
  EXPECT_LT(glm::length(button->position() - Vec3(w.x, w.y + 0.32f, 0)), 1e-4f);
  EXPECT_EQ(log.count("can not find component DoorUIInfo"), 0);

  EXPECT_EQ(log.count("can not find component DoorUIInfo"), 0);
  d->DestroyUI();
  step(1);
  EXPECT_FALSE(d->m_DoorUI);
  // A door that goes takes its button along.
  DoorManager* other = nullptr;
  for (auto& n : maker->m_listRoomTrans)
    if (DoorManager* x = n->m_DoorManager.get(); x && x != d) other = x;
  ASSERT_TRUE(other);
  // A handle, not a raw pointer, because it has to be asked after the button is destroyed; it then
  // reads as empty.
  engine::Handle<SceneObject> otherButton = other->m_DoorUI;
  ASSERT_TRUE(otherButton);
  engine::destroy(other->sceneObject());
  // destroy() is followed by a step so that the removal of the door, and of its button with it, is
  // carried out before the check.
  step(1);
  EXPECT_FALSE(otherButton);
}

// A button that arrives after its door went is destroyed, not left on the screen.
using LateButtonTest = dungeon_testing::DungeonTest;

TEST_F(LateButtonTest, ALateButtonForAGoneDoorIsDestroyed) {
  SceneObject* uiCam = ui->m_camera->sceneObject();
  ui->OpenAsync(DoorManager::kWindow, nullptr);  // the window's asset is on its way
  SceneObject* kept = SceneObject::create("kept");
  // Both doors ask for their button while the window's asset is still loading, so neither has one
  // yet when the second door is destroyed.
  kept->addComponent<DoorManager>()->Init(1999, 1, 2);
  SceneObject* gone = SceneObject::create("gone");
  gone->addComponent<DoorManager>()->Init(1998, 1, 2);
  ASSERT_FALSE(uiCam->findChild("UIDoor1999")) << "the window is still loading";
  engine::destroyImmediate(gone);
  const size_t before = uiCam->childCount();
  stepUntil([&] { return uiCam->findChild("UIDoor1999") != nullptr; }, 50);
  // The gone door asked after the kept one, so this extra step gives its late button time to be
  // destroyed before the children are counted.
  step(1);
  EXPECT_TRUE(uiCam->findChild("UIDoor1999"));
  EXPECT_EQ(uiCam->childCount(), before + 2) << "the window opened first and the kept door's button; the late one is gone";

}

TEST_F(DoorTest, TheInnerVolumeReportsTheRoomEnteredAndSendsMonstersBack) {
  DoorManager* d = door(DoorType::NormalDoor);
  ASSERT_TRUE(d);
  // With equal ids the room checks below could not tell one side from the other.
  ASSERT_NE(d->m_ParentRoomId, d->m_RoomId);
  SceneObject* inner = d->sceneObject()->findChild("Trigger");
  ASSERT_TRUE(inner && inner->getComponent<DoorTrigger>());
  PlayerController* h = hero(off(d, -6));
  // Starting in the parent room makes the first crossing a real change of room.
  h->m_roomId = d->m_ParentRoomId;
  step(2);
  // Puts the hero inside the volume first and then outside it, so that he both enters and leaves.
  // The sign of the target picks the side: positive ends in the door's own room, negative in its
  // parent room.
  auto cross = [&](float to) {
    h->sceneObject()->setPosition(off(d, 0.2f));
    step(2);
    h->sceneObject()->setPosition(off(d, to));
    step(2);
  };
  cross(6);  // out the far side, into the door's room
  EXPECT_EQ(h->m_roomId, d->m_RoomId);
  ASSERT_EQ(callCount("Battle.enterRoom"), 1);
  // Lua is given the node id looked up from the room id, not the room id itself.
  EXPECT_EQ(callArgs("Battle.enterRoom")[0].asInt(), MapMaker::GetNodeIdByDataRoomId(d->m_RoomId));
  cross(6);
  EXPECT_EQ(callCount("Battle.enterRoom"), 1) << "the same room twice reports once";
  cross(-6);
  EXPECT_EQ(h->m_roomId, d->m_ParentRoomId);
  EXPECT_EQ(callCount("Battle.enterRoom"), 2);

  // A monster with an AI that walks into the door falls back.
  auto* m = spawn<MonsterController>("m", off(d, -6));
  // The AI is attached before the monster moves into the door, as the fall depends on having one.
  m->m_baseAi = engine::makeShared<BaseAI>(m);
  step(2);
  m->sceneObject()->setPosition(off(d, 0));
  step(2);
  EXPECT_EQ(callCount("Battle.monsterDoFallCallLua"), 1);
  auto* noAi = spawn<MonsterController>("m2", off(d, 0));
  step(2);
  EXPECT_EQ(callCount("Battle.monsterDoFallCallLua"), 1) << "without an AI nothing happens";
  (void)noAi;
}

TEST_F(DoorTest, AHeroAtTheVolumesOriginCountsAsOnTheDoorsSide) {
  DoorManager* d = door(DoorType::NormalDoor);
  ASSERT_TRUE(d);
  SceneObject* inner = d->sceneObject()->findChild("Trigger");
  PlayerController* h = hero(inner->position());
  h->m_roomId = d->m_ParentRoomId;
  // Told of the hero leaving while he stands at the volume's origin.
  h->sceneObject()->setPosition(inner->position());
  // The exit is called directly, with no step in between, so the hero stands exactly on the border
  // between the two sides. He starts with the parent room's id, so the door's own room can only
  // come from this call.
  inner->getComponent<DoorTrigger>()->onTriggerExit(h->sceneObject()->getComponent<engine::CharacterController>());
  EXPECT_EQ(h->m_roomId, d->m_RoomId);
  EXPECT_EQ(callCount("Battle.enterRoom"), 1);
}

TEST_F(DoorTest, WithoutALeafOrAMapMakerTheDoorSaysSo) {
  DoorManager* d = door();
  ASSERT_TRUE(d);
  // Without a leaf nothing can be played, yet the open flag still follows both calls and each logs
  // its own error.
  d->m_Door = nullptr;
  d->OpenDoor();
  EXPECT_TRUE(d->m_IsOpen);
  EXPECT_EQ(log.count("DoorManager::OpenDoor() error: the door"), 1);
  d->CloseDoor();
  EXPECT_FALSE(d->m_IsOpen);
  EXPECT_EQ(log.count("DoorManager::CloseDoor() error: the door"), 1);

  // The door was closed again above, so this is a fresh opening; without the map maker it is
  // logged but writes no save key.
  battle->m_mapMaker = nullptr;
  MyPlayerPrefs::DeleteKey("save_room_total");
  d->OpenDoor();
  EXPECT_EQ(log.count("no map maker records the opening"), 1);
  EXPECT_FALSE(MyPlayerPrefs::HasKey("save_room_total"));

  // The inner volume without a map maker reports nothing.
  PlayerController* h = hero(off(d, -6));
  h->m_roomId = d->m_ParentRoomId;
  step(2);
  h->sceneObject()->setPosition(off(d, 0.2f));
  step(2);
  h->sceneObject()->setPosition(off(d, 6));
  step(2);
  // The hero crosses to the far side as in the normal case, but keeps the parent room's id and Lua
  // hears nothing.
  EXPECT_EQ(h->m_roomId, d->m_ParentRoomId);
  EXPECT_EQ(callCount("Battle.enterRoom"), 0);
}

// A button template without its info: logged, and the button still comes, named, without a node.
class BareButtonDoorTest : public dungeon_testing::DungeonTest {
 protected:
  // The base copies the sample content first; written before that, the bare template would be
  // overwritten by the sample UIDoor.json.
  void addContent(const std::filesystem::path& c) override {
    DungeonTest::addContent(c);
    testing_support::writeFile(c / "assets/UI/Battle/UIDoor.json", R"({"kind":"template","root":{"name":"UIDoor"}})");
  }
};

TEST_F(BareButtonDoorTest, AButtonWithoutItsInfoIsLoggedAndStillComes) {
  ASSERT_TRUE(load(1));
  settleLoad(5);
  // Counts the doors as they are found, since the error is expected once for each of them.
  int doors = 0;
  for (auto& n : maker->m_listRoomTrans)
    if (DoorManager* d = n->m_DoorManager.get()) {
      ++doors;
      ASSERT_TRUE(d->m_DoorUI);
      EXPECT_EQ(d->m_DoorUI->name(), "UIDoor" + std::to_string(d->m_NodeId));
    }
  EXPECT_EQ(log.count("DoorManager::Init() error: can not find component DoorUIInfo!"), doors);
}

}  // namespace
