/*
 * Resets the animated parts of an effect tree, then stops its particle systems and starts those
 * that can play.
 */
#include "engine/fx/EffectReplay.h"

#include "engine/core/Barrier.h"
#include "engine/core/Component.h"
#include "engine/fx/AnimatedEffect.h"
#include "engine/render/ParticleSystem.h"

namespace engine {

void replayEffect(SceneObject* root, bool clearOldParticles) {
  if (!root) return;
  for (auto* part : root->getComponentsInChildren<AnimatedEffect>(true)) {
    part->setReplayMode(true);
    guarded("ReplayEffect", [&] { part->onResetReplayStage(clearOldParticles); });
  }
  for (auto* ps : root->getComponentsInChildren<ParticleSystem>(true)) {
    ps->stop(false, clearOldParticles ? ParticleStopBehavior::StopEmittingAndClear : ParticleStopBehavior::StopEmitting);
    // An inactive or disabled system is stopped above but not played here.
    if (ps->isActiveAndEnabled()) ps->play(false);
  }
}

}  // namespace engine
