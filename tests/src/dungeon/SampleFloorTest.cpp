// The sample dungeon as a walkable floor: every room has ground, a room trigger and a graph joined
// to its parent's at the door; every door but the plugs has its inner volume; the boss room has
// the portal, and the floor an obstacle and a see-through wall. A hero sent by the move state
// walks from the root room into a child room, and Lua hears each room he enters.
#include <gtest/gtest.h>

#include "DungeonFixture.h"
#include "engine/core/Ray.h"
#include "engine/data/Layers.h"
#include "engine/nav/NavWorld.h"
#include "engine/physics/Physics.h"
#include "src/battle/ActionBase.h"
#include "src/battle/PlayerController.h"
#include "src/dungeon/AStarNavMesh.h"
#include "src/dungeon/DoorManager.h"
#include "src/dungeon/LevelParts.h"
#include "src/dungeon/Room.h"
#include "src/dungeon/RoomTrigger.h"

using namespace tessar;
using engine::SceneObject;
using engine::Vec3;

namespace {

class SampleFloorTest : public dungeon_testing::DungeonTest {
 protected:
  void SetUp() override {
    DungeonTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(load(1));
    settleLoad(5);
    // Only the rooms' graphs, as in a battle scene without the fixture's test floor.
    std::vector<engine::NavMeshGraph*> others;
    for (auto& g : engine::NavWorld::active()->graphs()) {
      bool room = false;
      for (auto& n : maker->m_listRoomTrans)
        room = room || n->m_instantiate->getComponentInChildren<AStarNavMeshAdd>(true)->m_graph.get() == g.get();
      if (!room) others.push_back(g.get());
    }
    for (auto* g : others) engine::NavWorld::active()->removeGraph(g);
    // The fixture's own ground goes too.
    floor->setActive(false);
    for (const char* name : {"Step", "Slope", "Wall"})
      if (SceneObject* o = SceneObject::find(name); o && !o->parent()) o->setActive(false);
    engine::NavWorld::active()->scan();
  }
};

TEST_F(SampleFloorTest, EveryRoomHasGroundATriggerAndItsDoorsVolumes) {
  const int walkable = engine::Layers::nameToLayer("walkable");
  int portals = 0, obstacles = 0, walls = 0;
  for (auto& n : maker->m_listRoomTrans) {
    SceneObject* ro = n->m_instantiate.get();
    SCOPED_TRACE(ro->name());
    engine::RaycastHit hit;
    ASSERT_TRUE(engine::Physics::raycast(engine::Ray{ro->position() + Vec3(3, 5, 3), Vec3(0, -1, 0)}, hit, 10,
                                         1u << walkable, engine::TriggerQuery::Ignore));
    EXPECT_NEAR(hit.point.y, ro->position().y, 1e-3f);
    auto* trigger = ro->getComponentInChildren<RoomTrigger>();
    ASSERT_TRUE(trigger);
    EXPECT_EQ(trigger->sceneObject()->parent(), ro) << "the volume's parent holds the Room";
    if (DoorManager* d = n->m_DoorManager.get()) {
      EXPECT_TRUE(d->sceneObject()->getComponentInChildren<DoorTrigger>());
    }
    portals += int(ro->getComponentsInChildren<LevelChange>().size());
    obstacles += int(ro->getComponentsInChildren<Obstacles>().size());
    for (SceneObject* o : ro->findChild("objs")->children()) walls += o->layer() == engine::Layers::nameToLayer("Obstruct");
  }
  EXPECT_EQ(portals, 1);
  EXPECT_EQ(obstacles, 1);
  EXPECT_EQ(walls, 1);
}

TEST_F(SampleFloorTest, AHeroWalksFromTheRootRoomIntoAChildRoom) {
  MapNode* root = maker->m_nodeRoot.get();
  MapNode* child = root->m_children.at(0).get();
  DoorManager* door = child->m_DoorManager.get();
  ASSERT_TRUE(door);
  auto* hero = spawn<PlayerController>("player", root->m_instantiate->position() + Vec3(0, 0.1f, 0), "Player");
  hero->sceneObject()->setTag("Player");
  battle->m_playerController = hero;
  hero->m_roomId = door->m_ParentRoomId;
  step(3);
  ASSERT_EQ(callCount("Battle.SetMapNodeId"), 1);
  EXPECT_EQ(callArgs("Battle.SetMapNodeId")[0].asInt(), root->m_NodeId);

  maker->SpawnRoomObject(child->m_NodeId);  // what Lua calls once the room's monsters are dead
  EXPECT_TRUE(door->m_IsOpen);
  const Vec3 goal = child->m_instantiate->position();
  hero->transSelfAction(ActionType::Move, engine::ValueArray{goal.x, goal.y, goal.z});
  ASSERT_TRUE(stepUntil([&] { return glm::length(hero->sceneObject()->position() - goal) < 0.5f; }, 1500))
      << "stopped at " << hero->sceneObject()->position().x << ", " << hero->sceneObject()->position().z;
  step(3);
  EXPECT_EQ(callArgs("Battle.SetMapNodeId")[0].asInt(), child->m_NodeId);
  EXPECT_EQ(hero->m_roomId, door->m_RoomId);
  ASSERT_GE(callCount("Battle.enterRoom"), 1);
  EXPECT_EQ(callArgs("Battle.enterRoom")[0].asInt(), MapMaker::GetNodeIdByDataRoomId(door->m_RoomId));
}

}  // namespace
