#pragma once
// A scene object whose behaviour Lua builds: on creation Lua's LuaObjGenerate.GenerateObj gets
// the file name and this component and hands back its functions through the setters. Rooms and
// door managers derive from it and set m_LuaFileName before calling the base creation step.
#include <string>

#include "engine/core/Component.h"
#include "engine/lua/LuaRef.h"

namespace tessar {

class SingleLuaCtrller : public engine::Component {
  ENGINE_CLASS(SingleLuaCtrller, engine::Component)

 public:
  static void describe(engine::ClassBuilder<SingleLuaCtrller>& b);

  std::string m_LuaFileName;
  engine::lua::Function m_AwakeFunc, m_StartFunc, m_OnDestroyFunc, m_FixedUpdateFunc;

  // A setter that replaces a function releases the old one.
  virtual void SetAwakeFunc(engine::lua::Function func) { m_AwakeFunc = std::move(func); }
  virtual void SetStartFunc(engine::lua::Function func) { m_StartFunc = std::move(func); }
  virtual void SetDestroyFunc(engine::lua::Function func) { m_OnDestroyFunc = std::move(func); }
  virtual void SetFixedUpdateFunc(engine::lua::Function func) { m_FixedUpdateFunc = std::move(func); }

  void awake() override;
  void start() override;
  void fixedUpdate() override;
  void onDestroy() override;

 protected:
  void releaseFunctions();
};

}  // namespace tessar
