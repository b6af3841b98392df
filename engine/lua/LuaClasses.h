#pragma once
namespace engine {
// Makes the lua classes known by name (templates, data assets, Lua) before any is used.
void registerLuaClasses();
}  // namespace engine
