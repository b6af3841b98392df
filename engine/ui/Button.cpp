/*
 * Turns pointer events into colour changes on a target widget and into calls of the click list.
 * Each pointer handler first asks isEnabled, so a disabled button keeps its disabled colour and
 * ignores clicks. Colour changes go through setState, which starts a tween and does nothing when
 * the target has no widget.
 */
#include "engine/ui/Button.h"

#include "engine/ui/FiringSender.h"
#include "engine/ui/Tweens.h"
#include "engine/ui/Widget.h"
#include "engine/ui/WidgetCollider.h"

namespace engine {

void Button::describe(ClassBuilder<Button>& b) {
  b.ref("tweenTarget", &Button::tweenTarget);
  b.field("defaultColor", &Button::defaultColor);
  b.field("hover", &Button::hover);
  b.field("pressed", &Button::pressed);
  b.field("disabledColor", &Button::disabledColor);
  b.field("duration", &Button::duration);
  b.property("isEnabled", FieldKind::Bool, [](Button* btn) { return btn->isEnabled(); },
             [](Button* btn, const Value& v) { btn->setIsEnabled(v.asBool()); }, kLua);
}

Button* Button::current() { return FiringSender<Button>::current(); }

bool Button::isEnabled() const {
  if (!enabled()) return false;
  auto* c = getComponent<WidgetCollider>();
  return !c || c->enabled();
}

void Button::setIsEnabled(bool on) {
  // With a collider present only the collider is switched; the component's own flag keeps its
  // value, and isEnabled needs both to be on.
  if (auto* c = getComponent<WidgetCollider>()) c->setEnabled(on);
  else setEnabled(on);
  setState(on ? defaultColor : disabledColor);
}

void Button::start() {
  if (!tweenTarget) tweenTarget = sceneObject();
  // The widget's colour at start replaces any defaultColor set earlier.
  if (auto* w = tweenTarget ? tweenTarget->getComponent<Widget>() : nullptr) defaultColor = w->color();
}

void Button::setState(const Color& c) {
  SceneObject* t = tweenTarget ? tweenTarget.get() : sceneObject();
  if (!t || !t->getComponent<Widget>()) return;
  ColorTween::begin(t, duration, c);
}

void Button::onPointerPress(bool down) {
  if (isEnabled()) setState(down ? pressed : defaultColor);
}
void Button::onPointerHover(bool over) {
  if (isEnabled()) setState(over ? hover : defaultColor);
}

void Button::onPointerClick() {
  if (!isEnabled()) return;
  // The scope spans the whole fire call, so callbacks can ask current() which button was clicked.
  FiringSender<Button>::Scope firing(this);
  onClick.fire("Button click");
}

}  // namespace engine
