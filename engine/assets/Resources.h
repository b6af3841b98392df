#pragma once
// The package's resources: files below the package folder, named by their path without extension.
// "name.json" documents give templates and data assets; any file gives a text asset of its bytes.
#include <memory>
#include <string>

#include "engine/core/Routine.h"
#include "engine/data/DataAssets.h"

namespace engine {

class ResourceLoadOperation : public AsyncOperation {
 public:
  bool isDone() const override { return done; }
  Object* asset() const { return result.get(); }
  bool done = false;
  Handle<Object> result;
};

class Resources {
 public:
  // A template or data asset from "name.json"; else a text asset as loadText gives. Null when missing.
  static Object* load(const std::string& name);
  // The bytes of "name", "name.bytes", "name.txt" or "name.json", the first that exists.
  static TextAsset* loadText(const std::string& name);
  // Done in a later frame.
  static std::shared_ptr<ResourceLoadOperation> loadAsync(const std::string& name);
  static std::shared_ptr<ResourceLoadOperation> loadTextAsync(const std::string& name);
  // Frees every loaded resource (handles read null).
  static void unloadAll();
};

}  // namespace engine
