#pragma once
// Small components of effect and UI templates: particles that run on unscaled or real time,
// particles restarted on activation or on an animation event, extra material passes, render
// queues, the texture sweep, the screen-fit scale, the UI arrow and the UV scroll. Apart from
// EffectArrowRotateToTarget::Init nothing here is visible to Lua.
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Routine.h"
#include "engine/fx/AnimatedEffect.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"

namespace engine {
class CurveAnimation;
class Mesh;
class ParticleSystem;
class Renderer;
}  // namespace engine

namespace tessar {

// Plays its particle system (and the ones below) on unscaled time: on through a pause or a slow motion.
class IngnoreTimeScale : public engine::Component {
  ENGINE_CLASS(IngnoreTimeScale, engine::Component)

 public:
  static void describe(engine::ClassBuilder<IngnoreTimeScale>& b);
  engine::Handle<engine::ParticleSystem> p;
  void start() override;
  void update() override;

 private:
  bool warned_ = false;
};

// Plays its particle system (not the ones below) on real time, counted from its creation.
class RealTimeParticle : public engine::Component {
  ENGINE_CLASS(RealTimeParticle, engine::Component)

 public:
  static void describe(engine::ClassBuilder<RealTimeParticle>& b);
  engine::Handle<engine::ParticleSystem> _particle;
  float _deltaTime = 0;
  float _timeAtLastFrame = 0;
  void awake() override;
  void update() override;
};

// On activation: a fresh seed (the game time in whole seconds), stop, play.
class PlayParticleOnEnable : public engine::Component {
  ENGINE_CLASS(PlayParticleOnEnable, engine::Component)

 public:
  static void describe(engine::ClassBuilder<PlayParticleOnEnable>& b);
  void onEnable() override;
};

// On activation: the whole effect tree replays, the earlier particles cleared.
class ReplayEffectOnEnable : public engine::Component {
  ENGINE_CLASS(ReplayEffectOnEnable, engine::Component)

 public:
  static void describe(engine::ClassBuilder<ReplayEffectOnEnable>& b);
  void onEnable() override;
};

// An animation event "hit" shows `target` afresh and, with a hide delay, hides it that long after
// the latest hit.
class PlayParticleOnAniEvent : public engine::Component {
  ENGINE_CLASS(PlayParticleOnAniEvent, engine::Component)

 public:
  static void describe(engine::ClassBuilder<PlayParticleOnAniEvent>& b);
  engine::Handle<engine::SceneObject> target;
  float hideDelay = 0;
  engine::RoutineId co = 0;
  void hit();

 private:
  engine::Routine hideLater();
  bool warned_ = false;
};

// Appends materials to its particle renderer's own one when it starts.
class ParticleMatAdd : public engine::Component {
  ENGINE_CLASS(ParticleMatAdd, engine::Component)

 public:
  static void describe(engine::ClassBuilder<ParticleMatAdd>& b);
  engine::Handle<engine::ParticleSystem> m_ParticleSystem;
  std::vector<engine::Handle<engine::Material>> m_AddMaterials;
  void start() override;
};

class RendererQueue : public engine::Component {
  ENGINE_CLASS(RendererQueue, engine::Component)

 public:
  static void describe(engine::ClassBuilder<RendererQueue>& b);
  int32_t m_rendererID = 0;
  void start() override;
  // The render queue of every renderer's material on its object and the active objects below.
  void SetRendererQueue(int32_t queue);
};

// Scales its object to the screen against the 640 x 1136 reference, through the UI root's
// pixel-size adjustment.
class EffectAdjustScreen : public engine::Component {
  ENGINE_CLASS(EffectAdjustScreen, engine::Component)

 public:
  static void describe(engine::ClassBuilder<EffectAdjustScreen>& b);
  void start() override;
};

// Faces a target and stretches one curve of its curve animation to the distance. Nothing calls it.
class FX2Target : public engine::Component {
  ENGINE_CLASS(FX2Target, engine::Component)

