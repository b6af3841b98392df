/*
 * Keeps the scaled clock and play state that effect parts build on. update() feeds the frame time
 * to the timer; a part reads the time, decides when it is over and calls onAnimationEnded(), and a
 * replay clears the ended state and restarts the clock.
 */
#include "engine/fx/AnimatedEffect.h"

#include <algorithm>

#include "engine/core/Barrier.h"
#include "engine/core/Time.h"

namespace engine {

void EffectTimer::start() {
  running_ = true;
  time_ = 0;
  delta_ = 0;
  recentCount_ = recentNext_ = 0;
}

void EffectTimer::tick(float dt, float timeScale) {
  if (!running_) {
    delta_ = 0;
    return;
  }
  delta_ = dt * timeScale;
  time_ += delta_;
  // A ring of five deltas: the sixth overwrites the first. recentCount_ stops at 5, so early
  // frames are averaged over what there is.
  recent_[recentNext_] = delta_;
  recentNext_ = (recentNext_ + 1) % kSmoothFrames;
  recentCount_ = std::min(recentCount_ + 1, kSmoothFrames);
}

float EffectTimer::smoothDeltaTime() const {
  if (recentCount_ == 0) return 0;
  float sum = 0;
  for (int i = 0; i < recentCount_; ++i) sum += recent_[i];
  return sum / recentCount_;
}

void AnimatedEffect::describe(ClassBuilder<AnimatedEffect>& b) { b.field("timeScale", &AnimatedEffect::timeScale); }

void AnimatedEffect::onUpdateEffectSpeed(float, bool) {}

void AnimatedEffect::onResetReplayStage(bool) {
  ended_ = false;
  timer_.start();
}

void AnimatedEffect::onAnimationEnded() {
  ended_ = true;
  ++endCount_;
  if (endListener) {
    // Called through a copy, so a listener may replace or clear endListener while it runs.
    auto fn = endListener;
    guarded("AnimatedEffect.End", [&] { fn(this); });
  }
}

void AnimatedEffect::addRuntimeMaterial(Material* m) {
  if (!m) return;
  for (auto& h : runtimeMaterials_)
    if (h.get() == m) return;
  runtimeMaterials_.push_back(m);
}

std::vector<Material*> AnimatedEffect::runtimeMaterials() const {
  std::vector<Material*> out;
  for (auto& h : runtimeMaterials_)
    if (h) out.push_back(h.get());
  return out;
}

void AnimatedEffect::update() { timer_.tick(Time::deltaTime(), timeScale); }

}  // namespace engine
