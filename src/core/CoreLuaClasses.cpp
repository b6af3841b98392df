/*
 * Registers the Lua host's classes, extends the engine's own classes and queues the core Lua
 * registrar with the binding.
 */
#include "src/core/CoreLuaClasses.h"

#include "engine/lua/LuaBind.h"
#include "src/core/LuaData.h"
#include "src/core/LuaManager.h"
#include "src/core/SingleLuaCtrller.h"
#include "src/core/TriggerCallLuaMethod.h"
#include "src/core/UILuaBehaviour.h"
#include "src/core/UILuaController.h"
#include "src/core/UILuaTransform.h"

namespace tessar {

void registerCoreLuaClasses() {
  LuaManager::staticClass();
  SingleLuaCtrller::staticClass();
  TriggerCallLuaMethod::staticClass();
  UILuaBehaviour::staticClass();
  UILuaController::staticClass();
  UILuaTransform::staticClass();
  LuaManager::ExtendEngineClasses();
  engine::lua::addRegistrar(&LuaManager::RegisterCoreLua);
}

void resetCoreLuaState() {
  // Assigning an empty value drops all hooks at once, so they must be set again before further
  // use.
  LuaManager::httpHooks() = {};
  LuaData::DestroyInstance();
}

}  // namespace tessar
