#pragma once
namespace tessar {
// Makes the start-up road's classes known by name and adds its Lua members (MyProfiler,
// CheckFps) to the binding's registrars.
void registerCoreAppClasses();
// Puts the process-wide state back as at start: the low-memory switch.
void resetCoreAppState();
}  // namespace tessar
