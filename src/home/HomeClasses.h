#pragma once
namespace tessar {
// Makes the home base's classes known by name to scenes, templates and Lua, and adds its Lua
// registrar (the enumerations).
void registerHomeClasses();
// The home base's process-wide state back as at start: the instances, the floor mask, the test
// switch, the drop flight hook and the once-only warnings.
void resetHomeState();
}  // namespace tessar
