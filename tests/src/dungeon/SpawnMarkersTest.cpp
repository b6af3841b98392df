// Spawn markers write their place back into their records each frame; the one-room scene's
// rescan drops what referred to the graphs' old nodes.
#include <gtest/gtest.h>

#include "RoomFixtures.h"
#include "engine/nav/NavWorld.h"
#include "src/dungeon/SpawnMarkers.h"

using namespace tessar;
using engine::SceneObject;
using engine::Vec3;

namespace {

using SpawnMarkersTest = room_fixtures::RoomTest;

// The room stands at x = 50 so that local and world places differ: a marker at local (3, 0, 4) is
// at (53, 0, 4) in the world, and a write-back of the world position would fail the check.
TEST_F(SpawnMarkersTest, AMovedMarkerEditsItsRecord) {
  auto record = engine::makeShared<DataSpawn>(DataSpawn::Monster, Vec3(1, 0, 2), engine::eulerToQuat(Vec3(0, 90, 0)));
  record->m_PointId = 7;
  SceneObject* room = SceneObject::create("room", map);
  room->setPosition(Vec3(50, 0, 0));
  auto* marker = SceneObject::create("spawn", room)->addComponent<Spawn>();
  marker->Load(record);
  EXPECT_EQ(marker->sceneObject()->localPosition(), Vec3(1, 0, 2));
  EXPECT_EQ(marker->m_PointId, 7);
  marker->sceneObject()->setLocalPosition(Vec3(3, 0, 4));
  marker->m_PointId = 9;
  // The record is compared after a frame has run, because the marker copies its place and id back
  // during the frame and not when they are set.
  step();
  EXPECT_EQ(record->m_position, Vec3(3, 0, 4)) << "room-local, as the record keeps it";
  EXPECT_EQ(record->m_PointId, 9);
  // The absolute value is taken because q and -q are the same rotation, so a dot product of 1 or
  // -1 passes.
  EXPECT_NEAR(std::abs(glm::dot(record->m_rotation, engine::eulerToQuat(Vec3(0, 90, 0)))), 1, 1e-6);
}

TEST_F(SpawnMarkersTest, TheOneRoomSceneRescansTheGraphs) {
  engine::NavWorld* nav = engine::NavWorld::active();
  ASSERT_NE(nav, nullptr);
  engine::NavNodeRef before(nav->nearest(Vec3(1, 0, 1)));
  // The reference must be valid before the scan, or its being empty afterwards would prove
  // nothing.
  ASSERT_TRUE(before);
  auto* scene = SceneObject::create("scene")->addComponent<SceneOneRoom>();
  auto dr = engine::makeShared<DataRoom>();
  setGlobal("one", scene);
  setGlobal("dr", dr.get());
  lua("one:SetDataRoom(dr) one:AstarScan()");
  EXPECT_EQ(scene->m_DataRoom.get(), dr.get());
  EXPECT_FALSE(before) << "a node of the old scan";
  EXPECT_TRUE(engine::NavNodeRef(nav->nearest(Vec3(1, 0, 1))));
}

}  // namespace
