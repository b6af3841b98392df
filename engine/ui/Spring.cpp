/*
 * Eases an object towards a target position and switches itself off on arrival. begin() reuses the
 * object's existing spring, so a second call redirects a running one. Each update covers a share
 * of the remaining distance, snaps when close, disables the spring, writes the position and only
 * then runs the finish callback. The panel version also shifts the clip offset by the same
 * movement.
 */
#include "engine/ui/Spring.h"

#include <cmath>

#include "engine/core/Barrier.h"
#include "engine/core/Time.h"
#include "engine/ui/FiringSender.h"
#include "engine/ui/Panel.h"

namespace engine {
namespace {
// Compared with a squared distance, so the snap happens within 0.1 units.
constexpr float kSnapSqr = 0.01f;
}  // namespace

// The share of the remaining distance to cover in dt. The exponential makes two steps of dt equal
// one of 2 * dt, so the motion does not depend on frame rate. Strength 10 over 0.1 seconds gives 1
// - e^-1, about 0.63; a dt of 0 gives no movement.
float springFactor(float strength, float dt) { return 1.f - std::exp(-strength * dt); }

void PositionSpring::describe(ClassBuilder<PositionSpring>& b) {
  b.field("target", &PositionSpring::target);
  b.field("strength", &PositionSpring::strength);
  b.field("worldSpace", &PositionSpring::worldSpace);
  b.field("ignoreTimeScale", &PositionSpring::ignoreTimeScale);
}

PositionSpring* PositionSpring::begin(SceneObject* obj, const Vec3& pos, float strength) {
  if (!obj) return nullptr;
  auto* s = obj->getOrAddComponent<PositionSpring>();
  s->target = pos;
  s->strength = strength;
  // Drops the callback of an earlier run, so onFinished has to be set after begin() returns.
  s->onFinished = nullptr;
  s->setEnabled(true);
  return s;
}

PositionSpring* PositionSpring::current() { return FiringSender<PositionSpring>::current(); }

void PositionSpring::update() {
  SceneObject* so = sceneObject();
  float dt = ignoreTimeScale ? Time::unscaledDeltaTime() : Time::deltaTime();
  Vec3 p = worldSpace ? so->position() : so->localPosition();
  Vec3 np = p + (target - p) * springFactor(strength, dt);
  Vec3 d = np - target;
  bool arrived = glm::dot(d, d) < kSnapSqr;
  // Easing only shortens the distance by a share each time, so the exact target is reached by this
  // snap. Disabling before the callback lets the callback start the spring again.
  if (arrived) {
    np = target;
    setEnabled(false);
  }
  worldSpace ? so->setPosition(np) : so->setLocalPosition(np);
  if (arrived && onFinished) {
    FiringSender<PositionSpring>::Scope firing(this);
    guarded("Spring finished", onFinished);
  }
}

void PanelSpring::describe(ClassBuilder<PanelSpring>& b) {
  b.field("target", &PanelSpring::target);
  b.field("strength", &PanelSpring::strength);
}

PanelSpring* PanelSpring::begin(SceneObject* obj, const Vec3& pos, float strength) {
  if (!obj) return nullptr;
  auto* s = obj->getOrAddComponent<PanelSpring>();
  s->target = pos;
  s->strength = strength;
  s->onFinished = nullptr;
  s->setEnabled(true);
  return s;
}

PanelSpring* PanelSpring::current() { return FiringSender<PanelSpring>::current(); }

void PanelSpring::update() {
  SceneObject* so = sceneObject();
  Panel* panel = getComponent<Panel>();
  Vec3 p = so->localPosition();
  // Uses unscaled time, so a view still settles while the time scale is 0.
  Vec3 np = p + (target - p) * springFactor(strength, Time::unscaledDeltaTime());
  Vec3 d = np - target;
  bool arrived = glm::dot(d, d) < kSnapSqr;
  if (arrived) {
    // Snapped before the movement is measured, so the clip offset also receives the last small
    // step.
    np = target;
    setEnabled(false);
  }
  // The panel moves while its clip rectangle stays on screen: the offset goes the other way.
  Vec3 moved = np - p;
  so->setLocalPosition(np);
  if (panel) {
    panel->clipOffset.x -= moved.x;
    panel->clipOffset.y -= moved.y;
    panel->setDirty();
  }
  // Position and clip offset are both final here, so the callback sees the panel at rest.
  if (arrived && onFinished) {
    FiringSender<PanelSpring>::Scope firing(this);
    guarded("Spring finished", onFinished);
  }
}

}  // namespace engine
