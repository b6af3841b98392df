#pragma once
namespace tessar {
// Makes the asset classes known by name (loaders, the asset manager, scene loading, lightmaps,
// worker threads).
void registerResourcesClasses();
// Puts the process-wide state back as at start: the bundle manager's registries, the asset
// locations, the memory probe and the asset manager's poll interval.
void resetResourcesState();
}  // namespace tessar
