// A bundle archive as read from a file or memory, and every asset and scene it lists.
#include "FuzzSupport.h"
#include "engine/assets/Bundle.h"
#include "engine/assets/BundleFormat.h"
#include "engine/core/World.h"
#include "engine/data/Template.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::init();
  std::string error;
  const std::string bytes = fuzz_support::text(data, size);
  if (!engine::parseBundle(bytes, &error)) return 0;
  engine::Bundle* b = engine::Bundle::loadFromMemory(bytes);
  if (!b) return 0;
  for (const std::string& name : b->assetNames()) b->loadAsset(name);
  for (const std::string& scene : b->sceneNames()) {
    if (const auto* doc = b->sceneDocument(scene)) {
      engine::Scene* s = engine::World::get().createScene("fuzz");
      engine::buildScene(*doc, s, nullptr, &error);
      engine::World::get().unloadScene(s);
    }
  }
  engine::Bundle::unloadAll(true);
  return 0;
}
