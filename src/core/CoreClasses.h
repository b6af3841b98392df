#pragma once
namespace tessar {
// Makes the leaf core's classes known by name (the log component, the holders).
void registerCoreClasses();
// Puts the process-wide state back as at start: the folders and values of GlobalDefine, the build
// settings, the settings store's memory and the log switch.
void resetCoreState();
}  // namespace tessar
