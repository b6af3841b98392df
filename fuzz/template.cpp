// An object template document: read, then instantiated and destroyed.
#include "ClassesToTouch.h"
#include "FuzzSupport.h"
#include "engine/core/Runtime.h"
#include "engine/data/Document.h"
#include "engine/data/Template.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto doc = fuzz_support::documentOf(data, size);
  if (!doc) return 0;
  std::string error;
  auto asset = engine::createAssetFromDocument(*doc, "fuzz", nullptr, &error);
  if (auto* tpl = dynamic_cast<engine::Template*>(asset.get())) {
    if (engine::SceneObject* o = engine::instantiate(*tpl)) engine::destroy(o);
  }
  engine::Runtime::step(0.02f);  // runs the destruction queue
  return 0;
}
