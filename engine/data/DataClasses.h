#pragma once
namespace engine {
// Makes the data classes known by name (templates, data assets, Lua) before any is used.
void registerDataClasses();
// Puts the process-wide state back as at start: the layer names.
void resetDataState();
}  // namespace engine
