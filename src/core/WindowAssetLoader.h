#pragma once
// What the window manager needs of the asset loader on its object: single loads with arguments,
// the held asset, and giving one reference back. The asset loader implements it.
#include <functional>
#include <string>

#include "engine/core/Value.h"

namespace tessar {

class WindowAssetLoader {
 public:
  using ArgsCallback = std::function<void(const std::string& name, engine::Object* asset, const engine::ValueArray& args)>;
  virtual ~WindowAssetLoader() = default;
  virtual void LoadAssetSubArgs(const std::string& assetName, ArgsCallback callback, engine::ValueArray args) = 0;
  virtual void LoadAssetSubArgsAsync(const std::string& assetName, ArgsCallback callback, engine::ValueArray args) = 0;
  virtual engine::Object* GetAsset(const std::string& assetName) = 0;
  virtual void UnloadAssetSub(const std::string& assetName) = 0;
};

}  // namespace tessar
