/*
 * Forwards the component's creation, start and destruction to the Lua module named in m_luaModule,
 * and lets scripts fetch its listed parts by index or by key.
 */
#include "src/core/UILuaBehaviour.h"

#include "engine/lua/LuaBind.h"
#include "src/core/Util.h"

namespace tessar {

void UILuaBehaviour::describe(engine::ClassBuilder<UILuaBehaviour>& b) {
  using namespace engine::lua;
  using C = UILuaBehaviour;
  b.field("m_luaModule", &C::m_luaModule);
  b.field("m_arrTransform", &C::m_arrTransform);
  b.field("m_arrPair", &C::m_arrPair);
  b.lua("GetTransform", overloads<static_cast<engine::SceneObject* (C::*)(int)>(&C::GetTransform),
                                  static_cast<engine::SceneObject* (C::*)(const std::string&)>(&C::GetTransform)>);
}

engine::SceneObject* UILuaBehaviour::GetTransform(int index) { return transformAt(m_arrTransform, index, "UILuaBehaviour"); }

engine::SceneObject* UILuaBehaviour::GetTransform(const std::string& key) {
  return transformByKey(m_dicTransform, key, "UILuaBehaviour");
}

void UILuaBehaviour::awake() {
  // Filled before the module's Awake runs, so that Awake can already look up parts by key.
  m_dicTransform = buildTransformMap(m_arrPair, "UILuaBehaviour");
  Util::CallMethod(m_luaModule, "Awake", {engine::Value(static_cast<engine::Object*>(sceneObject()))});
}

void UILuaBehaviour::start() { Util::CallMethod(m_luaModule, "Start", {}); }

void UILuaBehaviour::onDestroy() {
  // The cleanup sits in a destructor so that it runs after the Lua call has ended, even when that
  // call throws.
  struct ClearAtExit {
    ~ClearAtExit() { Util::ClearMemory(); }
  } clear;
  Util::CallMethod(m_luaModule, "OnDestroy", {});
}

}  // namespace tessar
