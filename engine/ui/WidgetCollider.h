#pragma once
// The box the event camera hits: a rectangle in its object's local plane (z = 0). With autoFit it
// follows the rectangle of the widget on the same object.
#include "engine/core/Component.h"

namespace engine {

class WidgetCollider : public Component {
  ENGINE_CLASS(WidgetCollider, Component)

 public:
  static void describe(ClassBuilder<WidgetCollider>& b);

  Vec2 center{0, 0};
  Vec2 size{100, 100};
  bool autoFit = true;

  // Matches the widget's rectangle now (when there is a widget).
  void fitToWidget();
  // Where a ray meets the box's plane inside the box; false when it misses.
  bool raycast(const Vec3& origin, const Vec3& direction, float maxDistance, Vec3& hitPoint, float& distance);
  // Ordering of overlapping boxes: the panel depth, then the widget depth (own widget, else the
  // deepest widget below).
  int panelDepth() const;
  int widgetDepth() const;
};

}  // namespace engine
