/*
 * Groups mesh renderers under a root object and keeps the records in one process-wide table.
 * combine and batches first drop records whose root is gone, and batchOf skips them, so a renderer
 * from such a batch can be combined again. A returned pointer stays valid until its record is
 * dropped or reset clears the table.
 */
#include "engine/render/StaticBatching.h"

#include <algorithm>

namespace engine {
namespace {
std::vector<std::unique_ptr<StaticBatch>>& table() {
  static std::vector<std::unique_ptr<StaticBatch>> t;
  return t;
}

void dropGone() {
  auto& t = table();
  t.erase(std::remove_if(t.begin(), t.end(), [](auto& b) { return !b->root.get(); }), t.end());
}
}  // namespace

const StaticBatch* StaticBatching::combine(const std::vector<SceneObject*>& objects, SceneObject* root) {
  dropGone();
  if (!root) return nullptr;
  auto batch = std::make_unique<StaticBatch>();
  batch->root = root;
  for (SceneObject* o : objects) {
    if (!o) continue;
    for (MeshRenderer* r : o->getComponentsInChildren<MeshRenderer>(true)) {
      auto* f = r->getComponent<MeshFilter>();
      if (!f || !f->mesh() || batchOf(r)) continue;
      // The new batch is not in the table yet, so batchOf cannot see it; this check keeps a
      // renderer reached twice, say through a parent and its child, from being listed twice.
      if (std::find(batch->renderers.begin(), batch->renderers.end(), Handle<MeshRenderer>(r)) != batch->renderers.end())
        continue;
      batch->renderers.emplace_back(r);
    }
  }
  if (batch->renderers.empty()) return nullptr;
  table().push_back(std::move(batch));
  return table().back().get();
}

std::vector<const StaticBatch*> StaticBatching::batches() {
  dropGone();
  std::vector<const StaticBatch*> out;
  for (auto& b : table()) out.push_back(b.get());
  return out;
}

const StaticBatch* StaticBatching::batchOf(const MeshRenderer* renderer) {
  if (!renderer) return nullptr;
  Handle<MeshRenderer> h(const_cast<MeshRenderer*>(renderer));
  for (auto& b : table())
    if (b->root.get() && std::find(b->renderers.begin(), b->renderers.end(), h) != b->renderers.end()) return b.get();
  return nullptr;
}

void StaticBatching::reset() { table().clear(); }

}  // namespace engine
