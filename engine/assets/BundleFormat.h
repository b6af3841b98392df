#pragma once
// The archive side of a bundle: a zip holding "bundle.json" (its name, assets and scenes) and the
// entries it names. Parsing is thread-free work, so it runs on the I/O worker.
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace engine {

struct BundleAssetEntry {
  std::string name;   // object name: the asset's last path element without extension
  std::string path;   // the asset's full name, such as "Arts/FX/Prefab/UI/dianjifankui_01"
  std::string type;   // "template", "data", "text" or "manifest"
  std::string entry;  // the zip entry holding it
};

struct BundleSceneEntry {
  std::string name;
  std::string entry;
};

struct BundleData {
  std::string name;  // the bundle's name relative to the game folder, such as "arts/a.ab"
  std::vector<BundleAssetEntry> assets;
  std::vector<BundleSceneEntry> scenes;
  std::map<std::string, std::string> entries;  // entry path -> bytes
};

constexpr const char* kBundleIndexEntry = "bundle.json";
// What one entry, and all entries together, may unpack to; an archive claiming more is refused.
constexpr unsigned long long kMaxBundleEntryBytes = 256ull << 20;
constexpr unsigned long long kMaxBundleBytes = 1ull << 30;

// Nullopt with a message for a damaged archive, an entry path that leaves the archive's folder,
// an entry larger than the bounds above, or an index that is malformed or names a missing entry.
std::optional<BundleData> parseBundle(const std::string& bytes, std::string* error = nullptr);

// Writes a bundle archive (the packer's side). False with a message.
bool writeBundle(const std::string& path, const BundleData& data, std::string* error = nullptr);

}  // namespace engine
