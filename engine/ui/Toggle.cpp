/*
 * Keeps a process-wide list of toggles, through which one being turned on finds and turns off the
 * others of its group. Clicks pass through onPointerClick() to setValue(), which updates the
 * group, the value, the sprite's alpha and then the change list, in that order.
 */
#include "engine/ui/Toggle.h"

#include <algorithm>

#include "engine/ui/FiringSender.h"
#include "engine/ui/Widget.h"

namespace engine {
namespace {
std::vector<Handle<Toggle>>& all() {
  static std::vector<Handle<Toggle>> v;
  return v;
}
}  // namespace

void Toggle::describe(ClassBuilder<Toggle>& b) {
  b.field("group", &Toggle::group);
  b.ref("activeSprite", &Toggle::activeSprite);
  b.field("startsActive", &Toggle::startsActive);
  b.field("optionCanBeNone", &Toggle::optionCanBeNone);
  b.property("value", FieldKind::Bool, [](Toggle* t) { return t->value(); },
             [](Toggle* t, const Value& v) { t->setValue(v.asBool()); }, kLua);
}

Toggle* Toggle::current() { return FiringSender<Toggle>::current(); }

void Toggle::awake() { value_ = startsActive; }

void Toggle::onEnable() {
  auto& v = all();
  // Entries stay while a toggle is disabled, so enabling it again must not add a second one.
  if (std::find(v.begin(), v.end(), Handle<Toggle>(this)) == v.end()) v.push_back(this);
  // Shows the state set in awake() without firing onChange.
  if (auto* w = activeSprite ? activeSprite->getComponent<Widget>() : nullptr) w->setAlpha(value_ ? 1.f : 0.f);
}

void Toggle::onDestroy() {
  auto& v = all();
  v.erase(std::remove(v.begin(), v.end(), Handle<Toggle>(this)), v.end());
}

void Toggle::setValue(bool on) {
  if (on == value_) return;
  if (group != 0 && on) {
    // Iterates over a copy, because the change lists run by setValue(false) may create or destroy
    // toggles and so alter the list.
    auto others = all();
    for (auto& h : others)
      if (h && h.get() != this && h->group == group && h->value()) h->setValue(false);
  }
  // Set after the others are off, so their callbacks still read this toggle as off.
  value_ = on;
  if (auto* w = activeSprite ? activeSprite->getComponent<Widget>() : nullptr) w->setAlpha(on ? 1.f : 0.f);
  FiringSender<Toggle>::Scope firing(this);
  onChange.fire("Toggle change");
}

void Toggle::onPointerClick() {
  // A click can't clear the group's active toggle unless none is allowed; setValue(false) still
  // can.
  if (group != 0 && value_ && !optionCanBeNone) return;
  setValue(!value_);
}

}  // namespace engine
