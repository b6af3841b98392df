// The Lua surface of the engine core's own classes: what every script needs of scene objects and
// components. Subsystems bind their classes themselves.
#include <lua.hpp>

#include <stdexcept>

#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"
#include "engine/lua/LuaBind.h"

namespace engine::lua {
namespace {
SceneObject* find(const std::string& path) { return SceneObject::find(path); }
// Offers scripts the form without a parent; a script attaches the object afterwards through its
// `parent` property.
SceneObject* create(const std::string& name) { return SceneObject::create(name); }
// Without a delay the object goes at the end of the frame.
void destroyObject(Object* o, std::optional<float> delay) { destroy(o, delay.value_or(0.f)); }

// Takes the object and a class name. An unknown class pushes null just as an absent component
// does, so a script can't tell the two apart.
int getComponent(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 1);
  auto* go = checkObject<SceneObject>(L, 1);
  const ClassDesc* cls = ClassRegistry::find(checkString(L, 2));
  pushObject(L, cls ? go->getComponent(*cls) : nullptr);
  return 1;
}
int addComponent(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 1);
  auto* go = checkObject<SceneObject>(L, 1);
  std::string name = checkString(L, 2);
  Component* c = nullptr;
  // Adding a component runs engine code that may throw, and a C++ exception must not unwind
  // through Lua's own frames. `c` is declared outside to carry the result out; the 0 says that the
  // lambda pushes nothing.
  protect(L, [&] {
    c = go->addComponentByName(name);
    return 0;
  });
  pushObject(L, c);
  return 1;
}

void describeObject(ClassBuilder<Object>& b) {
  // A value that is not a string is stored as its text instead of being refused.
  b.property("name", FieldKind::String, [](Object* o) { return o->name(); },
             [](Object* o, const Value& v) { o->setName(v.isString() ? v.asString() : v.toText()); });
  b.lua("Destroy", fn<&destroyObject>, true);
}

void describeSceneObject(ClassBuilder<SceneObject>& b) {
  using S = SceneObject;
  // The empty setter only fills its place, as the property is read-only; scripts change this state
  // through SetActive.
  b.property("activeSelf", FieldKind::Bool, [](S* s) { return s->activeSelf(); }, [](S*, const Value&) {},
             kLua | kReadOnly);
  b.property("activeInHierarchy", FieldKind::Bool, [](S* s) { return s->activeInHierarchy(); },
             [](S*, const Value&) {}, kLua | kReadOnly);
  b.property("layer", FieldKind::Int, [](S* s) { return s->layer(); },
             [](S* s, const Value& v) {
               // Checked at full width before narrowing: 4294967296 cast straight to int would
               // come out as layer 0.
               int64_t layer = v.asInt();
               if (layer < 0 || layer > 31) throw std::invalid_argument("a layer from 0 to 31 expected");
               s->setLayer(int(layer));
             });
  b.property("tag", FieldKind::String, [](S* s) { return s->tag(); }, [](S* s, const Value& v) { s->setTag(v.asString()); });
  // Passes no second argument, so setParent's default decides how the placement is treated.
  b.property("parent", FieldKind::ObjectRef, [](S* s) { return static_cast<Object*>(s->parent()); },
             [](S* s, const Value& v) { s->setParent(v.asObjectOf<SceneObject>()); });
  b.property("childCount", FieldKind::Int, [](S* s) { return s->childCount(); }, [](S*, const Value&) {},
             kLua | kReadOnly);
  b.property("localPosition", FieldKind::Vec3, [](S* s) { return s->localPosition(); },
             [](S* s, const Value& v) { s->setLocalPosition(v.asVec3()); });
  b.property("position", FieldKind::Vec3, [](S* s) { return s->position(); },
             [](S* s, const Value& v) { s->setPosition(v.asVec3()); });
  b.property("localScale", FieldKind::Vec3, [](S* s) { return s->localScale(); },
             [](S* s, const Value& v) { s->setLocalScale(v.asVec3()); });
  b.property("rotation", FieldKind::Quat, [](S* s) { return s->rotation(); },
             [](S* s, const Value& v) { s->setRotation(v.asQuat()); });
  b.lua("SetActive", method<&S::setActive>);
  b.lua("GetChild", method<&S::child>);
  b.lua("FindChild", method<&S::findChild>);
  // These two are written against the Lua stack by hand, because the class is named by a string at
  // run time and has to be looked up first.
  b.lua("GetComponent", getComponent);
  b.lua("AddComponent", addComponent);
  b.lua("Find", fn<&find>, true);
  b.lua("New", fn<&create>, true);
}

void describeComponent(ClassBuilder<Component>& b) {
  using C = Component;
  // Read-only: a script can reach a component's object but not move the component to another.
  b.property("sceneObject", FieldKind::ObjectRef, [](C* c) { return static_cast<Object*>(c->sceneObject()); },
             [](C*, const Value&) {}, kLua | kReadOnly);
  b.property("enabled", FieldKind::Bool, [](C* c) { return c->enabled(); },
             [](C* c, const Value& v) { c->setEnabled(v.asBool()); });
}

// Collects the script members of T in a description of their own, under T's class name, for
// extendClass to add to the real one. It is never deleted, so the returned reference stays valid
// for the rest of the run.
template <class T>
const ClassDesc& extra(void (*describe)(ClassBuilder<T>&)) {
  auto* d = new ClassDesc;
  d->name = T::staticClass().name;
  ClassBuilder<T> b(*d);
  describe(b);
  return *d;
}
}  // namespace

// Call it for each Lua state. The static initialiser extends the shared class descriptions on the
// first call only; a second state would otherwise add the same members again. The registration
// below is done per state and comes after the extension, so that the added members are already
// there.
void registerCoreClasses(lua_State* L) {
  // The engine core's descriptions know nothing of Lua; the members are added as extensions.
  static bool once = [] {
    extendClass(Object::staticClass(), extra<Object>(describeObject));
    extendClass(SceneObject::staticClass(), extra<SceneObject>(describeSceneObject));
    extendClass(Component::staticClass(), extra<Component>(describeComponent));
    return true;
  }();
  (void)once;
  registerClass<SceneObject>(L);
  registerClass<Component>(L);
}

}  // namespace engine::lua
