#pragma once
namespace engine {
// Makes the physics classes known by name (templates, data assets, Lua) before any is used.
void registerPhysicsClasses();
}  // namespace engine
