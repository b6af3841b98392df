/*
 * Runs a component whose behaviour is a set of Lua functions held in its fields. awake has Lua
 * build an object for the file name, and the setters can fill those fields during that call; the
 * engine's later calls then go to the stored functions. onDestroy gives up the Lua references
 * again.
 */
#include "src/core/UILuaController.h"

#include <stdexcept>

#include "engine/lua/LuaBind.h"
#include "src/core/Util.h"

namespace tessar {

void UILuaController::describe(engine::ClassBuilder<UILuaController>& b) {
  using namespace engine::lua;
  using C = UILuaController;
  b.field("m_LuaFileName", &C::m_LuaFileName);
  b.field("m_ArrTransform", &C::m_ArrTransform);
  b.field("m_arrPair", &C::m_arrPair);
  // A property with two converters, since the table reference has to be turned into a Value and
  // back.
  b.property(
      "m_luaObj", engine::FieldKind::Other, [](C* c) { return toValue(Ref(c->m_luaObj)); },
      [](C* c, const engine::Value& v) { c->m_luaObj = tableOf(v); });
  b.lua("SetAwakeFunc", method<&C::SetAwakeFunc>);
  b.lua("SetStartFunc", method<&C::SetStartFunc>);
  b.lua("SetDestroyFunc", method<&C::SetDestroyFunc>);
  b.lua("SetFixedUpdateFunc", method<&C::SetFixedUpdateFunc>);
  b.lua("SetTransmitTableFunc", method<&C::SetTransmitTableFunc>);
  b.lua("TransmitObjs", method<&C::TransmitObjs>);
  b.lua("GetTransform", overloads<static_cast<engine::SceneObject* (C::*)(int)>(&C::GetTransform),
                                  static_cast<engine::SceneObject* (C::*)(const std::string&)>(&C::GetTransform)>);
  b.lua("SetObject", method<&C::SetObject>);
  b.lua("GetObject", method<&C::GetObject>);
}

void UILuaController::TransmitObjs(const engine::ValueArray& args) {
  if (!m_TransmitTableFunc) throw std::logic_error("UILuaController.TransmitObjs: no transmit function is set");
  m_TransmitTableFunc.callVoid(args);
}

engine::SceneObject* UILuaController::GetTransform(int index) { return transformAt(m_ArrTransform, index, "UILuaController"); }

engine::SceneObject* UILuaController::GetTransform(const std::string& key) {
  return transformByKey(m_TransformDict, key, "UILuaController");
}

engine::Value UILuaController::GetObject(const std::string& k) const {
  auto it = m_ObjDict.find(k);
  // An unknown key gives an empty Value and adds no entry to the map.
  return it == m_ObjDict.end() ? engine::Value() : it->second;
}

void UILuaController::awake() {
  // A duplicate key is a data error found before any Lua call.
  TransformMap map = buildTransformMap(m_arrPair, "UILuaController");
  // Without a file name nothing is generated, but functions that were set in another way are still
  // called.
  if (!m_LuaFileName.empty()) {
    engine::ValueArray r = generateLuaObj(m_LuaFileName, this, "UILuaController");
    if (!r.empty()) m_luaObj = engine::lua::tableOf(r[0]);
  }
  // Stored only after generation, so code run by GenerateObj can't yet rely on lookup by key; the
  // awake function can.
  m_TransformDict = std::move(map);
  callIfSet(m_AwakeFunc, {engine::Value(static_cast<engine::Object*>(sceneObject()))});
}

void UILuaController::start() { callIfSet(m_StartFunc); }

void UILuaController::fixedUpdate() { callIfSet(m_FixedUpdateFunc); }

void UILuaController::onDestroy() {
  // Parked values go first: GetObject finds nothing more by the time the destroy function runs.
  m_ObjDict.clear();
  // The destroy function still sees the Lua object; afterwards every held reference goes, the
  // transmit function too, even when the destroy function fails.
  struct ReleaseAtExit {
    UILuaController* c;
    ~ReleaseAtExit() {
      c->m_AwakeFunc.reset();
      c->m_StartFunc.reset();
      c->m_OnDestroyFunc.reset();
      c->m_FixedUpdateFunc.reset();
      c->m_TransmitTableFunc.reset();
      c->m_luaObj.reset();
      Util::ClearMemory();
    }
  } release{this};
  // This local copy keeps the function referenced even if the script replaces it during the call.
  // Being declared after release, it is destroyed before it, so no reference is left here when
  // memory is cleared.
  engine::lua::Function destroyFn = m_OnDestroyFunc;
  callIfSet(destroyFn);
}

}  // namespace tessar
