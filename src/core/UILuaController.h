#pragma once
// A window or panel whose behaviour Lua builds: Lua's LuaObjGenerate.GenerateObj gets the file
// name and this component, gives back the Lua object (m_luaObj) and hands the component its
// functions through the setters. Lua may park values on it (SetObject/GetObject).
#include <map>
#include <string>

#include "engine/core/Component.h"
#include "engine/lua/LuaRef.h"
#include "src/core/LuaPair.h"

namespace tessar {

class UILuaController : public engine::Component {
  ENGINE_CLASS(UILuaController, engine::Component)

 public:
  using Pair = LuaPair;
  static void describe(engine::ClassBuilder<UILuaController>& b);

  std::string m_LuaFileName;
  TransformList m_ArrTransform;
  std::vector<Pair> m_arrPair;
  engine::lua::Table m_luaObj;
  engine::lua::Function m_AwakeFunc, m_StartFunc, m_OnDestroyFunc, m_TransmitTableFunc, m_FixedUpdateFunc;
  std::map<std::string, engine::Value> m_ObjDict;
  TransformMap m_TransformDict;

  void SetAwakeFunc(engine::lua::Function f) { m_AwakeFunc = std::move(f); }
  void SetStartFunc(engine::lua::Function f) { m_StartFunc = std::move(f); }
  void SetDestroyFunc(engine::lua::Function f) { m_OnDestroyFunc = std::move(f); }
  void SetFixedUpdateFunc(engine::lua::Function f) { m_FixedUpdateFunc = std::move(f); }
  void SetTransmitTableFunc(engine::lua::Function f) { m_TransmitTableFunc = std::move(f); }
  // Calls the transmit function with `args` as its arguments; throws without one.
  void TransmitObjs(const engine::ValueArray& args);
  engine::SceneObject* GetTransform(int index);
  engine::SceneObject* GetTransform(const std::string& key);
  void SetObject(const std::string& k, const engine::Value& v) { m_ObjDict[k] = v; }
  engine::Value GetObject(const std::string& k) const;

  void awake() override;
  void start() override;
  void fixedUpdate() override;
  void onDestroy() override;
};

}  // namespace tessar
