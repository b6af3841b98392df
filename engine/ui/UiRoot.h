#pragma once
// The top of a UI tree. It scales its object so that the layout of manualWidth x manualHeight
// units (640 x 1136) fills the screen: the screen's height is 2 world units, as the UI camera sees
// it with an orthographic size of 1. A screen narrower than the layout fits the layout's width.
#include "engine/core/Component.h"

namespace engine {

class UiRoot : public Component {
  ENGINE_CLASS(UiRoot, Component)

 public:
  static void describe(ClassBuilder<UiRoot>& b);

  int manualWidth = 640;
  int manualHeight = 1136;
  bool fitWidth = true;

  // Layout units over the screen's height.
  float activeHeight() const;
  // Layout units per screen pixel.
  float pixelSizeAdjustment() const;
  void updateScale();

  // The nearest root on the object or above it.
  static UiRoot* of(SceneObject* obj);

  void awake() override { updateScale(); }
  void update() override { updateScale(); }
};

}  // namespace engine
