/*
 * Passes an object's pointer notifications on to std::function callbacks, which Lua can set as
 * properties. describe registers a setter per callback that wraps the assigned delegate in a
 * lambda, and the handler overrides later call that lambda with the listener's own object as first
 * argument. An unset callback is skipped, so a listener needs only the ones it cares about.
 */
#include "engine/ui/EventListener.h"

#include "engine/ui/Callbacks.h"

namespace engine {

namespace {
// Lua assigns delegates (see UiDelegate); reading a callback back gives nothing.
template <class F, class Make>
void delegateProperty(ClassBuilder<EventListener>& b, const char* name, F EventListener::*member, Make make) {
  b.property(name, FieldKind::Other, [](EventListener*) { return Value(); },
             [member, make](EventListener* l, const Value& v) {
               auto d = delegateOf(v);
               // A value that yields no delegate stores an empty function, which clears the
               // callback: the handlers test it before calling.
               l->*member = d ? make(d) : F();
             });
}
}  // namespace

void EventListener::describe(ClassBuilder<EventListener>& b) {
  // The lambda holds the shared_ptr by value, so the delegate lives as long as the callback or a
  // copy of it does.
  auto obj = [](std::shared_ptr<UiDelegate> d) { return VoidDelegate([d](SceneObject* o) { d->invoke({Value(o)}); }); };
  auto flag = [](std::shared_ptr<UiDelegate> d) {
    return BoolDelegate([d](SceneObject* o, bool s) { d->invoke({Value(o), Value(s)}); });
  };
  delegateProperty(b, "onClick", &EventListener::onClick, obj);
  delegateProperty(b, "onPress", &EventListener::onPress, flag);
  delegateProperty(b, "onHover", &EventListener::onHover, flag);
  delegateProperty(b, "onDragStart", &EventListener::onDragStart, obj);
  delegateProperty(b, "onDragEnd", &EventListener::onDragEnd, obj);
  delegateProperty(b, "onDrag", &EventListener::onDrag, [](std::shared_ptr<UiDelegate> d) {
    return VectorDelegate([d](SceneObject* o, Vec2 delta) { d->invoke({Value(o), Value(delta)}); });
  });
  delegateProperty(b, "onDrop", &EventListener::onDrop, [](std::shared_ptr<UiDelegate> d) {
    return ObjectDelegate([d](SceneObject* o, SceneObject* dragged) { d->invoke({Value(o), Value(dragged)}); });
  });
}

// A null obj gives null, so callers must check the result before they assign callbacks.
EventListener* EventListener::get(SceneObject* obj) { return obj ? obj->getOrAddComponent<EventListener>() : nullptr; }

// Copies keep a callback alive while it replaces itself.
void EventListener::onPointerPress(bool pressed) {
  if (auto f = onPress) f(sceneObject(), pressed);
}
void EventListener::onPointerClick() {
  if (auto f = onClick) f(sceneObject());
}
void EventListener::onPointerDragStart() {
  if (auto f = onDragStart) f(sceneObject());
}
void EventListener::onPointerDrag(Vec2 delta) {
  if (auto f = onDrag) f(sceneObject(), delta);
}
void EventListener::onPointerDragEnd() {
  if (auto f = onDragEnd) f(sceneObject());
}
void EventListener::onPointerDrop(SceneObject* dragged) {
  if (auto f = onDrop) f(sceneObject(), dragged);
}
void EventListener::onPointerHover(bool over) {
  if (auto f = onHover) f(sceneObject(), over);
}

}  // namespace engine
