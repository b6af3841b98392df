/*
 * Works out how many layout units span the screen's height and scales the root object to match.
 * updateScale() runs on awake and on each update, so a changed screen size is picked up.
 */
#include "engine/ui/UiRoot.h"

#include "engine/core/Device.h"

namespace engine {

void UiRoot::describe(ClassBuilder<UiRoot>& b) {
  b.field("manualWidth", &UiRoot::manualWidth);
  b.field("manualHeight", &UiRoot::manualHeight);
  b.field("fitWidth", &UiRoot::fitWidth);
}

float UiRoot::activeHeight() const {
  float sw = float(device().screenWidth), sh = float(device().screenHeight);
  if (sw <= 0 || sh <= 0 || manualWidth <= 0 || manualHeight <= 0) return float(manualHeight);
  float screenAspect = sw / sh, layoutAspect = float(manualWidth) / float(manualHeight);
  // A 1080 x 2400 screen has aspect 0.45, below 640/1136, so the height becomes 640 / 0.45, about
  // 1422 units.
  if (fitWidth && screenAspect < layoutAspect) return float(manualWidth) / screenAspect;
  return float(manualHeight);
}

float UiRoot::pixelSizeAdjustment() const {
  float sh = float(device().screenHeight);
  return sh > 0 ? activeHeight() / sh : 1.f;
}

void UiRoot::updateScale() {
  SceneObject* so = sceneObject();
  if (!so) return;
  float s = 2.f / activeHeight();
  Vec3 want(s, s, s);
  // Written only on a difference, as this runs every frame.
  if (so->localScale() != want) so->setLocalScale(want);
}

UiRoot* UiRoot::of(SceneObject* obj) { return obj ? obj->getComponentInParent<UiRoot>() : nullptr; }

}  // namespace engine
