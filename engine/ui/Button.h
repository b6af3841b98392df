#pragma once
// A clickable widget: its click list runs on a click while it is enabled; its target widget takes
// the hover, pressed and disabled colours over `duration` seconds.
#include "engine/core/Component.h"
#include "engine/ui/Callbacks.h"
#include "engine/ui/PointerHandler.h"

namespace engine {

class Button : public Component, public PointerHandler {
  ENGINE_CLASS(Button, Component)

 public:
  static void describe(ClassBuilder<Button>& b);

  UiCallbackList onClick;
  Handle<SceneObject> tweenTarget;  // defaults to the button's own object
  Color defaultColor{1, 1, 1, 1};
  Color hover{0.88f, 0.78f, 0.59f, 1};
  Color pressed{0.72f, 0.64f, 0.47f, 1};
  Color disabledColor{0.5f, 0.5f, 0.5f, 1};
  float duration = 0.2f;

  // Enabled means clickable: the collider on the object follows it.
  bool isEnabled() const;
  void setIsEnabled(bool on);

  static Button* current();  // the button whose click list runs

  void start() override;
  void onPointerPress(bool down) override;
  void onPointerHover(bool over) override;
  void onPointerClick() override;

 private:
  void setState(const Color& c);
};

}  // namespace engine
