/*
 * Reacts to a trigger contact by the other object's name, then either switches its own object off
 * or forwards its serialized strings to Lua.
 */
#include "src/core/TriggerCallLuaMethod.h"

#include "engine/physics/Collider.h"
#include "src/core/Util.h"

namespace tessar {

void TriggerCallLuaMethod::describe(engine::ClassBuilder<TriggerCallLuaMethod>& b) {
  b.field("module", &TriggerCallLuaMethod::module, engine::kSerialized);
  b.field("func", &TriggerCallLuaMethod::func, engine::kSerialized);
  b.field("param", &TriggerCallLuaMethod::param, engine::kSerialized);
  b.hiddenFromLua();
}

void TriggerCallLuaMethod::onTriggerEnter(engine::Collider* other) {
  engine::SceneObject* o = other ? other->sceneObject() : nullptr;
  if (!o || o->name() != "player") return;
  // Tested before the Lua call, so for this value module and param are ignored.
  if (func == "hideSelf") {
    sceneObject()->setActive(false);
    return;
  }
  Util::CallMethod(module, func, {engine::Value(param)});
}

}  // namespace tessar
