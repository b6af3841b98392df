#include "engine/assets/BundleFormat.h"

#include <zip.h>

#include <memory>

#include <nlohmann/json.hpp>

#include "engine/platform/Files.h"

namespace engine {
namespace {
using json = nlohmann::json;

struct ZipCloser {
  void operator()(zip_t* z) const {
    if (z) zip_discard(z);
  }
};

// Entries hold no "..", no absolute paths and no backslashes, so nothing unpacked from a bundle
// can land outside its folder.
bool entryPathSafe(const std::string& p) {
  if (!p.empty() && p.back() == '/') return isSafeRelativePath(p.substr(0, p.size() - 1));
  return isSafeRelativePath(p);
}
}  // namespace

std::optional<BundleData> parseBundle(const std::string& bytes, std::string& error) {
  zip_error_t zerr;
  zip_error_init(&zerr);
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &zerr);
  if (!src) {
    error = "cannot read the archive";
    zip_error_fini(&zerr);
    return std::nullopt;
  }
  std::unique_ptr<zip_t, ZipCloser> z(zip_open_from_source(src, ZIP_RDONLY, &zerr));
  if (!z) {
    zip_source_free(src);
    error = std::string("not a bundle archive: ") + zip_error_strerror(&zerr);
    zip_error_fini(&zerr);
    return std::nullopt;
  }
  zip_error_fini(&zerr);
  BundleData data;
  zip_int64_t n = zip_get_num_entries(z.get(), 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    if (zip_stat_index(z.get(), i, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) {
      error = "unreadable archive entry";
      return std::nullopt;
    }
    std::string name = st.name;
    if (!entryPathSafe(name)) {
      error = "entry path leaves the bundle: " + name;
      return std::nullopt;
    }
    if (name.back() == '/') continue;
    std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> f(zip_fopen_index(z.get(), i, 0), zip_fclose);
    if (!f) {
      error = "cannot open entry " + name;
      return std::nullopt;
    }
    std::string content(static_cast<size_t>(st.size), '\0');
    if (st.size && zip_fread(f.get(), content.data(), st.size) != static_cast<zip_int64_t>(st.size)) {
      error = "cannot read entry " + name;
      return std::nullopt;
    }
    data.entries[name] = std::move(content);
  }
  auto idx = data.entries.find(kBundleIndexEntry);
  if (idx == data.entries.end()) {
    error = "the archive has no bundle.json";
    return std::nullopt;
  }
  json j = json::parse(idx->second, nullptr, false);
  if (j.is_discarded() || !j.is_object() || !j.contains("name") || !j["name"].is_string()) {
    error = "malformed bundle.json";
    return std::nullopt;
  }
  data.name = j["name"].get<std::string>();
  for (auto& a : j.value("assets", json::array())) {
    BundleAssetEntry e;
    if (!a.is_object()) continue;
    e.name = a.value("name", "");
    e.path = a.value("path", "");
    e.type = a.value("type", "");
    e.entry = a.value("entry", "");
    if (e.name.empty() || !data.entries.count(e.entry)) {
      error = "bundle.json names a missing entry: " + e.entry;
      return std::nullopt;
    }
    data.assets.push_back(std::move(e));
  }
  for (auto& s : j.value("scenes", json::array())) {
    BundleSceneEntry e;
    if (!s.is_object()) continue;
    e.name = s.value("name", "");
    e.entry = s.value("entry", "");
    if (e.name.empty() || !data.entries.count(e.entry)) {
      error = "bundle.json names a missing scene entry: " + e.entry;
      return std::nullopt;
    }
    data.scenes.push_back(std::move(e));
  }
  return data;
}

bool writeBundle(const std::string& path, const BundleData& data, std::string& error) {
  json idx;
  idx["format"] = 1;
  idx["name"] = data.name;
  idx["assets"] = json::array();
  for (auto& a : data.assets) idx["assets"].push_back({{"name", a.name}, {"path", a.path}, {"type", a.type}, {"entry", a.entry}});
  idx["scenes"] = json::array();
  for (auto& s : data.scenes) idx["scenes"].push_back({{"name", s.name}, {"entry", s.entry}});
  std::map<std::string, std::string> entries = data.entries;
  entries[kBundleIndexEntry] = idx.dump(1);

  removeFile(path);
  int err = 0;
  std::unique_ptr<zip_t, ZipCloser> z(zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err));
  if (!z) {
    error = "cannot create " + path;
    return false;
  }
  for (auto& [name, bytes] : entries) {
    if (!entryPathSafe(name)) {
      error = "entry path leaves the bundle: " + name;
      return false;
    }
    zip_source_t* s = zip_source_buffer(z.get(), bytes.data(), bytes.size(), 0);
    if (!s || zip_file_add(z.get(), name.c_str(), s, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
      if (s) zip_source_free(s);
      error = "cannot add " + name + " to " + path;
      return false;
    }
    // Fixed entry times, so the same content packs to the same bytes (and the same MD5).
    zip_file_set_mtime(z.get(), zip_name_locate(z.get(), name.c_str(), 0), 0, 0);
  }
  zip_t* raw = z.release();
  if (zip_close(raw) != 0) {
    error = std::string("cannot write ") + path + ": " + zip_strerror(raw);
    zip_discard(raw);
    return false;
  }
  return true;
}

}  // namespace engine
