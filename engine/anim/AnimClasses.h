#pragma once
namespace engine {
// Makes the animation classes known by name (templates, data assets, Lua) before any is used.
void registerAnimClasses();
}  // namespace engine
