#pragma once
namespace tessar {
// Makes the UI effect classes known by name and adds ClickEffectManager's Lua functions to the
// binding's registrars.
void registerUiEffectClasses();
// Puts the process-wide state back as at start: the tap-effect manager, the battle probe and the
// effect list.
void resetUiEffectState();
}  // namespace tessar
