/*
 * Connects the tween base to concrete properties of the scene object, its widget or its panel.
 * onUpdate() blends from and to by the shaped factor and writes the result through setValue(),
 * while value() reads the same property back. The begin() helpers get or add the component, take
 * the present value as the start and hand over to restartAt(), so a running tween is redirected
 * from where it stands. Without a scene object the setters do nothing and the getters return a
 * default.
 */
#include "engine/ui/Tweens.h"

#include "engine/ui/Layout.h"
#include "engine/ui/Panel.h"
#include "engine/ui/Widget.h"

namespace engine {

// Shared by the begin() helpers: restart from the start and play forward.
#define ENGINE_TWEEN_BEGIN(T, V)                                                  \
  T* T::begin(SceneObject* obj, float duration, const V& target) {                \
    if (!obj) return nullptr;                                                     \
    T* t = obj->getOrAddComponent<T>();                                           \
    t->from = t->value();                                                         \
    t->to = target;                                                               \
    t->restartAt(duration);                                                       \
    return t;                                                                     \
  }

void PositionTween::describe(ClassBuilder<PositionTween>& b) {
  b.field("from", &PositionTween::from);
  b.field("to", &PositionTween::to);
  b.field("worldSpace", &PositionTween::worldSpace);
}
// worldSpace chooses the space for reading here and for writing in setValue(); from and to must be
// given in that same space.
Vec3 PositionTween::value() const {
  SceneObject* so = sceneObject();
  return so ? (worldSpace ? so->position() : so->localPosition()) : Vec3(0);
}
void PositionTween::setValue(const Vec3& v) {
  if (SceneObject* so = sceneObject()) worldSpace ? so->setPosition(v) : so->setLocalPosition(v);
}
// The factor may leave 0..1 when the curve overshoots; the position then goes past its ends.
void PositionTween::onUpdate(float v, bool) { setValue(from + (to - from) * v); }
PositionTween* PositionTween::begin(SceneObject* obj, float duration, const Vec3& pos, bool world) {
  if (!obj) return nullptr;
  PositionTween* t = obj->getOrAddComponent<PositionTween>();
  // Must be set before value() is read, or the start would be taken in the space of an earlier
  // run. This extra step is why the shared macro isn't used.
  t->worldSpace = world;
  t->from = t->value();
  t->to = pos;
  t->restartAt(duration);
  return t;
}

void ScaleTween::describe(ClassBuilder<ScaleTween>& b) {
  b.field("from", &ScaleTween::from);
  b.field("to", &ScaleTween::to);
  b.field("updateTable", &ScaleTween::updateTable);
}
Vec3 ScaleTween::value() const { return sceneObject() ? sceneObject()->localScale() : Vec3(1); }
void ScaleTween::setValue(const Vec3& v) {
  if (SceneObject* so = sceneObject()) so->setLocalScale(v);
}
void ScaleTween::onUpdate(float v, bool) {
  // At v = 0.25, a scale from 1 to 2 gives 0.75 + 0.5 = 1.25.
  setValue(from * (1 - v) + to * v);
  // Done after the new scale is set, so the table lays out with the current size. It runs on each
  // sample, not just at the end.
  if (updateTable && sceneObject())
    if (Table* t = sceneObject()->getComponentInParent<Table>()) t->reposition();
}
// The macro reads from before calling restartAt(), which for a duration of 0 or less writes the
// end value immediately.
ENGINE_TWEEN_BEGIN(ScaleTween, Vec3)

void AlphaTween::describe(ClassBuilder<AlphaTween>& b) {
  b.field("from", &AlphaTween::from);
  b.field("to", &AlphaTween::to);
}
float AlphaTween::value() const {
  SceneObject* so = sceneObject();
  if (!so) return 1;
  // A widget takes precedence over a panel on the same object; with neither, the alpha reads as 1.
  if (auto* w = so->getComponent<Widget>()) return w->alpha();
  if (auto* p = so->getComponent<Panel>()) return p->alpha();
  return 1;
}
void AlphaTween::setValue(float a) {
  SceneObject* so = sceneObject();
  if (!so) return;
  // Same order as in value(), so the alpha written is the one that was read as the start.
  if (auto* w = so->getComponent<Widget>()) w->setAlpha(a);
  else if (auto* p = so->getComponent<Panel>()) p->setAlpha(a);
}
void AlphaTween::onUpdate(float v, bool) { setValue(from + (to - from) * v); }
AlphaTween* AlphaTween::begin(SceneObject* obj, float duration, float alpha) {
  if (!obj) return nullptr;
  AlphaTween* t = obj->getOrAddComponent<AlphaTween>();
  // Read before restartAt(), so a fade interrupted at 0.4 continues from 0.4.
  t->from = t->value();
  t->to = alpha;
  t->restartAt(duration);
  return t;
}

void RotationTween::describe(ClassBuilder<RotationTween>& b) {
  b.field("from", &RotationTween::from);
  b.field("to", &RotationTween::to);
}
Vec3 RotationTween::value() const { return sceneObject() ? sceneObject()->localEulerAngles() : Vec3(0); }
void RotationTween::setValue(const Vec3& e) {
  if (SceneObject* so = sceneObject()) so->setLocalRotation(eulerToQuat(e));
}
// Each Euler angle is blended on its own, not along the shortest arc: 350 to 10 passes through
// 180, while 350 to 370 turns by 20 degrees.
void RotationTween::onUpdate(float v, bool) { setValue(from + (to - from) * v); }
ENGINE_TWEEN_BEGIN(RotationTween, Vec3)

void ColorTween::describe(ClassBuilder<ColorTween>& b) {
  b.field("from", &ColorTween::from);
  b.field("to", &ColorTween::to);
}
Color ColorTween::value() const {
  // The tint belongs to a widget on the object itself; without one, value() gives a default colour
  // and setValue() has no effect.
  auto* w = sceneObject() ? sceneObject()->getComponent<Widget>() : nullptr;
  return w ? w->color() : Color{};
}
void ColorTween::setValue(const Color& c) {
  if (auto* w = sceneObject() ? sceneObject()->getComponent<Widget>() : nullptr) w->setColor(c);
}
void ColorTween::onUpdate(float v, bool) {
  // All four channels are blended, so alpha moves too. A target that should only change the tint
  // must carry the current alpha.
  setValue({from.r + (to.r - from.r) * v, from.g + (to.g - from.g) * v, from.b + (to.b - from.b) * v,
            from.a + (to.a - from.a) * v});
}
ENGINE_TWEEN_BEGIN(ColorTween, Color)

}  // namespace engine
