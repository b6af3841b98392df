/*
 * Collects stateless helpers that battle code calls for ground probes, facing, UI placement,
 * effect tuning and lookups. They hold nothing between calls: cameras, the map, the loader and the
 * battle window are found afresh each time, and a missing one yields null, false or no action. The
 * effect functions change a spawned instance in place, mostly by multiplying or dividing its
 * current values, so each should be applied once per instance.
 */
#include "src/battle/BattleUtil.h"

#include <cmath>

#include "engine/core/Log.h"
#include "engine/data/Layers.h"
#include "engine/fx/CurveAnimation.h"
#include "engine/fx/EffectAttach.h"
#include "engine/nav/PathRequester.h"
#include "engine/render/Camera.h"
#include "engine/render/ParticleSystem.h"
#include "src/battle/Actor.h"
#include "src/battle/LevelBattle.h"
#include "src/resources/AssetLoader.h"
#include "src/core/UIController.h"
#include "src/core/Util.h"
#include "src/dungeon/Room.h"
#include "src/ui/ResetTweenPos.h"

namespace tessar::battle {

using engine::SceneObject;
using engine::Vec3;

bool probeDown(const Vec3& pos, float height, float length, uint32_t mask, engine::RaycastHit& hit) {
  // The ray starts above pos, so its reach below pos is length minus height: height 5 and length
  // 20 end 15 units under it.
  return engine::Physics::raycast(pos + Vec3(0, height, 0), Vec3(0, -1, 0), hit, length, mask);
}

uint32_t walkableMask() {
  uint32_t m = engine::Layers::mask({"walkable"});
  return m ? m : engine::kAllLayers;
}

void faceByYaw(SceneObject* obj, const Vec3& point) {
  if (!obj) return;
  Vec3 d = point - obj->position();
  d.y = 0;
  // Directly above or below the object there is no heading to compute, so the current rotation
  // stays.
  if (glm::length(d) < 1e-6f) return;
  // Zero yaw faces +z, hence x before z: a point straight along +x gives 90 degrees. Setting the
  // angles also clears pitch and roll.
  float yaw = glm::degrees(std::atan2(d.x, d.z));
  obj->setEulerAngles(Vec3(0, yaw, 0));
}

bool overheadUiPoint(const Actor& actor, float liftTenths, Vec3& out) {
  engine::Camera* main = engine::Camera::main();
  UIController* ui = UIController::getInstance();
  engine::Camera* uiCam = ui ? ui->m_3dCamera.get() : nullptr;
  if (!main || !uiCam) return false;
  Vec3 screen = main->worldToScreenPoint(actor.sceneObject()->position());
  Vec3 w = uiCam->screenToWorldPoint(screen);
  // A liftTenths of 15 raises the point by 1.5 units.
  out = Vec3(w.x, w.y + liftTenths / 10.f, 0);
  return true;
}

void placeLabel(SceneObject* window, const Vec3& point) {
  if (!window || window->destroying()) return;
  window->setPosition(point);
  // Comes after setPosition, because the tween is re-anchored at the window's new place.
  if (auto* r = window->getComponent<ResetTweenPos>()) r->resetPos();
}

SceneObject* getRoomTransformById(int nodeId) {
  SceneObject* map = SceneObject::find("map1");
  if (!map) return nullptr;
  for (SceneObject* c : map->children())
    if (Room* r = c->getComponent<Room>(); r && r->m_NodeId == nodeId) return c;
  return nullptr;
}

void scaleEffectLocal(SceneObject* eff, float s) {
  if (eff && s != 1) eff->setLocalScale(eff->localScale() * s);
}

void scaleEffectParticles(SceneObject* eff, float s) {
  if (!eff) return;
  // The true argument includes inactive children, so parts switched on later are scaled too.
  for (auto* p : eff->getComponentsInChildren<engine::ParticleSystem>(true)) {
    p->startSize *= s;
    p->startSpeed *= s;
    p->startRotation *= s;
    p->gravityModifier *= s;
  }
}

void speedEffectParticles(SceneObject* eff, float a) {
  if (!eff || !(a > 0)) return;
  for (auto* p : eff->getComponentsInChildren<engine::ParticleSystem>(true)) {
    // The delay is divided while the playback speed is overwritten: a second call with a = 2 cuts
    // a 1 s delay to 0.25 s but leaves the speed at 2.
    p->startDelay /= a;
    p->simulationSpeed = a;
  }
}

void speedEffectNormalAttack(SceneObject* eff, float a) {
  if (!eff || !(a > 0)) return;
  for (auto* e : eff->getComponentsInChildren<engine::EffectAttach>(true)) {
    e->spawnSpeed = a;
    e->delayTime /= a;
  }
}

void speedEffectFull(SceneObject* eff, float a) {
  // Speed 1 leaves the effect as it is, so the common case skips the child searches.
  if (!eff || a == 1) return;
  if (!(a > 0) || !std::isfinite(a)) {
    engine::logWarning("[LevelBattle] chnageEffectSpeed(): speed " + std::to_string(a) + " is not a positive number; nothing changes");
    return;
  }
  speedEffectParticles(eff, a);
  for (auto* c : eff->getComponentsInChildren<engine::CurveAnimation>(true)) {
    c->onUpdateEffectSpeed(a, false);
    // Only curves that drive the transform are scaled: a valueScale of 1 at speed 2 becomes 2.
    for (auto& curve : c->curves)
      if (curve.drivesTransform()) curve.valueScale *= a;
  }
}

void showRoadArrow(engine::SceneObject* seekerHost, const engine::Vec3& from, const engine::Vec3& to) {
  if (!seekerHost) return;
  auto* seeker = seekerHost->getOrAddComponent<engine::PathRequester>();
  // The answer comes in a later step, never inside this call.
  seeker->startPath(from, to, [](const engine::NavPathPtr& path) {
    if (!path || path->error) return;
    engine::ValueArray points;
    for (const engine::Vec3& p : path->vectorPath) points.emplace_back(p);
    Util::CallMethod("GuideManager", "ShowGuideRoadArrow", {engine::Value(std::move(points))});
  });
}

AssetLoader* battleLoader() {
  LevelBattle* lb = LevelBattle::getInstance();
  return lb ? lb->m_assetLoader.get() : nullptr;
}

SceneObject* battleWindow() {
  UIController* ui = UIController::getInstance();
  SceneObject* uiCam = ui && ui->m_camera ? ui->m_camera->sceneObject() : nullptr;
  if (!uiCam) return nullptr;
  for (SceneObject* c : uiCam->children())
    if (c->name() == "UI/Battle/UIBattle" && !c->destroying()) return c;
  return nullptr;
}

std::optional<float> firstNumber(const std::optional<engine::ValueArray>& r) {
  if (!r || r->empty()) return std::nullopt;
  // Only the first result counts; text that does not parse can also give none.
  return Util::ParseFloat((*r)[0].toText());
}

float atkSpeed(const Actor* actor) {
  if (!actor) return 1;
  auto it = actor->m_attr.find("atk_speed");
  if (it == actor->m_attr.end()) return 1;
  // Unparsable text becomes 0 and so falls into the warning below. A missing actor or attribute
  // gives 1 silently. Callers always get a positive, finite number and can divide by it.
  float v = Util::ParseFloat(it->second).value_or(0.f);
  if (!(v > 0) || !std::isfinite(v)) {
    engine::logWarning("[Actor] atk_speed of " + actor->sceneObject()->name() + " is '" + it->second + "'; 1 used");
    return 1;
  }
  return v;
}

}  // namespace tessar::battle
