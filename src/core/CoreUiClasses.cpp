/*
 * Registers the window manager, extends the toolkit classes and queues the UI helpers' Lua
 * registrar; the reset restores the default focus hook.
 */
#include "src/core/CoreUiClasses.h"

#include "engine/lua/LuaBind.h"
#include "src/core/UIController.h"
#include "src/core/UIHelper.h"

namespace tessar {

void registerCoreUiClasses() {
  UIController::staticClass();
  UIHelper::ExtendToolkitClasses();
  engine::lua::addRegistrar(&UIHelper::registerLua);
}

void resetCoreUiState() { UIController::callGlobalMethod = UIController::defaultCallGlobalMethod; }

}  // namespace tessar
