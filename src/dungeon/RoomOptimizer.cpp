/*
 * Switches room decoration on and off by testing each room's box against the camera frustum. start
 * finds the camera and sets m_IsInitSuccess; until then InitRoomBounds returns without doing
 * anything, so it has to be called later. InitRoomBounds flattens the map tree into m_RoomObjs and
 * stores each room's world box and the object to toggle. fixedUpdate then calls DetectBounds at a
 * limited rate, which refreshes m_Planes and compares them with those stored boxes.
 */
#include "src/dungeon/RoomOptimizer.h"

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/physics/Colliders.h"
#include "src/battle/LevelBattle.h"
#include "src/battle/PlayerController.h"

namespace tessar {

using engine::SceneObject;
using engine::Vec3;

engine::Handle<RoomOptimizer> RoomOptimizer::Instance;

namespace {
// The world-space axis-aligned box around a box collider.
MapBox worldBox(const engine::BoxCollider& box) {
  // Transforms all eight corners and keeps their extremes, so a rotated collider is still fully
  // enclosed: a 2 x 2 x 2 box turned 45 degrees about Y becomes about 2.83 wide in x and z. The
  // bits of i pick the signs; i = 5 is binary 101, giving +x, -y, +z.
  const engine::Mat4 m = box.sceneObject()->localToWorld();
  Vec3 half = box.size() * 0.5f, mn(1e30f), mx(-1e30f);
  for (int i = 0; i < 8; ++i) {
    Vec3 c = box.center() + Vec3((i & 1) ? half.x : -half.x, (i & 2) ? half.y : -half.y, (i & 4) ? half.z : -half.z);
    Vec3 w(m * engine::Vec4(c, 1));
    mn = glm::min(mn, w);
    mx = glm::max(mx, w);
  }
  return MapBox{(mn + mx) * 0.5f, mx - mn};
}
}  // namespace

void RoomOptimizer::describe(engine::ClassBuilder<RoomOptimizer>& b) {
  b.field("m_IsInitSuccess", &RoomOptimizer::m_IsInitSuccess, engine::kLua | engine::kReadOnly);
  b.field("m_fUpdateRate", &RoomOptimizer::m_fUpdateRate, engine::kLua | engine::kReadOnly);
  b.method("InitRoomBounds", &RoomOptimizer::InitRoomBounds);
}

void RoomOptimizer::awake() { Instance = this; }

void RoomOptimizer::start() {
  SceneObject* cam = SceneObject::find("Main Camera");
  if (!cam) {
    engine::logError("RoomOptimizer can not find the Main Camera object!");
    return;
  }
  auto* camera = cam->getComponent<engine::Camera>();
  if (!camera) {
    engine::logError("RoomOptimizer can not find the Main Camera!");
    return;
  }
  m_MainCamera = camera;
  m_Planes = camera->frustumPlanes();
  m_IsInitSuccess = true;
}

void RoomOptimizer::InitRoomBounds(const engine::Value& rootNode) {
  if (!m_IsInitSuccess) return;
  // Emptied first, so a repeated call does not keep nodes of the previous map.
  m_RoomObjs.clear();
  IterNode(engine::Strong<MapNode>(rootNode.asObjectOf<MapNode>()));
  if (m_RoomObjs.empty()) return;
  for (MapNodeEx& e : m_RoomObjs) {
    SceneObject* room = e.m_MapNode->m_instantiate.get();
    SceneObject* bounds = room ? room->findChild("Bounds") : nullptr;
    if (!bounds) {
      engine::logError("InitRoomBounds() error : can not find Bounds");
      break;  // this room and those after it are never culled
    }
    auto* box = bounds->getComponent<engine::BoxCollider>();
    if (!box) {
      engine::logError("InitRoomBounds() error : can not find Bounds BoxCollider");
      break;
    }
    e.m_MapNode->m_bounds = worldBox(*box);
    SceneObject* objs = room->findChild(m_ObjsName);
    if (!objs) {
      engine::logError(std::string("InitRoomBounds() error : can not find ") + m_ObjsName);
      // The fallback toggles the whole room, "Bounds" included. Culling still works then, because
      // the box was already copied into m_bounds.
      objs = room;
    }
    e.m_ObjsNode = objs;
  }
  m_IsInitSuccess = true;
}

void RoomOptimizer::IterNode(const engine::Strong<MapNode>& node) {
  if (!node) return;
  // A parent goes in before its children, and one child's whole subtree before the next child.
  // This is the order in which InitRoomBounds sets rooms up, and so decides which rooms a break
  // there leaves out.
  m_RoomObjs.push_back({{}, node});
  for (const auto& child : node->m_children) IterNode(child);
}

void RoomOptimizer::fixedUpdate() {
  if (!m_IsInitSuccess) return;
  m_fCurTime += engine::Time::deltaTime();
  if (m_fCurTime < m_fUpdateRate) return;
  // Restarts from zero and drops any excess, so the rate is a minimum gap between checks, not an
  // exact period.
  m_fCurTime = 0;
  LevelBattle* lb = LevelBattle::getInstance();
  PlayerController* hero = lb ? lb->m_playerController.get() : nullptr;
  if (hero && hero->IsChagingPos()) DetectBounds();
}

void RoomOptimizer::DetectBounds() {
  engine::Camera* cam = m_MainCamera.get();
  if (!cam) return;
  m_Planes = cam->frustumPlanes();
  for (MapNodeEx& e : m_RoomObjs) {
    SceneObject* objs = e.m_ObjsNode.get();
    if (!objs || !e.m_MapNode) continue;
    const MapBox& b = e.m_MapNode->m_bounds;
    bool seen = engine::testPlanesBox(m_Planes, engine::Bounds{b.center, b.size});
    // Calls setActive just when visibility has changed, so a room that stays in view costs one
    // test.
    if (seen != objs->activeSelf()) objs->setActive(seen);
  }
}

}  // namespace tessar
