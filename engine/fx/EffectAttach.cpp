/*
 * Waits on the scaled timer, then puts one copy of its template under its own object; done_ holds
 * back a second until start() or a replay clears it. The part reports its end as soon as the copy
 * is made, not when the copy's effect is over.
 */
#include "engine/fx/EffectAttach.h"

#include "engine/core/Log.h"
#include "engine/render/ParticleSystem.h"

namespace engine {

void EffectAttach::describe(ClassBuilder<EffectAttach>& b) {
  b.asset("attachTemplate", &EffectAttach::attachTemplate);
  b.field("delayTime", &EffectAttach::delayTime);
  b.field("spawnSpeed", &EffectAttach::spawnSpeed);
}

void EffectAttach::onUpdateEffectSpeed(float speedRate, bool) {
  if (speedRate > 0) delayTime /= speedRate;
}

void EffectAttach::onResetReplayStage(bool clearOldParticle) {
  AnimatedEffect::onResetReplayStage(clearOldParticle);
  if (spawned_) destroy(spawned_.get());
  spawned_.reset();
  done_ = false;
}

void EffectAttach::start() {
  timer().start();
  done_ = false;
}

void EffectAttach::update() {
  AnimatedEffect::update();
  if (!done_ && timer().running() && timer().time() >= delayTime) spawn();
}

void EffectAttach::spawn() {
  // Set before the template is checked, so a missing one is logged once per play, not each frame.
  done_ = true;
  if (!attachTemplate) {
    logError("[EffectAttach] " + sceneObject()->name() + ": no template to attach");
    return;
  }
  SceneObject* copy = instantiate(*attachTemplate, sceneObject(), false);
  if (!copy) return;
  spawned_ = copy;
  if (spawnSpeed > 0 && spawnSpeed != 1) {
    for (auto* part : copy->getComponentsInChildren<AnimatedEffect>(true)) part->onUpdateEffectSpeed(spawnSpeed, true);
    for (auto* ps : copy->getComponentsInChildren<ParticleSystem>(true)) {
      ps->startDelay /= spawnSpeed;
      // Replaces the system's own speed, while the delay above is scaled.
      ps->simulationSpeed = spawnSpeed;
    }
  }
  onAnimationEnded();
}

}  // namespace engine
