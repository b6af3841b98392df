#pragma once
// The effect package's base for animated effect parts: a frame timer whose delta follows the
// effect's time scale, the replay state an effect tree is in, an end-of-animation notice, and the
// materials the part made at run time. A part that overrides update() calls
// AnimatedEffect::update() first, which ticks the timer.
#include <functional>
#include <vector>

#include "engine/core/Component.h"
#include "engine/render/Material.h"

namespace engine {

class EffectTimer {
 public:
  void start();
  void stop() { running_ = false; }
  bool running() const { return running_; }
  // Called once a frame with the frame's game time and the effect's time scale.
  void tick(float dt, float timeScale);
  float time() const { return time_; }  // since start, scaled
  float deltaTime() const { return delta_; }
  // The mean of the last few deltas, for parts that want an even motion.
  float smoothDeltaTime() const;

 private:
  static constexpr int kSmoothFrames = 5;
  bool running_ = false;
  float time_ = 0;
  float delta_ = 0;
  float recent_[kSmoothFrames] = {};
  int recentCount_ = 0;
  int recentNext_ = 0;
};

class AnimatedEffect : public Component {
  ENGINE_CLASS(AnimatedEffect, Component)

 public:
  AnimatedEffect() = default;
  static void describe(ClassBuilder<AnimatedEffect>& b);

  float timeScale = 1;  // the effect's speed as the timer sees it
  EffectTimer& timer() { return timer_; }
  const EffectTimer& timer() const { return timer_; }

  // Overridable operations of a part.
  virtual int getAnimationState() const { return ended_ ? 0 : 1; }
  // A new speed for the effect: the part scales its own rates. runtime is false when the speed is
  // set while the effect is being prepared.
  virtual void onUpdateEffectSpeed(float speedRate, bool runtime);
  virtual void onUpdateToolData() {}
  // Back to the state before the first play, for a replay of the effect tree.
  virtual void onResetReplayStage(bool clearOldParticle);
  virtual void resetAnimation() {}

  bool isReplayMode() const { return replayMode_; }
  void setReplayMode(bool on) { replayMode_ = on; }
  bool ended() const { return ended_; }
  int endCount() const { return endCount_; }
  // Called by a part when its animation has ended; runs the listener once per end.
  void onAnimationEnded();
  std::function<void(AnimatedEffect*)> endListener;

  void addRuntimeMaterial(Material* m);
  std::vector<Material*> runtimeMaterials() const;

  void update() override;

 private:
  EffectTimer timer_;
  bool replayMode_ = false;
  bool ended_ = false;
  int endCount_ = 0;
  std::vector<Handle<Material>> runtimeMaterials_;
};

}  // namespace engine
