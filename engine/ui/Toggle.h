#pragma once
// An on/off switch flipped by a click. Toggles sharing a non-zero group are exclusive: turning
// one on turns the others off. The active widget shows through its alpha.
#include "engine/core/Component.h"
#include "engine/ui/Callbacks.h"
#include "engine/ui/PointerHandler.h"

namespace engine {

class Toggle : public Component, public PointerHandler {
  ENGINE_CLASS(Toggle, Component)

 public:
  static void describe(ClassBuilder<Toggle>& b);

  int group = 0;
  Handle<SceneObject> activeSprite;
  bool startsActive = false;
  bool optionCanBeNone = false;
  UiCallbackList onChange;

  bool value() const { return value_; }
  void setValue(bool on);

  static Toggle* current();  // the toggle whose change list runs

  void awake() override;
  void onEnable() override;
  void onDestroy() override;
  void onPointerClick() override;

 private:
  bool value_ = false;
};

}  // namespace engine
