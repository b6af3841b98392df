#pragma once
namespace engine {
// Makes the nav classes known by name (templates, data assets, Lua) before any is used.
void registerNavClasses();
}  // namespace engine
