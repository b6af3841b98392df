#pragma once
// Replaying an effect object tree: every animated part goes back to its starting state in replay
// mode and every particle system starts over.
namespace engine {

class SceneObject;

// With clearOldParticles the particles still alive from the earlier play go at once; without,
// they fade out while the new play begins. Inactive parts are reset too, so they start right
// when they are shown.
void replayEffect(SceneObject* root, bool clearOldParticles);

}  // namespace engine