 public:
  static void describe(engine::ClassBuilder<FX2Target>& b);
  engine::Handle<engine::CurveAnimation> m_animation;
  int32_t m_indexCurveInfo = 0;
  engine::Handle<engine::SceneObject> m_target;
  void Apply();
};

// Records its skinned mesh's bounds; nothing reads them.
class ResetCapBox : public engine::Component {
  ENGINE_CLASS(ResetCapBox, engine::Component)

 public:
  static void describe(engine::ClassBuilder<ResetCapBox>& b);
  engine::Bounds _bouns;
  void start() override;
  // Re-reads the bounds, then empties them; no moment of the engine runs it.
  void LaterUpdate();
};

// Carried by old templates; it does nothing.
class FlatShading : public engine::Component {
  ENGINE_CLASS(FlatShading, engine::Component)

 public:
  static void describe(engine::ClassBuilder<FlatShading>& b);
  engine::Handle<engine::Mesh> mesh;
  std::string targetPath = "Assets/LowPoly";
  void Apply() {}
};

// Sweeps a band across its mesh renderer's material, one step per physics step, for a number of
// passes; after the last the band is unmasked and keeps moving.
class EffectMoveTexture : public engine::Component {
  ENGINE_CLASS(EffectMoveTexture, engine::Component)

 public:
  static void describe(engine::ClassBuilder<EffectMoveTexture>& b);
  engine::Handle<engine::Material> m_Mat;
  float m_x = 0;
  float m_y = -0.7f;
  float speed = 0.1f;
  float alpha_rate = 0.5f;
  int32_t TimesTotal = 5;
  int32_t m_TimesCount = 0;
  bool Is_edge = false;
  void start() override;
  void fixedUpdate() override;
  void SetTimesCount(int32_t times);

 private:
  void takeMaterial();
};

// A UI arrow at most minDistance from `source` toward `target`, pointing at the target.
class EffectArrowRotateToTarget : public engine::Component {
  ENGINE_CLASS(EffectArrowRotateToTarget, engine::Component)

 public:
  static void describe(engine::ClassBuilder<EffectArrowRotateToTarget>& b);
  engine::Handle<engine::SceneObject> source;
  engine::Handle<engine::SceneObject> target;
  float minDistance = 0;
  void Init(engine::SceneObject* source, engine::SceneObject* target, float minDistance);
  void update() override;

 private:
  bool warned_ = false;
};

// Scrolls its renderer's main texture; without repeat it ends after two widths in x or one height
// in y, and may then hide or destroy its object.
class UvScrollAnimation : public engine::AnimatedEffect {
  ENGINE_CLASS(UvScrollAnimation, engine::AnimatedEffect)

 public:
  static void describe(engine::ClassBuilder<UvScrollAnimation>& b);
  float m_fScrollSpeedX = 1;
  float m_fScrollSpeedY = 0;
  float m_fTilingX = 1;
  float m_fTilingY = 1;
  float m_fOffsetX = 0;
  float m_fOffsetY = 0;
  bool m_bUseSmoothDeltaTime = false;
  bool m_bFixedTileSize = false;
  bool m_bRepeat = true;
  bool m_bAutoDestruct = false;
  engine::Vec3 m_OriginalScale{0};
  engine::Vec2 m_OriginalTiling{0};
  engine::Vec2 m_EndOffset{0};
  engine::Vec2 m_RepeatOffset{0};
  engine::Handle<engine::Renderer> m_Renderer;

  int getAnimationState() const override { return -1; }
  void onUpdateEffectSpeed(float speedRate, bool runtime) override;
  void onUpdateToolData() override;
  void onResetReplayStage(bool clearOldParticle) override;
  void resetAnimation() override;
  void SetFixedTileSize(bool fixed) { m_bFixedTileSize = fixed; }

  void start() override;
  void update() override;

 private:
  void setUp();
  engine::Material* scrolled() const;
};

}  // namespace tessar
