#pragma once
// The flights of what a kill drops. A coin (`EffectDropAndFly`) drops beside where it fell, flies
// to a screen icon shrinking with its distance to the camera, and makes the icon pulse; a skill
// point (`EffectDropAndMoveToTarget`) plays its drop, pauses longer the later it was dropped, and
// sends its particle to a target. Pooled objects go back to their pool once, at the end.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Routine.h"

namespace engine {
class ParticleSystem;
class TrailRenderer;
}  // namespace engine

namespace tessar {

class EffectDropAndFly : public engine::Component {
  ENGINE_CLASS(EffectDropAndFly, engine::Component)

 public:
  static void describe(engine::ClassBuilder<EffectDropAndFly>& b) { b.hiddenFromLua(); }
  float dropTime = 0.2f;
  float flyTime = 1.0f;
  float uiPosZ = 7;
  static float dropOffsetX;
  static float dropOffsetZ;
  engine::Vec3 startPos{0};
  engine::Vec3 dropPos{0};
  engine::Vec3 endPos{0};
  float time = 0;
  bool dropping = true;
  float startDis = 1;
  engine::Handle<engine::ParticleSystem> par;
  engine::Handle<engine::TrailRenderer> trail;
  float trailStartWidth = 0, trailEndWidth = 0;
  bool isGetAtPoolMrg = false;
  engine::Handle<engine::SceneObject> goldIcon;

  // An icon set here wins over the one `play` is given.
  void SetTarget(engine::SceneObject* obj) { goldIcon = obj; }
  void play(engine::SceneObject* icon, bool pooled);
  void fixedUpdate() override;

 private:
  void calculateEndPos();
  engine::Routine run();
  void backToPool();
  engine::RoutineId routine_ = 0;
  bool running_ = false;
};

class EffectDropAndMoveToTarget : public engine::Component {
  ENGINE_CLASS(EffectDropAndMoveToTarget, engine::Component)

 public:
  static void describe(engine::ClassBuilder<EffectDropAndMoveToTarget>& b) { b.hiddenFromLua(); }
  enum class State : int32_t { Drop = 0, Stop = 1, Fly = 2 };

  engine::Vec2 speedRange{0.05f, 0.3f};
  float dropAniTime = 1.6f;
  float disParticleOnDestroy = 0.1f;
  float dropStopTime = 0.3f;
  float delayRatio = 6;
  engine::Handle<engine::SceneObject> trail;
  float aniYScale = 1;
  engine::Vec3 dropPos{0};
  engine::Handle<engine::ParticleSystem> partic;
  engine::Handle<engine::SceneObject> target;
  engine::Vec3 targetHigh{0, 0.4f, 0};
  float flyTime = 0;
  engine::Vec3 startPos{0};
  float time = 0;
  float speedParticle = 0.05f;
  State state = State::Drop;
  float delay = 0;
  bool _bCanUpdate = false;

  void SetData(float x, float y, float z, float yScale, float delay, engine::SceneObject* targetObj);
  void fixedUpdate() override;

 private:
  engine::Routine run();
  void backToPool();
  engine::RoutineId routine_ = 0;
  bool running_ = false;
  // The local y scale before the stretch, while stretched: a reused point is stretched once.
  bool stretched_ = false;
  float baseYScale_ = 1;
  engine::Vec3 lastTargetPoint_{0};
};

}  // namespace tessar
