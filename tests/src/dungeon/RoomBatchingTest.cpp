// A room's static batch takes its direct children but the door sockets and what moves.
#include <gtest/gtest.h>

#include "RoomFixtures.h"
#include "engine/render/Renderer.h"
#include "src/dungeon/RoomBatching.h"

using namespace tessar;
using engine::SceneObject;
using engine::Vec3;

namespace {

using RoomBatchingTest = room_fixtures::RoomTest;

// Exclusion covers whole subtrees: the door under "Join" and the torch under "dynamic" stay out,
// while the pillar under "objs" goes in.
TEST_F(RoomBatchingTest, SocketsAndDynamicPartsStayOutOfTheBatch) {
  // The batches are static state shared by all tests, so they are cleared before the test and
  // again before quad, whose address the filters hold, leaves scope.
  engine::StaticBatching::reset();
  engine::Mesh quad;
  quad.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
  quad.setTriangles({0, 1, 2});
  SceneObject* room = SceneObject::create("room1001", map);
  auto part = [&](const std::string& name, SceneObject* parent) {
    SceneObject* o = SceneObject::create(name, parent);
    o->addComponent<engine::MeshFilter>()->sharedMesh = &quad;
    o->addComponent<engine::MeshRenderer>();
    return o;
  };
  SceneObject* floorPart = part("floor", room);
  SceneObject* pillar = part("pillar", part("objs", room));
  SceneObject* door = part("door", part("Join", room));
  SceneObject* torch = part("torch", part("dynamic", room));
  const engine::StaticBatch* b = batchRoomStatics(room);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->root.get(), room);
  std::vector<SceneObject*> batched;
  for (auto& r : b->renderers) batched.push_back(r->sceneObject());
  // "objs" is listed because part gives it a renderer of its own. The order is also checked: a
  // parent comes before its children.
  EXPECT_EQ(batched, (std::vector<SceneObject*>{floorPart, room->findChild("objs"), pillar}));
  EXPECT_EQ(engine::StaticBatching::batchOf(door->getComponent<engine::MeshRenderer>()), nullptr);
  EXPECT_EQ(engine::StaticBatching::batchOf(torch->getComponent<engine::MeshRenderer>()), nullptr);
  // A null room gives no batch.
  EXPECT_EQ(batchRoomStatics(nullptr), nullptr);
  engine::StaticBatching::reset();
}

}  // namespace
