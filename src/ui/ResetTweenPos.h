#pragma once
// Re-anchors a floating label's position tween at the label's current place.
#include "engine/core/Component.h"
#include "engine/ui/Tweens.h"

namespace tessar {

class ResetTweenPos : public engine::Component {
  ENGINE_CLASS(ResetTweenPos, engine::Component)

 public:
  static void describe(engine::ClassBuilder<ResetTweenPos>& b);

  engine::Handle<engine::PositionTween> _tp;
  float _offsetX = 0;
  float _offsetY = 0;

  // Tween start = (x, y, 0) of the current local position, end = start + offsets. Not replayed.
  void resetPos();

  void awake() override;
  void start() override { resetPos(); }
};

}  // namespace tessar
