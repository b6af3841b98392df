#pragma once
namespace tessar {
// Makes the Lua host's classes known by name and adds the core classes' Lua members to the
// binding's registrars.
void registerCoreLuaClasses();
// Puts the process-wide state back as at start: the Lua manager's HTTP service hooks and the table reader.
void resetCoreLuaState();
}  // namespace tessar
