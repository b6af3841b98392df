#pragma once
namespace engine {
// Makes the UI toolkit classes known by name (templates, data assets, Lua) before any is used.
void registerUiClasses();
// Puts the process-wide state back as at start: the localisation tables.
void resetUiState();
}  // namespace engine
