#pragma once
namespace tessar {
// Makes the window manager known by name and adds the UI helpers' Lua members (UIHelper,
// EventListener.Get, UIController.getInstance) to the binding's registrars.
void registerCoreUiClasses();
// Puts the process-wide state back as at start: the window manager's focus hook.
void resetCoreUiState();
}  // namespace tessar
