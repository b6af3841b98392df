/*
 * Turns the bytes of a zip into a BundleData and a BundleData back into a zip. Reading first
 * unpacks each file entry into memory within the size bounds, then parses the index found among
 * them and checks that the assets and scenes it lists point at unpacked entries. Writing builds
 * the index afresh from those lists and packs it with the other entries. Both directions apply the
 * same path rule, and a failure gives a message and no partly filled result.
 */
#include "engine/assets/BundleFormat.h"

#include <zip.h>

#include <algorithm>
#include <memory>

#include <nlohmann/json.hpp>

#include "engine/platform/Files.h"

namespace engine {
namespace {
using json = nlohmann::json;

// Discarding closes an archive without writing changes, so an early return leaves nothing half
// saved. A finished archive must be released from its pointer and closed by hand.
struct ZipCloser {
  void operator()(zip_t* z) const {
    if (z) zip_discard(z);
  }
};

// Entries hold no "..", no absolute paths and no backslashes, so nothing unpacked from a bundle
// can land outside its folder.
bool entryPathSafe(const std::string& p) {
  // A folder entry ends in a slash, which is taken off before the check: "art/ui/" is judged as
  // "art/ui".
  if (!p.empty() && p.back() == '/') return isSafeRelativePath(p.substr(0, p.size() - 1));
  return isSafeRelativePath(p);
}

// Exactly `size` bytes, read in pieces so that memory follows what the entry really holds.
bool readEntry(zip_file_t* f, zip_uint64_t size, std::string& out) {
  char buf[64 * 1024];
  // The size of `out` is the progress count, so it must come in empty. An entry of 150000 bytes is
  // read as 65536, 65536 and 18928.
  while (out.size() < size) {
    zip_uint64_t want = std::min<zip_uint64_t>(sizeof buf, size - out.size());
    zip_int64_t got = zip_fread(f, buf, want);
    // Zero means the data ended before the declared size and a negative count is a read error;
    // both refuse the entry.
    if (got <= 0) return false;
    out.append(buf, static_cast<size_t>(got));
  }
  return zip_fread(f, buf, 1) == 0;  // nothing beyond the declared size
}

// A text member: absent gives "", any other type is a fault of the index.
bool textMember(const json& o, const char* key, std::string& out) {
  // An absent key leaves `out` untouched, so the "" comes from the caller's fresh entry.
  auto it = o.find(key);
  if (it == o.end()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

// An array member: absent gives an empty list, any other type is a fault of the index.
const json* arrayMember(const json& o, const char* key) {
  // Static, so its address stays valid after the return. Otherwise the result points into `o`,
  // which must outlive it. An explicit null is not an array and gives nullptr.
  static const json empty = json::array();
  auto it = o.find(key);
  if (it == o.end()) return &empty;
  return it->is_array() ? &*it : nullptr;
}
}  // namespace

std::optional<BundleData> parseBundle(const std::string& bytes, std::string* errorOut) {
  std::string unused;
  std::string& error = errorOut ? *errorOut : unused;
  zip_error_t zerr;
  zip_error_init(&zerr);
  // The 0 tells libzip not to free the buffer. It is not copied either, so `bytes` must live as
  // long as the archive, which ends with this function.
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &zerr);
  if (!src) {
    error = "cannot read the archive";
    zip_error_fini(&zerr);
    return std::nullopt;
  }
  std::unique_ptr<zip_t, ZipCloser> z(zip_open_from_source(src, ZIP_RDONLY, &zerr));
  if (!z) {
    // The archive owns the source only once opening succeeds; after a failure it is still ours to
    // free.
    zip_source_free(src);
    // The message text belongs to `zerr`, so it is copied before zip_error_fini releases it.
    error = std::string("not a bundle archive: ") + zip_error_strerror(&zerr);
    zip_error_fini(&zerr);
    return std::nullopt;
  }
  zip_error_fini(&zerr);
  BundleData data;
  zip_uint64_t total = 0;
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
    // Folders hold no bytes and are not recorded, so an index member naming one counts as missing.
    if (name.back() == '/') continue;
    // Declared inside the loop, after `z`, so each entry is closed before its archive is
    // discarded.
    std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> f(zip_fopen_index(z.get(), i, 0), zip_fclose);
    if (!f) {
      error = "cannot open entry " + name;
      return std::nullopt;
    }
    // The declared size is only a claim: it is bounded, and the bytes are taken as they arrive.
    if (!(st.valid & ZIP_STAT_SIZE) || st.size > kMaxBundleEntryBytes || st.size > kMaxBundleBytes - total) {
      error = "entry " + name + " claims more than a bundle may hold";
      return std::nullopt;
    }
    std::string content;
    if (!readEntry(f.get(), st.size, content)) {
      error = "cannot read entry " + name;
      return std::nullopt;
    }
    total += content.size();
    // When two entries share a name the later one replaces the earlier, yet both have counted
    // towards `total`.
    data.entries[name] = std::move(content);
  }
  auto idx = data.entries.find(kBundleIndexEntry);
  if (idx == data.entries.end()) {
    error = "the archive has no bundle.json";
    return std::nullopt;
  }
  // With exceptions switched off, bad JSON comes back as a discarded value, which the next check
  // catches.
  json j = json::parse(idx->second, nullptr, false);
  if (j.is_discarded() || !j.is_object() || !j.contains("name") || !j["name"].is_string()) {
    error = "malformed bundle.json";
    return std::nullopt;
  }
  data.name = j["name"].get<std::string>();
  const json* assets = arrayMember(j, "assets");
  const json* scenes = arrayMember(j, "scenes");
  if (!assets || !scenes) {
    error = "malformed bundle.json: assets and scenes are lists";
    return std::nullopt;
  }
  for (auto& a : *assets) {
    BundleAssetEntry e;
    // An element that is not an object is skipped, while an object with a member of the wrong type
    // fails the whole bundle.
    if (!a.is_object()) continue;
    if (!textMember(a, "name", e.name) || !textMember(a, "path", e.path) || !textMember(a, "type", e.type) ||
        !textMember(a, "entry", e.entry)) {
      error = "malformed bundle.json: an asset member is not a text";
      return std::nullopt;
    }
    if (e.name.empty() || !data.entries.count(e.entry)) {
      error = "bundle.json names a missing entry: " + e.entry;
      return std::nullopt;
    }
    data.assets.push_back(std::move(e));
  }
  for (auto& sc : *scenes) {
    BundleSceneEntry e;
    if (!sc.is_object()) continue;
    if (!textMember(sc, "name", e.name) || !textMember(sc, "entry", e.entry)) {
      error = "malformed bundle.json: a scene member is not a text";
      return std::nullopt;
    }
    if (e.name.empty() || !data.entries.count(e.entry)) {
      error = "bundle.json names a missing scene entry: " + e.entry;
      return std::nullopt;
    }
    data.scenes.push_back(std::move(e));
  }
  return data;
}

bool writeBundle(const std::string& path, const BundleData& data, std::string* errorOut) {
  std::string unused;
  std::string& error = errorOut ? *errorOut : unused;
  json idx;
  idx["format"] = 1;
  idx["name"] = data.name;
  idx["assets"] = json::array();
  for (auto& a : data.assets) idx["assets"].push_back({{"name", a.name}, {"path", a.path}, {"type", a.type}, {"entry", a.entry}});
  idx["scenes"] = json::array();
  for (auto& s : data.scenes) idx["scenes"].push_back({{"name", s.name}, {"entry", s.entry}});
  // A copy, so the caller's data stays as it is and an index entry already in it gives way to the
  // new one. The map's sorted order also fixes the order in the archive.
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
    // libzip reads these bytes only in zip_close, so `entries` must stay alive and unchanged until
    // then.
    zip_source_t* s = zip_source_buffer(z.get(), bytes.data(), bytes.size(), 0);
    if (!s || zip_file_add(z.get(), name.c_str(), s, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
      // A successful zip_file_add takes over the source; after a failure it must be freed here.
      if (s) zip_source_free(s);
      error = "cannot add " + name + " to " + path;
      return false;
    }
    // Fixed entry times, so the same content packs to the same bytes (and the same MD5).
    zip_file_set_mtime(z.get(), zip_name_locate(z.get(), name.c_str(), 0), 0, 0);
  }
  // zip_close frees the archive when it succeeds, so the smart pointer must let go first. When it
  // fails the archive remains, and its message is read before the discard.
  zip_t* raw = z.release();
  if (zip_close(raw) != 0) {
    error = std::string("cannot write ") + path + ": " + zip_strerror(raw);
    zip_discard(raw);
    return false;
  }
  return true;
}

}  // namespace engine
