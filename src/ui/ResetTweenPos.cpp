/*
 * Sets a position tween's end points from the object's current local position, at start() and
 * again whenever resetPos is called.
 */
#include "src/ui/ResetTweenPos.h"

namespace tessar {

void ResetTweenPos::describe(engine::ClassBuilder<ResetTweenPos>& b) {
  b.ref("_tp", &ResetTweenPos::_tp);
  b.field("_offsetX", &ResetTweenPos::_offsetX);
  b.field("_offsetY", &ResetTweenPos::_offsetY);
  b.method("resetPos", &ResetTweenPos::resetPos);
}

void ResetTweenPos::awake() {
  // A tween assigned beforehand is kept.
  if (!_tp) _tp = getComponent<engine::PositionTween>();
}

void ResetTweenPos::resetPos() {
  engine::PositionTween* tp = _tp.get();
  if (!tp || !sceneObject()) return;
  engine::Vec3 p = sceneObject()->localPosition();
  tp->from = engine::Vec3(p.x, p.y, 0);
  tp->to = engine::Vec3(p.x + _offsetX, p.y + _offsetY, 0);
}

}  // namespace tessar
