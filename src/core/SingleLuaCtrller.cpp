/*
 * Relays the component's awake, start, fixed-update and destroy events to Lua functions kept in
 * its fields. The order inside awake() matters: the Lua object is generated first, so functions it
 * registers through the setters are in place before the awake function is called.
 */
#include "src/core/SingleLuaCtrller.h"

#include "engine/lua/LuaBind.h"
#include "src/core/LuaPair.h"

namespace tessar {

void SingleLuaCtrller::describe(engine::ClassBuilder<SingleLuaCtrller>& b) {
  using namespace engine::lua;
  b.field("m_LuaFileName", &SingleLuaCtrller::m_LuaFileName);
  b.lua("SetAwakeFunc", method<&SingleLuaCtrller::SetAwakeFunc>);
  b.lua("SetStartFunc", method<&SingleLuaCtrller::SetStartFunc>);
  b.lua("SetDestroyFunc", method<&SingleLuaCtrller::SetDestroyFunc>);
  b.lua("SetFixedUpdateFunc", method<&SingleLuaCtrller::SetFixedUpdateFunc>);
}

void SingleLuaCtrller::awake() {
  // An empty file name skips generation; an awake function set by other means is still called.
  if (!m_LuaFileName.empty()) generateLuaObj(m_LuaFileName, this, "SingleLuaCtrller");
  callIfSet(m_AwakeFunc, {engine::Value(static_cast<engine::Object*>(sceneObject()))});
}

void SingleLuaCtrller::start() { callIfSet(m_StartFunc); }

void SingleLuaCtrller::fixedUpdate() { callIfSet(m_FixedUpdateFunc); }

void SingleLuaCtrller::releaseFunctions() {
  m_AwakeFunc.reset();
  m_StartFunc.reset();
  m_FixedUpdateFunc.reset();
  m_OnDestroyFunc.reset();
}

void SingleLuaCtrller::onDestroy() {
  struct ReleaseAtExit {
    SingleLuaCtrller* c;
    ~ReleaseAtExit() { c->releaseFunctions(); }  // also when the destroy function fails
  } release{this};
  // Calling a local copy means SetDestroyFunc, if used during the call, changes the member and not
  // the running function.
  engine::lua::Function destroyFn = m_OnDestroyFunc;
  callIfSet(destroyFn);
}

}  // namespace tessar
