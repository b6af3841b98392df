#pragma once
// A value from 0 to 1 shown by a foreground widget (its fill amount for sprites, else its width);
// a slider also takes the value from a press or drag along its own widget.
#include "engine/core/Component.h"
#include "engine/ui/Callbacks.h"
#include "engine/ui/PointerHandler.h"

namespace engine {

class ProgressBar : public Component, public PointerHandler {
  ENGINE_CLASS(ProgressBar, Component)

 public:
  enum class FillDirection { LeftToRight, RightToLeft, BottomToTop, TopToBottom };
  static void describe(ClassBuilder<ProgressBar>& b);

  Handle<SceneObject> foreground;
  Handle<SceneObject> thumb;
  FillDirection fillDirection = FillDirection::LeftToRight;
  int numberOfSteps = 0;  // 0: continuous
  UiCallbackList onChange;

  float value() const { return value_; }
  void setValue(float v);

  static ProgressBar* current();  // the bar whose change list runs

  void start() override { applyForeground(); }

 protected:
  void applyForeground();
  float value_ = 1;
  float fullSize_ = -1;  // the foreground's size at value 1
};

class Slider : public ProgressBar {
  ENGINE_CLASS(Slider, ProgressBar)

 public:
  // The value at a screen point along the slider's own widget.
  float valueAtScreen(const Vec2& screen) const;
  void onPointerPress(bool down) override;
  void onPointerDrag(Vec2 delta) override;
};

}  // namespace engine
