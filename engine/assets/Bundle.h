#pragma once
// An asset bundle: an archive of object templates, data and text assets and scenes, opened from a
// file or from bytes. The bundle owns the objects loaded from it; unloading it with its objects
// makes their handles read null.
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/assets/BundleFormat.h"
#include "engine/core/ClassDesc.h"
#include "engine/core/Routine.h"

namespace engine {

class Bundle;
struct BundleOpState;
struct AssetOpState;

class BundleLoadOperation : public AsyncOperation {
 public:
  explicit BundleLoadOperation(std::shared_ptr<BundleOpState> s) : s_(std::move(s)) {}
  bool isDone() const override;
  Bundle* bundle() const;  // null until done, and on failure
  // Main thread: finishes the read now (blocking on the worker if it is still reading).
  void waitForCompletion();

 private:
  std::shared_ptr<BundleOpState> s_;
};

class AssetLoadOperation : public AsyncOperation {
 public:
  explicit AssetLoadOperation(std::shared_ptr<AssetOpState> s) : s_(std::move(s)) {}
  bool isDone() const override;
  Object* asset() const;

 private:
  std::shared_ptr<AssetOpState> s_;
};

class Bundle : public Object {
  ENGINE_CLASS(Bundle, Object)

 public:
  Bundle() = default;
  ~Bundle() override;

  // Null (and logged) when the archive is missing or damaged, or a bundle of that name is open.
  static Bundle* loadFromFile(const std::string& path);
  static Bundle* loadFromMemory(const std::string& bytes);
  // Read and parsed on the I/O worker; done in a later frame.
  static std::shared_ptr<BundleLoadOperation> loadFromFileAsync(const std::string& path);
  static std::shared_ptr<BundleLoadOperation> loadFromMemoryAsync(std::string bytes);

  static std::vector<Bundle*> loaded();
  static Bundle* findLoaded(const std::string& bundleName);
  // Tests and shutdown.
  static void unloadAll(bool unloadAllLoadedObjects);
  // An asset of any open bundle by its full name (case-insensitive); loads it when needed.
  static Object* findAsset(const std::string& assetPath);

  const std::string& bundleName() const { return data_.name; }
  bool contains(const std::string& name) const;
  std::vector<std::string> assetNames() const;  // full asset names
  // By object name or full asset name, case-insensitive; the same object on every call.
  Object* loadAsset(const std::string& name);
  std::shared_ptr<AssetLoadOperation> loadAssetAsync(const std::string& name);

  bool isSceneBundle() const { return !data_.scenes.empty(); }
  std::vector<std::string> sceneNames() const;
  // The scene's document, or null.
  const nlohmann::json* sceneDocument(const std::string& sceneName);

  // Closes the bundle (and deletes this object). Without unloadAllLoadedObjects the objects loaded
  // from it stay alive.
  void unload(bool unloadAllLoadedObjects);

 private:
  friend class BundleLoadOperation;
  static Bundle* adopt(BundleData data);
  const BundleAssetEntry* entryFor(const std::string& name) const;
  BundleData data_;
  std::unordered_map<std::string, size_t> entries_;  // lower-case object and full names -> asset
  uint64_t openNo_ = 0;
  std::map<std::string, std::unique_ptr<Object>> objects_;  // by entry
  std::map<std::string, nlohmann::json> scenes_;
};

}  // namespace engine
