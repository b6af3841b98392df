#pragma once
namespace engine {
// Makes the rendering classes known by name (templates, data assets, Lua) before any is used.
void registerRenderClasses();
}  // namespace engine
