#pragma once
// The on-screen joystick. Only what the battle asks of it is here so far; the widget grows from it.
#include "engine/core/Component.h"

namespace tessar {

class UISimpleJoystick : public engine::Component {
  ENGINE_CLASS(UISimpleJoystick, engine::Component)

 public:
  static void describe(engine::ClassBuilder<UISimpleJoystick>& b) { (void)b; }
  // Weak: the live joystick, null without one.
  static inline engine::Handle<UISimpleJoystick> instance;
  bool isDragging = false;

  // Whether the stick is being dragged; false without a joystick.
  static bool IsDragging() {
    UISimpleJoystick* j = instance.get();
    return j && j->isDragging;
  }
};

}  // namespace tessar
