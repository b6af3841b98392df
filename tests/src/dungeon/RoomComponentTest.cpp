// The room component: its Lua object, world-space spawns of a turned room from the sample
// content, the static batch 0.2 s after it first runs (and none for a room gone by then), and
// rooms without spawn data.
#include <gtest/gtest.h>

#include "DungeonFixture.h"
#include "engine/render/Renderer.h"
#include "engine/render/StaticBatching.h"
#include "src/dungeon/Room.h"

using namespace tessar;
using engine::SceneObject;
using engine::Vec3;

namespace {

// Checks room components both on a loaded map and on small rooms built by hand. Spawns are read
// after the room has been moved and turned, and compared with the untouched records they came
// from. Batching is followed step by step from activation, past the delay and beyond it. Static
// batches outlive a single test, so the fixture clears them before the base teardown, which also
// happens after a failed assertion.
class RoomComponentTest : public dungeon_testing::DungeonTest {
 protected:
  void TearDown() override {
    engine::StaticBatching::reset();
    DungeonTest::TearDown();
  }
};

TEST_F(RoomComponentTest, ATurnedRoomGivesItsSpawnsInTheWorld) {
  ASSERT_TRUE(load(1));
  // The room with the most spawn records.
  Room* room = nullptr;
  for (auto& n : maker->m_listRoomTrans) {
    Room* r = n->m_instantiate->getComponent<Room>();
    // Rooms without a component or a data record are skipped, and a tie keeps the earlier room.
    if (r && r->m_dataRoom && (!room || r->m_dataRoom->m_spawnPoint.size() > room->m_dataRoom->m_spawnPoint.size())) room = r;
  }
  ASSERT_TRUE(room);
  const auto& stored = room->m_dataRoom->m_spawnPoint;
  ASSERT_GE(stored.size(), 2u);
  std::vector<std::pair<Vec3, engine::Quat>> before;
  // Saved by value, so a change that GetSpawns made to the stored records would show up below.
  for (auto& s : stored) before.emplace_back(s->m_position, s->m_rotation);

  const engine::Quat turn = glm::angleAxis(glm::radians(90.f), Vec3(0, 1, 0));
  room->sceneObject()->setPosition(Vec3(10, 0, 5));
  room->sceneObject()->setRotation(turn);
  auto spawns = room->GetSpawns(DataSpawn::Type::Monster);
  ASSERT_EQ(spawns.size(), stored.size()) << "the type does not filter";
  for (size_t i = 0; i < stored.size(); ++i) {
    SCOPED_TRACE(i);
    // For example, local (1, 0, 2) turns to (2, 0, -1) and lands at (12, 0, 4) once the room's
    // position is added.
    const Vec3 local = before[i].first;
    // Turned 90 degrees about the vertical axis: local x goes to world -z, local z to world x.
    EXPECT_LT(glm::length(spawns[i]->m_position - (Vec3(10, 0, 5) + Vec3(local.z, local.y, -local.x))), 1e-4f);
    // A quaternion and its negative are the same rotation, so the absolute dot product is compared
    // with 1. The room's turn stands on the left because it applies after the spawn's own
    // rotation.
    EXPECT_GT(std::abs(glm::dot(spawns[i]->m_rotation, turn * before[i].second)), 1 - 1e-6f);
    EXPECT_EQ(spawns[i]->m_PointId, stored[i]->m_PointId);
    EXPECT_EQ(spawns[i]->m_sign, stored[i]->m_sign);
    EXPECT_EQ(stored[i]->m_position, before[i].first) << "the record keeps its room-local place";
    EXPECT_NE(spawns[i].get(), stored[i].get());
  }
  auto hero = room->GetPlayerSpawn();
  ASSERT_TRUE(hero);
  EXPECT_EQ(hero->m_PointId, stored.front()->m_PointId) << "the first record, whatever its sign";
  EXPECT_EQ(hero->m_position, spawns.front()->m_position);

  setGlobal("room", room);
  // Index 0 is the list's length, so the script gets the unfiltered list too.
  EXPECT_EQ(lua("return #room:GetSpawns(0), room:GetPlayerSpawn().m_PointId")[0].asInt(), int(stored.size()));
}

TEST_F(RoomComponentTest, LuaMakesItsObjectAndTheStaticsBatchOnceAfterADelay) {
  engine::Mesh quad;
  quad.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
  quad.setTriangles({0, 1, 2});
  auto roomWith = [&](const std::string& name) {
    SceneObject* o = SceneObject::create(name);
    // Kept inactive while it is put together, so that the room becomes active only with all three
    // parts in place.
    o->setActive(false);
    for (const char* part : {"floor", "Join", "dynamic"}) {
      SceneObject* p = SceneObject::create(part, o);
      p->addComponent<engine::MeshFilter>()->sharedMesh = &quad;
      p->addComponent<engine::MeshRenderer>();
    }
    Room* r = o->addComponent<Room>();
    o->setActive(true);
    return r;
  };
  Room* room = roomWith("room1");
  Room* gone = roomWith("room2");
  EXPECT_EQ(room->m_LuaFileName, "Battle.Scene.RoomLua");
  // No step has run yet: activation alone makes the Lua objects, one for each room.
  ASSERT_EQ(callCount("LuaObjGenerate.GenerateObj"), 2);
  auto args = callArgs("LuaObjGenerate.GenerateObj", 1);
  EXPECT_EQ(args.at(0).asString(), "Battle.Scene.RoomLua");
  EXPECT_EQ(args.at(1).asObjectOf<Room>(), room);
  auto batchOf = [](Room* r, const char* part) {
    return engine::StaticBatching::batchOf(r->sceneObject()->findChild(part)->getComponent<engine::MeshRenderer>());
  };
  step(1);  // the rooms start
  // This room has started but its batching is still waiting, so the steps below also run past the
  // delay of a destroyed room.
  engine::destroyImmediate(gone->sceneObject());
  // Nine steps in all are still short of the delay; the three after the check go past it.
  step(8);
  EXPECT_EQ(batchOf(room, "floor"), nullptr) << "not before 0.2 s";
  step(3);
  const engine::StaticBatch* b = batchOf(room, "floor");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->root.get(), room->sceneObject());
  EXPECT_EQ(batchOf(room, "Join"), nullptr);
  EXPECT_EQ(batchOf(room, "dynamic"), nullptr);
  // Comparing the pointer shows that more time neither rebuilds nor replaces the batch.
  step(20);
  EXPECT_EQ(batchOf(room, "floor"), b) << "once";
}

// One room has no data record at all, the other has a record with an empty spawn list. Both must
// act alike.
TEST_F(RoomComponentTest, WithoutSpawnDataThereIsNoSpawnAndItIsLogged) {
  SceneObject* o = SceneObject::create("room");
  Room* none = o->addComponent<Room>();
  none->m_NodeId = 1001;
  Room* empty = SceneObject::create("room2")->addComponent<Room>();
  empty->m_dataRoom = engine::makeShared<DataRoom>();
  empty->InitSpawnPoint();
  for (Room* r : {none, empty}) {
    log.clear();
    EXPECT_FALSE(r->GetPlayerSpawn());
    EXPECT_TRUE(r->GetSpawns(DataSpawn::Type::Player).empty());
    // One message from each of the two calls above. The log is cleared for each room, so the
    // counts do not add up.
    EXPECT_EQ(log.count("has no spawn point"), 2);
  }
  setGlobal("room", none);
  EXPECT_TRUE(lua("return room:GetPlayerSpawn() == nil and #room:GetSpawns(1) == 0")[0].asBool());
}

}  // namespace
