/*
 * Tests a world-space ray against a flat rectangle on its object and supplies the two depths that
 * order overlapping hits. With autoFit each ray test first copies the widget's rectangle,
 * overwriting center and size.
 */
#include "engine/ui/WidgetCollider.h"

#include <cmath>

#include "engine/ui/Panel.h"
#include "engine/ui/Widget.h"

namespace engine {

void WidgetCollider::describe(ClassBuilder<WidgetCollider>& b) {
  b.field("center", &WidgetCollider::center);
  b.field("size", &WidgetCollider::size);
  b.field("autoFit", &WidgetCollider::autoFit);
}

// A local rectangle (-50, -20, 50, 20) gives center (0, 0) and size (100, 40); without a widget
// the old values stay.
void WidgetCollider::fitToWidget() {
  Widget* w = getComponent<Widget>();
  if (!w) return;
  Vec4 r = w->localRect();
  center = {(r.x + r.z) * 0.5f, (r.y + r.w) * 0.5f};
  size = {r.z - r.x, r.w - r.y};
}

bool WidgetCollider::raycast(const Vec3& origin, const Vec3& direction, float maxDistance, Vec3& hitPoint,
                             float& distance) {
  SceneObject* so = sceneObject();
  if (!so) return false;
  if (autoFit) fitToWidget();
  Vec3 n = so->forward();
  float denom = glm::dot(direction, n);
  // A ray parallel to the plane would divide by zero; denom's sign is not tested, so both faces
  // can be hit.
  if (std::fabs(denom) < 1e-12f) return false;
  float t = glm::dot(so->position() - origin, n) / denom;
  if (t < 0) return false;
  Vec3 lp = so->inverseTransformPoint(origin + direction * t);
  if (std::fabs(lp.x - center.x) > size.x * 0.5f || std::fabs(lp.y - center.y) > size.y * 0.5f) return false;
  hitPoint = so->transformPoint(Vec3(lp.x, lp.y, 0));
  distance = glm::length(hitPoint - origin);
  return distance <= maxDistance;
}

int WidgetCollider::panelDepth() const {
  Panel* p = sceneObject() ? sceneObject()->getComponentInParent<Panel>() : nullptr;
  return p ? p->depth() : 0;
}

int WidgetCollider::widgetDepth() const {
  SceneObject* so = sceneObject();
  if (!so) return 0;
  if (Widget* w = so->getComponent<Widget>()) return w->depth();
  // Needed for negative depths: children at -5 and -2 give -2, not the initial 0.
  bool any = false;
  int best = 0;
  for (Widget* w : so->getComponentsInChildren<Widget>()) {
    if (!any || w->depth() > best) best = w->depth();
    any = true;
  }
  return best;
}

}  // namespace engine
