#pragma once
namespace engine {
// Makes the effect package's classes known by name before any is used.
void registerFxClasses();
}  // namespace engine
