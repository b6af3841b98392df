// A scene document built into a fresh scene, which is then unloaded.
#include "ClassesToTouch.h"
#include "FuzzSupport.h"
#include "engine/core/World.h"
#include "engine/data/Document.h"
#include "engine/data/Template.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto doc = fuzz_support::documentOf(data, size);
  if (!doc) return 0;
  std::string error;
  engine::World& w = engine::World::get();
  engine::Scene* s = w.createScene("fuzz");
  engine::buildScene(*doc, s, nullptr, &error);
  w.unloadScene(s);
  return 0;
}
