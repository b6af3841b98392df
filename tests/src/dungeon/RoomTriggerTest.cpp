// Room triggers: one "Battle"."SetMapNodeId" per stay of the hero in a room, on its first step,
// again after leaving and coming back; nothing for others, nothing in the online battle, and a
// volume whose room object has no Room says so once.
#include <gtest/gtest.h>

#include "RoomFixtures.h"
#include "src/dungeon/RoomTrigger.h"

using namespace tessar;
using engine::SceneObject;
using engine::Vec3;

namespace {

class RoomTriggerTest : public room_fixtures::RoomTest {
 protected:
  // A room at x with its Room component (unless `withRoom` is false) and a trigger volume.
  RoomTrigger* roomAt(float x, int nodeId, bool withRoom = true) {
    SceneObject* room = SceneObject::create("room" + std::to_string(nodeId), map);
    room->setPosition(Vec3(x, 0, 0));
    if (withRoom) room->addComponent<Room>()->m_NodeId = nodeId;
    SceneObject* vol = SceneObject::create("RoomTrigger", room);
    vol->setLocalPosition(Vec3(0));
    auto* box = vol->addComponent<engine::BoxCollider>();
    box->setSize(Vec3(10, 4, 10));
    box->setCenter(Vec3(0, 2, 0));
    box->setIsTrigger(true);
    return vol->addComponent<RoomTrigger>();
  }
  void heroTo(float x, int frames = 3) {
    hero->sceneObject()->setPosition(Vec3(x, 0, 0));
    step(frames);
  }
  std::vector<int> reported() {
    std::vector<int> ids;
    for (int i = 1; i <= callCount("Battle.SetMapNodeId"); ++i) ids.push_back(int(callArgs("Battle.SetMapNodeId", i)[0].asNumber()));
    return ids;
  }
};

TEST_F(RoomTriggerTest, OneReportPerStayAndOneAgainAfterComingBack) {
  RoomTrigger* a = roomAt(0, 1001);
  RoomTrigger* b = roomAt(12, 1002);
  EXPECT_EQ(a->m_CurNodeId, -1);
  makeHero(Vec3(0));
  spawn("m", Vec3(12, 0, 2));  // a monster in the second room reports nothing
  step(3);
  EXPECT_EQ(reported(), (std::vector<int>{1001}));
  EXPECT_EQ(a->m_CurNodeId, 1001);
  step(20);
  EXPECT_EQ(reported(), (std::vector<int>{1001})) << "standing still";
  heroTo(12);
  EXPECT_EQ(a->m_CurNodeId, -1);
  EXPECT_EQ(b->m_CurNodeId, 1002);
  heroTo(0);
  EXPECT_EQ(reported(), (std::vector<int>{1001, 1002, 1001}));
  EXPECT_EQ(callArgs("Battle.SetMapNodeId")[0].asNumber(), 1001);
}

TEST_F(RoomTriggerTest, TheOnlineBattleHearsNothing) {
  roomAt(0, 1001);
  roomAt(12, 1002);
  battle->PVX_BATTLE = true;
  makeHero(Vec3(0));
  step(3);
  heroTo(12);
  heroTo(0);
  EXPECT_EQ(callCount("Battle.SetMapNodeId"), 0);
}

TEST_F(RoomTriggerTest, AVolumeWithoutItsRoomSaysSoOnce) {
  RoomTrigger* lost = roomAt(0, 1001, false);
  makeHero(Vec3(0));
  step(20);
  EXPECT_EQ(log.count("RoomTrigger::OnTriggerStay() error: not find Room Component!"), 1);
  EXPECT_EQ(lost->m_CurNodeId, -1);
  EXPECT_EQ(callCount("Battle.SetMapNodeId"), 0);
}

}  // namespace

namespace {

// A restored layout's hero takes the spawn record id of the room he is first seen in; a hero who
// has a room, a fresh layout, or a battle without a map maker or hero leaves him as he is, and Lua
// hears the node in every case.
TEST_F(RoomTriggerTest, ARestoredLayoutsHeroLearnsHisRoomOnce) {
  struct Case {
    const char* what;
    bool restored, withMaker, withHero;
    int heroRoomBefore, heroRoomAfter;
  } cases[] = {
      {"restored, no room yet", true, true, true, 0, 7001},
      {"restored, a room already", true, true, true, 5, 5},
      {"a fresh layout", false, true, true, 0, 0},
      {"no map maker", true, false, true, 0, 0},
      {"no hero known to the battle", true, true, false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    clearCalls();
    tessar::MapNode* node = addRoom(nullptr, Vec3(40, 0, 0), Vec3(10, 4, 10));
    SceneObject* room = node->m_instantiate.get();
    mapMaker->m_listRoomTrans = {mapMaker->m_nodeRoot};
    auto* r = room->addComponent<Room>();
    r->m_NodeId = node->m_NodeId;
    r->m_dataRoom = engine::makeShared<DataRoom>();
    r->m_dataRoom->m_DataRoomId = 7001;
    SceneObject* vol = SceneObject::create("RoomTrigger", room);
    auto* box = vol->addComponent<engine::BoxCollider>();
    box->setSize(Vec3(10, 4, 10));
    box->setCenter(Vec3(0, 2, 0));
    box->setIsTrigger(true);
    vol->addComponent<RoomTrigger>();
    mapMaker->m_IsUseRestoreMap = c.restored;
    battle->m_mapMaker = c.withMaker ? mapMaker : nullptr;
    makeHero(Vec3(0, 0, -30));
    hero->m_roomId = c.heroRoomBefore;
    if (c.withHero) battle->m_playerController = hero;
    else battle->m_playerController = nullptr;
    heroTo(40);
    EXPECT_EQ(hero->m_roomId, c.heroRoomAfter);
    EXPECT_EQ(reported(), (std::vector<int>{node->m_NodeId}));
    engine::destroyImmediate(hero->sceneObject());
    engine::destroyImmediate(room);
    mapMaker->m_nodeRoot = nullptr;
    mapMaker->m_listRoomTrans.clear();
  }
}

}  // namespace
