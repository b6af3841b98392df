/*
 * Keeps a value between 0 and 1, shows it through a foreground widget and an optional thumb, and
 * tells listeners when it changes. Code, the described property and the slider's pointer events
 * all go through setValue, which clamps, snaps to a step, updates the visuals and then fires the
 * change list. The slider adds only the way back from a screen point to a value, measured along
 * its own widget.
 */
#include "engine/ui/ProgressBar.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/EventCamera.h"
#include "engine/ui/FiringSender.h"
#include "engine/ui/Sprite.h"

namespace engine {

void ProgressBar::describe(ClassBuilder<ProgressBar>& b) {
  b.ref("foregroundWidget", &ProgressBar::foreground);
  b.ref("thumb", &ProgressBar::thumb);
  b.field("fillDirection", &ProgressBar::fillDirection);
  b.field("numberOfSteps", &ProgressBar::numberOfSteps);
  b.property("value", FieldKind::Float, [](ProgressBar* p) { return p->value(); },
             [](ProgressBar* p, const Value& v) { p->setValue(float(v.asNumber())); }, kDefault);
}

ProgressBar* ProgressBar::current() { return FiringSender<ProgressBar>::current(); }

void ProgressBar::setValue(float v) {
  v = std::clamp(v, 0.f, 1.f);
  // Both ends count as steps, so 5 steps lie 0.25 apart: 0.6 * 4 = 2.4 rounds to 2 and gives 0.5.
  // A single step would divide by zero.
  if (numberOfSteps > 1) v = std::round(v * float(numberOfSteps - 1)) / float(numberOfSteps - 1);
  // Tested after snapping, so a drag that stays within one step fires nothing.
  if (v == value_) return;
  value_ = v;
  applyForeground();
  // While this scope lives, current() names this bar for the callbacks.
  FiringSender<ProgressBar>::Scope firing(this);
  onChange.fire("Progress change");
}

void ProgressBar::applyForeground() {
  SceneObject* fg = foreground.get();
  if (!fg) return;
  bool horizontal = fillDirection == FillDirection::LeftToRight || fillDirection == FillDirection::RightToLeft;
  if (auto* s = fg->getComponent<Sprite>(); s && s->type == SpriteType::Filled) {
    s->setFillAmount(value_);
  } else if (auto* w = fg->getComponent<Widget>()) {
    // Taken once, before the first resize; read later, it would be the already shortened size and
    // the bar would keep shrinking.
    if (fullSize_ < 0) fullSize_ = horizontal ? w->width() : w->height();
    // Never below 2 units, even at value 0. A full size of 200 at value 0.25 gives 50.
    float size = std::max(2.f, fullSize_ * value_);
    horizontal ? w->setWidth(size) : w->setHeight(size);
  }
  if (SceneObject* t = thumb.get()) {
    if (auto* w = getComponent<Widget>()) {
      Vec4 r = w->localRect();
      // f runs from the left or bottom edge, so the two reversed directions mirror it: RightToLeft
      // at 0.25 puts the thumb at 0.75 of the width.
      float f = (fillDirection == FillDirection::RightToLeft || fillDirection == FillDirection::TopToBottom) ? 1 - value_ : value_;
      Vec3 p = t->localPosition();
      if (horizontal) p.x = r.x + (r.z - r.x) * f;
      else p.y = r.y + (r.w - r.y) * f;
      t->setLocalPosition(p);
    }
  }
}

float Slider::valueAtScreen(const Vec2& screen) const {
  auto* w = getComponent<Widget>();
  EventCamera* cam = EventCamera::current();
  // Falling back to the present value makes the following setValue leave a clamped, snapped value
  // as it is.
  if (!w || !cam || !sceneObject()) return value_;
  Vec3 world = cam->screenToWorldPoint(Vec3(screen, 0));
  Vec3 local = sceneObject()->inverseTransformPoint(world);
  Vec4 r = w->localRect();
  bool horizontal = fillDirection == FillDirection::LeftToRight || fillDirection == FillDirection::RightToLeft;
  // The lower bound on the length avoids a division by zero for a widget of no size.
  float f = horizontal ? (local.x - r.x) / std::max(1e-6f, r.z - r.x) : (local.y - r.y) / std::max(1e-6f, r.w - r.y);
  if (fillDirection == FillDirection::RightToLeft || fillDirection == FillDirection::TopToBottom) f = 1 - f;
  // The pointer may leave the widget during a drag; the value then stays at the nearer end.
  return std::clamp(f, 0.f, 1.f);
}

void Slider::onPointerPress(bool down) {
  if (down) setValue(valueAtScreen(EventCamera::lastEventPosition()));
}
void Slider::onPointerDrag(Vec2) { setValue(valueAtScreen(EventCamera::lastEventPosition())); }

}  // namespace engine
