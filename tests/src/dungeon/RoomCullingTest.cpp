// Room culling: rooms out of the camera's view are hidden at the first check while the hero
// moves and shown when they come back; a still hero changes nothing; without a camera nothing is
// culled; the set-up stops at a room without its bounds and hides a room without "objs" whole.
#include <gtest/gtest.h>

#include "RoomFixtures.h"
#include "src/dungeon/RoomOptimizer.h"

using namespace tessar;
using engine::SceneObject;
using engine::Vec3;

namespace {

class RoomCullingTest : public room_fixtures::RoomTest {
 protected:
  RoomOptimizer* optimizer() {
    SceneObject* o = SceneObject::create("BattleController");
    o->setTag("BattleController");
    auto* r = o->addComponent<RoomOptimizer>();
    step();
    return r;
  }
  // What the map maker does once the rooms stand.
  void initBounds() {
    SceneObject::findWithTag("BattleController")
        ->sendMessage("InitRoomBounds", engine::Value(static_cast<engine::Object*>(mapMaker->m_nodeRoot.get())));
  }
  static SceneObject* objs(MapNode* n) { return n->m_instantiate->findChild("objs"); }
};

TEST_F(RoomCullingTest, RoomsOutOfViewHideAtTheFirstMovingCheckAndComeBack) {
  // The camera at (0, 12, -12) looks at the origin.
  MapNode* root = addRoom(nullptr, Vec3(0), Vec3(10, 4, 10));
  MapNode* behind = addRoom(root, Vec3(0, 0, -80), Vec3(10, 4, 10));
  MapNode* beyond = addRoom(root, Vec3(0, 0, 1500), Vec3(10, 4, 10));
  MapNode* aside = addRoom(behind, Vec3(300, 0, 0), Vec3(10, 4, 10));
  RoomOptimizer* r = optimizer();
  EXPECT_EQ(RoomOptimizer::Instance.get(), r);
  ASSERT_TRUE(r->m_IsInitSuccess);
  initBounds();
  ASSERT_EQ(r->m_RoomObjs.size(), 4u);
  EXPECT_EQ(r->m_RoomObjs[1].m_MapNode.get(), behind) << "pre-order";
  EXPECT_EQ(r->m_RoomObjs[2].m_MapNode.get(), aside);
  makeHero(Vec3(0));
  battle->m_playerController = hero;
  step(20);
  EXPECT_TRUE(objs(behind)->activeSelf()) << "a still hero triggers nothing";
  setMoving(true);
  step(5);  // one check is due within 0.1 s of physics time
  EXPECT_TRUE(objs(root)->activeSelf());
  EXPECT_FALSE(objs(behind)->activeSelf());
  EXPECT_FALSE(objs(beyond)->activeSelf());
  EXPECT_FALSE(objs(aside)->activeSelf());
  EXPECT_TRUE(behind->m_instantiate->activeSelf()) << "only the decoration goes";
  // Turned toward the room behind, the camera shows it again at the next check.
  mainCamera->lookAt(Vec3(0, 0, -80));
  step(6);
  EXPECT_TRUE(objs(behind)->activeSelf());
  EXPECT_FALSE(objs(root)->activeSelf());
  // Standing still, the camera may turn as it likes: nothing changes.
  setMoving(false);
  mainCamera->lookAt(Vec3(0));
  step(20);
  EXPECT_FALSE(objs(root)->activeSelf());
  EXPECT_TRUE(objs(behind)->activeSelf());
}

TEST_F(RoomCullingTest, TheBoundsBecomeTheNodesWorldBox) {
  MapNode* root = addRoom(nullptr, Vec3(5, 0, 5), Vec3(10, 2, 4));
  root->m_instantiate->setEulerAngles(Vec3(0, 90, 0));
  root->m_instantiate->findChild("Bounds")->setLocalPosition(Vec3(1, 0, 0));
  optimizer();
  initBounds();
  EXPECT_NEAR(glm::length(root->m_bounds.center - Vec3(5, 0, 4)), 0, 1e-4);
  EXPECT_NEAR(glm::length(root->m_bounds.size - Vec3(4, 2, 10)), 0, 1e-4);
}

TEST_F(RoomCullingTest, WithoutTheMainCameraNothingIsCulled) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    const char* error;
  } cases[] = {
      {"no object", [this] { mainCamera->setName("Other Camera"); }, "RoomOptimizer can not find the Main Camera object!"},
      {"no camera",
       [this] {
         mainCamera->setName("Main Camera");
         engine::destroyImmediate(mainCamera->getComponent<engine::Camera>());
       },
       "RoomOptimizer can not find the Main Camera!"},
  };
  MapNode* root = addRoom(nullptr, Vec3(0), Vec3(10, 4, 10));
  MapNode* behind = addRoom(root, Vec3(0, 0, -80), Vec3(10, 4, 10));
  makeHero(Vec3(0));
  battle->m_playerController = hero;
  setMoving(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    log.clear();
    RoomOptimizer* r = optimizer();
    EXPECT_TRUE(log.contains(engine::LogKind::Error, c.error));
    EXPECT_FALSE(r->m_IsInitSuccess);
    initBounds();
    EXPECT_TRUE(r->m_RoomObjs.empty());
    step(10);
    EXPECT_TRUE(objs(behind)->activeSelf());
    engine::destroyImmediate(r->sceneObject());
  }
}

TEST_F(RoomCullingTest, TheSetUpStopsAtARoomWithoutBoundsAndHidesRoomsWithoutObjsWhole) {
  struct Case {
    const char* what;
    bool bounds;  // with "Bounds" but no box when set
    const char* error;
  } cases[] = {{"no Bounds", false, "InitRoomBounds() error : can not find Bounds"},
               {"no box", true, "InitRoomBounds() error : can not find Bounds BoxCollider"}};
  makeHero(Vec3(0));
  battle->m_playerController = hero;
  setMoving(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<SceneObject*> old = map->children();
    for (SceneObject* child : old) engine::destroyImmediate(child);
    // Pre-order: root, whole (no "objs"), broken, after; all but the root are out of view.
    MapNode* root = addRoom(nullptr, Vec3(0), Vec3(10, 4, 10));
    MapNode* whole = addRoom(root, Vec3(0, 0, -80), Vec3(10, 4, 10), true, true, false);
    MapNode* broken = addRoom(root, Vec3(0, 0, -120), Vec3(10, 4, 10), c.bounds, false);
    MapNode* after = addRoom(root, Vec3(0, 0, -160), Vec3(10, 4, 10));
    log.clear();
    RoomOptimizer* r = optimizer();
    initBounds();
    EXPECT_TRUE(log.contains(engine::LogKind::Error, c.error));
    EXPECT_TRUE(log.contains(engine::LogKind::Error, "InitRoomBounds() error : can not find objs"));
    EXPECT_TRUE(r->m_IsInitSuccess);
    step(6);
    EXPECT_FALSE(whole->m_instantiate->activeSelf()) << "hidden whole, its trigger and doors with it";
    EXPECT_TRUE(objs(broken)->activeSelf());
    EXPECT_TRUE(objs(after)->activeSelf()) << "rooms after the broken one are never culled";
    EXPECT_TRUE(objs(root)->activeSelf());
    engine::destroyImmediate(r->sceneObject());
  }
}

}  // namespace
