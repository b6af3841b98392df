#pragma once
namespace engine {
// Makes the rendering classes known by name (templates, data assets, Lua) before any is used.
void registerRenderClasses();
// Puts the process-wide state back as at start: the scene lighting, the blit counter and the static batches.
void resetRenderState();
}  // namespace engine
