/*
 * Moves two kinds of dropped effect, each split between a routine and a physics step. The routine
 * waits out the phases and switches between them, while `fixedUpdate` reads the current phase and
 * `time` to place the object. `time` restarts at zero when the flight begins, so progress is
 * measured per phase. Both end in their `backToPool`, which stops a routine still waiting before
 * it hands the object over.
 */
#include "src/skills/EffectDrops.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Device.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/render/Camera.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Renderer.h"
#include "engine/ui/EventCamera.h"
#include "engine/ui/Tweens.h"
#include "src/battle/PoolMrg.h"
#include "src/core/UIController.h"
#include "src/core/Util.h"

namespace tessar {

using engine::SceneObject;
using engine::Vec3;

float EffectDropAndFly::dropOffsetX = 1;
float EffectDropAndFly::dropOffsetZ = 0.6f;

namespace {
// Progress from 0 to 1; a span of zero or less counts as finished, so nothing divides by zero.
float lerpK(float t, float span) { return span > 0 ? std::clamp(t / span, 0.f, 1.f) : 1.f; }

// Hands a pooled object back (which hides it); without the pools it is only hidden.
void giveBack(SceneObject* obj, void (PoolMrg::*back)(SceneObject*)) {
  if (PoolMrg* pools = PoolMrg::GetInstance()) (pools->*back)(obj);
  else obj->setActive(false);
}
}  // namespace

// ---- the coin ----

void EffectDropAndFly::play(SceneObject* icon, bool pooled) {
  // Set before the early return below, which reads it.
  isGetAtPoolMrg = pooled;
  if (!goldIcon) goldIcon = icon;
  if (!goldIcon) {
    if (isGetAtPoolMrg) backToPool();
    return;
  }
  dropping = true;
  time = 0;
  // A routine left from an earlier play would otherwise end this flight too soon.
  if (running_) stopRoutine(routine_);
  running_ = true;
  routine_ = startRoutine(run());
  calculateEndPos();
  startPos = sceneObject()->position();
  dropPos = startPos + Vec3(engine::Random::range(-dropOffsetX, dropOffsetX), 0,
                            engine::Random::range(-dropOffsetZ, dropOffsetZ));
  engine::Camera* cam = engine::Camera::main();
  // The distance that counts as full size: a coin that started 10 from the camera and is now 7
  // away is drawn at 0.7.
  startDis = cam ? glm::length(cam->sceneObject()->position() - startPos) : 1;
  if (!(startDis > 0)) startDis = 1;  // a coin at the camera would divide by zero
  par = sceneObject()->getComponentInChildren<engine::ParticleSystem>(true);
  engine::TrailRenderer* t = sceneObject()->getComponentInChildren<engine::TrailRenderer>(true);
  trail = t;
  if (t) {
    trailStartWidth = t->startWidth;
    trailEndWidth = t->endWidth;
  }
}

// Carries the icon's place from the UI camera through screen space to a point `uiPosZ` in front of
// the main camera. When the icon or a camera is missing, `endPos` keeps its last value.
void EffectDropAndFly::calculateEndPos() {
  SceneObject* icon = goldIcon.get();
  UIController* ui = UIController::getInstance();
  engine::EventCamera* uiCam = ui ? ui->m_camera.get() : nullptr;
  engine::Camera* cam = engine::Camera::main();
  if (!icon || !uiCam || !cam) return;
  Vec3 screen = uiCam->worldToScreenPoint(icon->position());
  endPos = cam->screenToWorldPoint(Vec3(screen.x, screen.y, uiPosZ));
}

engine::Routine EffectDropAndFly::run() {
  co_await engine::seconds(dropTime);
  time = 0;
  dropping = false;
  co_await engine::seconds(flyTime);
  // Cleared first, so that `backToPool` does not stop the routine it is called from.
  running_ = false;
  Util::CallMethod("SoundManager", "PlaySound", {18});
  engine::Handle<SceneObject> icon = goldIcon;
  if (isGetAtPoolMrg) backToPool();
  if (SceneObject* i = icon.get()) {
    auto* tween = i->getComponent<engine::ScaleTween>();
    // The pulse may sit on the icon or on its parent; the icon's own wins.
    if (!tween && i->parent()) tween = i->parent()->getComponent<engine::ScaleTween>();
    if (tween) {
      tween->resetToBeginning();
      tween->playForward();
    }
  }
}

void EffectDropAndFly::backToPool() {
  if (running_) stopRoutine(routine_);
  running_ = false;
  giveBack(sceneObject(), &PoolMrg::removeCoinObj);
}

void EffectDropAndFly::fixedUpdate() {
  time += engine::Time::deltaTime();
  SceneObject* me = sceneObject();
  if (dropping) {
    me->setPosition(glm::mix(startPos, dropPos, lerpK(time, dropTime)));
  } else {
    // Worked out again each step, since the icon or the camera may move during the flight.
    calculateEndPos();
    me->setPosition(glm::mix(dropPos, endPos, lerpK(time, flyTime)));
  }
  engine::Camera* cam = engine::Camera::main();
  float r = cam ? glm::length(cam->sceneObject()->position() - me->position()) / startDis : 1;
  if (engine::ParticleSystem* p = par.get()) p->sceneObject()->setLocalScale(Vec3(r));
  if (engine::TrailRenderer* t = trail.get()) {
    t->startWidth = trailStartWidth * r;
    t->endWidth = trailEndWidth * r;
  }
}

// ---- the skill point ----

void EffectDropAndMoveToTarget::SetData(float x, float y, float z, float yScale, float d, SceneObject* targetObj) {
  dropPos = Vec3(x, y, z);
  aniYScale = yScale;
  delay = d;
  SceneObject* me = sceneObject();
  engine::ParticleSystem* p = me->getComponentInChildren<engine::ParticleSystem>(true);
  partic = p;
  me->setActive(true);
  if (!p) {
    engine::logError("[EffectDropAndMoveToTarget] " + me->name() + " has no particle system to fly; back to the pool");
    backToPool();
    return;
  }
  p->sceneObject()->setLocalPosition(Vec3(0, 1, 0));
  if (!targetObj) {
    backToPool();
    return;
  }
  target = targetObj;
  targetHigh = Vec3(0, 0.4f, 0);
  // Gives the flight a point to aim at even if the target is gone before it begins.
  lastTargetPoint_ = targetObj->position() + targetHigh;
  _bCanUpdate = true;
  time = 0;
  state = State::Drop;
  startPos = Vec3(0);
  Vec3 s = me->localScale();
  // A point reused while still stretched keeps its first base: with base 1 and `aniYScale` 2, a
  // second call gives 2 again, not 4.
  if (!stretched_) baseYScale_ = s.y;
  stretched_ = true;
  me->setLocalScale(Vec3(s.x, baseYScale_ * aniYScale, s.z));
  if (SceneObject* t = trail.get()) t->setActive(false);
  if (running_) stopRoutine(routine_);
  running_ = true;
  routine_ = startRoutine(run());
}

engine::Routine EffectDropAndMoveToTarget::run() {
  co_await engine::seconds(dropAniTime);
  state = State::Stop;
  // With the default values a `delay` of 0.1 waits 0.3 + 0.1 * 6 = 0.9 seconds.
  co_await engine::seconds(dropStopTime + delay * delayRatio);
  state = State::Fly;
  SceneObject* me = sceneObject();
  Vec3 s = me->localScale();
  // The stretch ends with y taking the x scale; the next `SetData` then records that y as its
  // base.
  me->setLocalScale(Vec3(s.x, s.x, s.z));
  stretched_ = false;
  time = 0;
  engine::ParticleSystem* p = partic.get();
  // A start lifetime of 2.6 less the 1.6 of the drop leaves a flight of 1 second.
  flyTime = p ? p->startLifetime - dropAniTime : 0;
  if (SceneObject* t = trail.get()) t->setActive(true);
  // A flight with no time left ends at once.
  if (flyTime > 0) co_await engine::seconds(flyTime);
  running_ = false;
  _bCanUpdate = false;
  backToPool();
}

// Reached from the routine or, on arrival or a lost particle, from `fixedUpdate`; stopping the
// routine keeps it from giving the object back a second time.
void EffectDropAndMoveToTarget::backToPool() {
  if (running_) stopRoutine(routine_);
  running_ = false;
  _bCanUpdate = false;
  giveBack(sceneObject(), &PoolMrg::removeSkillObjObj);
}

void EffectDropAndMoveToTarget::fixedUpdate() {
  if (!_bCanUpdate) return;
  float dt = engine::Time::deltaTime();
  if (state == State::Drop) {
    time += dt;
    return;
  }
  if (state != State::Fly) return;
  time += dt;
  // Once the target is gone or being destroyed, the particle flies on to the last point seen.
  if (SceneObject* t = target.get(); t && !t->destroying()) lastTargetPoint_ = t->position() + targetHigh;
  engine::ParticleSystem* p = partic.get();
  if (!p) {
    backToPool();
    return;
  }
  SceneObject* po = p->sceneObject();
  Vec3 aim = lastTargetPoint_;
  Vec3 to = aim - po->position();
  float dis = glm::length(to);
  if (dis <= disParticleOnDestroy) {
    backToPool();
    return;
  }
  // A distance per physics step, not per second: halfway through the flight the default range
  // gives 0.175.
  speedParticle = glm::mix(speedRange.x, speedRange.y, lerpK(time, flyTime));
  po->lookAt(aim);
  // Must follow `lookAt`, which sets the rotation anew.
  po->rotate(Vec3(-90, 0, 0));
  // Capped at the remaining distance, so a fast particle lands on the aim instead of passing it.
  // At distance 2 and speed 0.3 it covers 0.15 of the way.
  po->setPosition(po->position() + to * (std::min(speedParticle, dis) / dis));
}

}  // namespace tessar
