#pragma once
// Static batches: the meshes of the mesh renderers on some objects and below them, combined under
// a root. Nothing is drawn here, so a batch is the record of what went into it. A renderer joins
// one batch at most, so combining again leaves what is batched where it is.
#include <memory>
#include <vector>

#include "engine/core/SceneObject.h"
#include "engine/render/Renderer.h"

namespace engine {

struct StaticBatch {
  Handle<SceneObject> root;
  std::vector<Handle<MeshRenderer>> renderers;  // in the order the objects were given, depth first
};

class StaticBatching {
 public:
  // Renderers without a mesh, or in a batch already, are left out; null when nothing was left.
  static const StaticBatch* combine(const std::vector<SceneObject*>& objects, SceneObject* root);
  // The batches whose root is still there, oldest first.
  static std::vector<const StaticBatch*> batches();
  static const StaticBatch* batchOf(const MeshRenderer* renderer);
  static void reset();
};

}  // namespace engine
