#pragma once
namespace engine {
// Makes the core classes known by name (templates, data assets, Lua) before any is used.
void registerCoreClasses();
// Puts the process-wide state back as at start: the world, time, input and frame hooks; the device profile; the random source.
void resetCoreState();
}  // namespace engine
