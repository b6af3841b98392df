#pragma once
// The effect package's attachment: after a delay of effect time it spawns a copy of another effect
// template under its object, passing its spawn speed on to the copy's animated parts and particle
// systems. It spawns once per play (a replay spawns again).
#include "engine/data/Template.h"
#include "engine/fx/AnimatedEffect.h"

namespace engine {

class EffectAttach : public AnimatedEffect {
  ENGINE_CLASS(EffectAttach, AnimatedEffect)

 public:
  EffectAttach() = default;
  static void describe(ClassBuilder<EffectAttach>& b);

  Handle<Template> attachTemplate;
  float delayTime = 0;
  float spawnSpeed = 1;  // the speed given to the copies

  SceneObject* spawned() const { return spawned_.get(); }

  void onUpdateEffectSpeed(float speedRate, bool runtime) override;
  void onResetReplayStage(bool clearOldParticle) override;
  void start() override;
  void update() override;

 private:
  void spawn();
  bool done_ = false;
  Handle<SceneObject> spawned_;
};

}  // namespace engine
