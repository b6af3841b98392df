#pragma once
// The effect package's curve animation: after a delay, over a duration, curves of value against
// normalised time move, turn or scale the object (or give a colour or alpha value that a renderer
// part reads). Each curve has a value scale that callers adjust (distance to a target, speed).
#include <vector>

#include "engine/fx/AnimatedEffect.h"

namespace engine {

enum class CurveApply { Position = 0, Rotation = 1, Scale = 2, Color = 3, Alpha = 4 };

struct CurveInfo {
  CurveApply applyType = CurveApply::Position;
  float valueScale = 1;
  Vec3 axis{0, 1, 0};
  std::vector<Vec2> keys;  // (normalised time, value), by time; linear between keys
  float evaluate(float t) const;
  bool drivesTransform() const { return applyType == CurveApply::Position || applyType == CurveApply::Rotation; }
};

class CurveAnimation : public AnimatedEffect {
  ENGINE_CLASS(CurveAnimation, AnimatedEffect)

 public:
  CurveAnimation() = default;
  static void describe(ClassBuilder<CurveAnimation>& b);

  float delayTime = 0;
  float durationTime = 1;
  bool loop = false;
  std::vector<CurveInfo> curves;
  int curveCount() const { return static_cast<int>(curves.size()); }
  CurveInfo* curve(int i) { return i >= 0 && i < curveCount() ? &curves[static_cast<size_t>(i)] : nullptr; }

  // Where the play stands: 0 before the delay has passed .. 1 at the end.
  float progress() const { return progress_; }
  // The latest value of the first colour or alpha curve.
  float lastValue(CurveApply kind) const;

  // A faster effect waits and runs for shorter times.
  void onUpdateEffectSpeed(float speedRate, bool runtime) override;
  void onResetReplayStage(bool clearOldParticle) override;
  void resetAnimation() override;

  void start() override;
  void update() override;

 private:
  void captureBase();
  void apply(float t);
  bool captured_ = false;
  Vec3 basePos_{0}, baseEuler_{0}, baseScale_{1};
  float progress_ = 0;
  std::vector<float> values_;
};

}  // namespace engine
