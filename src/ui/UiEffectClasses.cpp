/*
 * Registers the UI effect classes and the Lua registrar, and resets the state they share.
 */
#include "src/ui/UiEffectClasses.h"

#include "engine/lua/LuaBind.h"
#include "src/ui/ClickEffectManager.h"
#include "src/ui/ResetTweenPos.h"
#include "src/ui/UIEffectManager.h"
#include "src/ui/UISimpleJoystick.h"

namespace tessar {

void registerUiEffectClasses() {
  UIEffectManager::staticClass();
  ResetTweenPos::staticClass();
  UISimpleJoystick::staticClass();
  engine::lua::addRegistrar(&ClickEffectManager::RegisterLua);
}

void resetUiEffectState() {
  ClickEffectManager::DestroyInstance();
  ClickEffectManager::battleRunning = [] { return false; };
  // Only forgets the effects; unlike UIEffectManager::Clear, it destroys none of them.
  UIEffectManager::effects.clear();
  UISimpleJoystick::instance.reset();
}

}  // namespace tessar
