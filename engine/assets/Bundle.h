#pragma once
// An asset bundle: an archive of object templates, data and text assets and scenes, opened from a
// file or from bytes. The bundle owns the objects loaded from it; unloading it with its objects
// makes their handles read null.
#include <cstddef>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/assets/BundleFormat.h"
#include "engine/core/ClassDesc.h"
#include "engine/core/NameTable.h"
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

  std::string_view bundleName() const { return name_; }
  bool contains(const std::string& name) const;
  std::vector<std::string> assetNames() const;  // full asset names
  // By object name or full asset name, case-insensitive; the same object on every call.
  Object* loadAsset(const std::string& name);
  std::shared_ptr<AssetLoadOperation> loadAssetAsync(const std::string& name);

  bool isSceneBundle() const { return sceneCount_ > 0; }
  std::vector<std::string> sceneNames() const;
  // The scene's document, or null.
  const nlohmann::json* sceneDocument(const std::string& sceneName);

  // Closes the bundle (and deletes this object). Without unloadAllLoadedObjects the objects loaded
  // from it stay alive.
  void unload(bool unloadAllLoadedObjects);

 private:
  friend class BundleLoadOperation;
  // What the archive held, laid out in one block (views into it): closing a bundle frees that
  // block instead of walking a tree of small strings spread over the heap.
  struct AssetSlot {
    std::string_view name, path, type, bytes;
    std::string_view lowerPath;
    uint32_t entry;  // the distinct zip entry, which the loaded object is kept by
    mutable uint32_t indexAt;  // its slot in the index of open assets (kNoSlot when not indexed)
    Bundle* owner;
  };
  struct KeySlot {
    std::string_view key;  // lower-case object or full name
    uint32_t order;        // 2 * asset (+1 for the full name): the first match in asset order wins
  };
  struct SceneSlot {
    std::string_view name, bytes;
  };
  struct NameAccess;
  struct AssetAccess;
  using OpenIndex = NameIndex<Bundle, NameAccess>;
  using AssetIndex = NameIndex<const AssetSlot, AssetAccess>;
  static OpenIndex& openByName();
  // Full asset name in lower case -> the open bundle's asset, so references resolve without a scan.
  static AssetIndex& assetIndex();
  static Bundle* adopt(const BundleData& data);
  void pack(const BundleData& data);
  std::span<const AssetSlot> assets() const;
  std::span<const KeySlot> keys() const;
  std::span<const SceneSlot> scenes() const;
  std::span<std::unique_ptr<Object>> objects() const;  // by entry
  const AssetSlot* entryFor(std::string_view name) const;
  std::string_view name_;  // in the block
  std::unique_ptr<std::byte[]> block_;
  uint32_t assetCount_ = 0, sceneCount_ = 0, entryCount_ = 0;
  bool open_ = false;
  size_t openAt_ = 0;                  // its place among the open bundles
  uint32_t nameAt_ = kNoSlot;          // its slot in the index by name
  std::map<std::string, nlohmann::json> scenes_;
};

}  // namespace engine
