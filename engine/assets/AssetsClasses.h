#pragma once
namespace engine {
// Makes the assets classes known by name (templates, data assets, Lua) before any is used.
void registerAssetsClasses();
}  // namespace engine
