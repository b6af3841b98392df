/*
 * Packs a content folder in two stages: assets and scenes are first gathered and checked in
 * memory, then the output is written. Each asset or scene becomes an item; its document is parsed,
 * its references are resolved through a table of lower-case names, and a depth-first walk turns
 * them into full dependency lists. Only then is the old bundle folder replaced. The paths written
 * are collected on the way and passed to both the file lists and the base archive, so the two
 * cover the same files.
 */
#include "tools/pack/Packer.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "engine/assets/BundleFormat.h"
#include "engine/assets/BundleManifest.h"
#include "engine/data/Document.h"
#include "engine/platform/Files.h"
#include "src/core/GlobalDefine.h"
#include "tools/pack/FileList.h"

namespace tessar_pack {
namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {
std::string lower(std::string s) {
  // The lambda takes an unsigned char because tolower is undefined for negative values, which a
  // plain char can hold for non-ASCII bytes.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// Filled in two steps: the gathering loops set the names, bundle and extension, and the reading
// loop adds the bytes, the references and the final type.
struct Item {
  std::string file;        // content path, for messages
  std::string assetName;   // "Arts/A" (assets) or scene name
  std::string objectName;  // last path element
  std::string bundle;      // "arts/a.ab" or "scenes/start.ab"
  std::string type;        // template, data, text, scene
  std::string entryExt;
  std::string bytes;
  std::vector<std::string> refs;  // asset names referred to
};

// Copied from files/ but not listed: the lists themselves and editor leftovers.
bool isUnlisted(const std::string& rel) {
  // Tests the end of the whole relative path, so a ".meta" file in a subfolder matches as well.
  for (const char* end : {"files.txt", "filesmd5.txt", ".meta", ".DS_Store", ".bak", ".apk"})
    if (rel.ends_with(end)) return true;
  return false;
}

// Sorted because directory iteration has no fixed order; item order, the manifest and the choice
// of which duplicate gets reported follow from it. A missing folder gives an empty list, so
// assets, scenes and files are each optional.
std::vector<fs::path> filesBelow(const fs::path& dir) {
  std::vector<fs::path> out;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return out;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file()) out.push_back(it->path());
  std::sort(out.begin(), out.end());
  return out;
}

// Parses the object nodes only to find errors and drops the result; the bundle later carries the
// file's original bytes. Text assets do not pass through here.
bool checkDocument(const Item& it, const json& doc, std::string& error) {
  auto kind = engine::documentKind(doc);
  std::string err;
  if (it.type == "scene") {
    if (kind != engine::DocumentKind::Scene) {
      error = it.file + ": a scene document needs \"kind\": \"scene\"";
      return false;
    }
    // A scene without "objects" counts as one with an empty list and passes.
    const json objects = doc.value("objects", json::array());
    if (!objects.is_array()) {
      error = it.file + ": \"objects\" must be an array";
      return false;
    }
    for (auto& o : objects) {
      engine::ObjectNode n;
      if (!engine::parseObjectNode(o, n, &err, o.value("name", std::string("GameObject")))) {
        error = it.file + ": " + err;
        return false;
      }
    }
    return true;
  }
  if (kind == engine::DocumentKind::Template) {
    engine::ObjectNode n;
    if (!doc.contains("root") || !engine::parseObjectNode(doc["root"], n, &err)) {
      error = it.file + ": " + (err.empty() ? "a template needs \"root\"" : err);
      return false;
    }
    return true;
  }
  if (kind == engine::DocumentKind::Data) return true;
  error = it.file + ": an asset document needs \"kind\": \"template\" or \"data\"";
  return false;
}
}  // namespace

std::string packFolder(const PackOptions& o) {
  if (!o.server) return o.outDir;
  // With the server option, outDir "www", version "1" and platform "p" give "www/1/p".
  std::string version = o.version.empty() ? tessar::GlobalDefine::AppVersionID() : o.version;
  std::string platform = o.platform.empty() ? tessar::GlobalDefine::Platform() : o.platform;
  return (fs::path(o.outDir) / version / platform).string();
}

namespace {
bool checkOptions(const PackOptions& o, std::string& error) {
  if (o.server && !o.settingsFile.empty()) {
    error = "the settings file belongs to the package, not to the server folder";
    return false;
  }
  // Checked even without the server option, since the version also names the base archive. Empty
  // is allowed because it selects the default.
  for (const std::string* name : {&o.version, &o.platform})
    if (!name->empty() && (name->find('/') != std::string::npos || !engine::isSafeRelativePath(*name))) {
      error = "a version or platform name is one plain folder name, got '" + *name + "'";
      return false;
    }
  if (!o.settingsFile.empty()) {
    auto text = engine::readFileBytes(o.settingsFile);
    std::string err;
    auto doc = text ? engine::parseJsonText(*text, &err) : std::nullopt;
    if (!doc || !doc->is_object()) {
      // Picks the earliest cause: an unreadable file, then the parser's message, then valid JSON
      // that is not an object, for which the parser left no message.
      error = o.settingsFile + ": " + (!text ? std::string("cannot read") : err.empty() ? "not a JSON object" : err);
      return false;
    }
  }
  return true;
}
}  // namespace

bool pack(const PackOptions& o, std::string& error) {
  if (!checkOptions(o, error)) return false;
  const fs::path content(o.contentDir);
  if (!fs::is_directory(content)) {
    error = o.contentDir + ": no such content folder";
    return false;
  }
  // Bundle paths are lower-case throughout, and this name becomes their top folder.
  if (o.gameName.empty() || o.gameName != lower(o.gameName) || !engine::isSafeRelativePath(o.gameName)) {
    error = "the game name must be a plain lower-case name";
    return false;
  }
  std::vector<Item> items;
  // Keys are lower-case because bundle names are: "Arts/A" and "arts/a" would both become
  // "arts/a.ab". The values are positions in items, which stay valid because items are only
  // appended.
  std::map<std::string, size_t> byAsset;  // lower-case asset name -> item
  for (auto& p : filesBelow(content / "assets")) {
    Item it;
    it.file = p.generic_string();
    std::string rel = fs::relative(p, content / "assets").generic_string();
    std::string ext = lower(p.extension().string());
    // Cuts the extension by its original length: "Arts/A.json" has 11 characters, less 5 leaves
    // "Arts/A".
    it.assetName = rel.substr(0, rel.size() - p.extension().string().size());
    it.objectName = p.stem().string();
    it.bundle = lower(it.assetName) + ".ab";
    it.entryExt = ext;
    // "document" is a provisional type; the reading loop replaces it with "template" or "data"
    // once the content is known.
    if (ext == ".json") it.type = "document";
    else if (ext == ".txt" || ext == ".bytes") it.type = "text";
    else {
      error = it.file + ": unknown asset file type (use .json, .txt or .bytes)";
      return false;
    }
    if (!engine::isSafeRelativePath(rel) || rel.find(',') != std::string::npos || rel.find('=') != std::string::npos) {
      error = it.file + ": an asset path may not hold \",\" or \"=\"";
      return false;
    }
    // The extension is not part of the name, so "A.json" and "A.txt" in one folder clash here too.
    if (byAsset.count(lower(it.assetName))) {
      error = it.file + ": another asset has the name " + it.assetName;
      return false;
    }
    byAsset[lower(it.assetName)] = items.size();
    items.push_back(std::move(it));
  }
  std::set<std::string> sceneNames;
  for (auto& p : filesBelow(content / "scenes")) {
    Item it;
    it.file = p.generic_string();
    // Comparing the parent folder rejects scenes in subfolders, whose path would be lost because
    // only the stem is kept as the name.
    if (lower(p.extension().string()) != ".json" || p.parent_path() != content / "scenes") {
      error = it.file + ": scenes are \"scenes/<Name>.json\"";
      return false;
    }
    it.assetName = it.objectName = p.stem().string();
    it.bundle = "scenes/" + lower(it.assetName) + ".ab";
    it.type = "scene";
    it.entryExt = ".json";
    if (!sceneNames.insert(lower(it.assetName)).second) {
      error = it.file + ": another scene has the name " + it.assetName;
      return false;
    }
    items.push_back(std::move(it));
  }

  // Read and check every document; collect its references.
  for (auto& it : items) {
    auto bytes = engine::readFileBytes(it.file);
    if (!bytes) {
      error = it.file + ": cannot read";
      return false;
    }
    it.bytes = std::move(*bytes);
    if (it.type == "text") continue;
    std::string err;
    auto doc = engine::parseJsonText(it.bytes, &err);
    if (!doc) {
      error = it.file + ": " + err;
      return false;
    }
    if (!checkDocument(it, *doc, error)) return false;
    if (it.type == "document") it.type = engine::documentKind(*doc) == engine::DocumentKind::Template ? "template" : "data";
    for (auto& r : engine::documentAssetRefs(*doc)) {
      // Scenes are not in this table, so a reference can only name an asset. This check also lets
      // the walk below index the table without creating new entries.
      if (!byAsset.count(lower(r))) {
        error = it.file + ": reference to missing asset " + r;
        return false;
      }
      if (std::find(it.refs.begin(), it.refs.end(), lower(r)) == it.refs.end()) it.refs.push_back(lower(r));
    }
  }

  // Complete dependency lists; a cycle stops the pack.
  std::map<size_t, std::vector<std::string>> all;
  std::vector<int> state(items.size(), 0);  // 0 new, 1 on the path, 2 done
  std::vector<size_t> path;
  // Visits an item's references before the item itself, so each dependency list is complete when a
  // dependent copies it. If scene S refers to A and A to B, A gets {b.ab} and S gets {b.ab, a.ab}:
  // what a bundle needs stands before it.
  std::function<bool(size_t)> visit = [&](size_t i) -> bool {
    if (state[i] == 2) return true;
    if (state[i] == 1) {
      std::string chain;
      // The chain starts where the item first occurs on the path: with A, B, C on it and C
      // referring to B, the message reads "B -> C -> B" and leaves out A.
      auto from = std::find(path.begin(), path.end(), i);
      for (auto p = from; p != path.end(); ++p) chain += items[*p].assetName + " -> ";
      error = items[i].file + ": cycle of dependencies: " + chain + items[i].assetName;
      return false;
    }
    state[i] = 1;
    path.push_back(i);
    std::vector<std::string> deps;
    auto add = [&](const std::string& b) {
      if (std::find(deps.begin(), deps.end(), b) == deps.end()) deps.push_back(b);
    };
    for (auto& r : items[i].refs) {
      size_t j = byAsset[r];
      if (!visit(j)) return false;
      // Indirect dependencies go in first, then the referenced bundle; add drops repeats, so a
      // bundle reached by two routes is listed once.
      for (auto& d : all[j]) add(d);
      add(items[j].bundle);
    }
    all[i] = std::move(deps);
    path.pop_back();
    state[i] = 2;
    return true;
  };
  for (size_t i = 0; i < items.size(); ++i)
    if (!visit(i)) return false;

  // Write.
  const fs::path out(packFolder(o));
  const fs::path gameDir = out / o.gameName;
  std::vector<std::string> packed;
  // Clears bundles of assets that have since been renamed or removed. The checks above come first,
  // so a bad document leaves the previous output untouched.
  engine::removeTree(gameDir.string());
  engine::createDirs(gameDir.string());
  engine::BundleManifest manifest;
  for (size_t i = 0; i < items.size(); ++i) {
    const Item& it = items[i];
    engine::BundleData b;
    b.name = it.bundle;
    // The entry name leaves out the asset's folder: "Arts/A" is stored as "assets/A.json". Each
    // bundle holds one item, so equal stems from different folders do not meet.
    std::string entry = (it.type == "scene" ? "scenes/" : "assets/") + it.objectName + it.entryExt;
    b.entries[entry] = it.bytes;
    if (it.type == "scene") b.scenes.push_back({it.assetName, entry});
    else b.assets.push_back({it.objectName, it.assetName, it.type, entry});
    fs::path target = gameDir / it.bundle;
    engine::createDirs(target.parent_path().string());
    std::string err;
    if (!engine::writeBundle(target.string(), b, &err)) {
      error = it.file + ": " + err;
      return false;
    }
    packed.push_back(o.gameName + "/" + it.bundle);
    manifest.set(it.bundle, all[i]);
  }
  {
    // The manifest bundle comes after the loop because it needs every bundle's dependencies. It
    // has no extension: game "tessar" gives "tessar/tessar".
    engine::BundleData b;
    b.name = o.gameName;
    b.entries["manifest.json"] = manifest.toJson().dump(1);
    b.assets.push_back({engine::BundleManifest::kObjectName, engine::BundleManifest::kObjectName, "manifest", "manifest.json"});
    std::string err;
    if (!engine::writeBundle((gameDir / o.gameName).string(), b, &err)) {
      error = "manifest: " + err;
      return false;
    }
    packed.push_back(o.gameName + "/" + o.gameName);
  }
  for (auto& p : filesBelow(content / "files")) {
    std::string rel = fs::relative(p, content / "files").generic_string();
    // The slash in the prefix test matters: for game "tessar", "tessar/x" is refused but
    // "tessar2/x" is accepted.
    if (rel == o.gameName || rel.rfind(o.gameName + "/", 0) == 0) {
      error = p.generic_string() + ": files/ may not write into the bundle folder " + o.gameName;
      return false;
    }
    fs::path target = out / rel;
    engine::createDirs(target.parent_path().string());
    std::error_code ec;
    fs::copy_file(p, target, fs::copy_options::overwrite_existing, ec);
    if (ec) {
      error = p.generic_string() + ": cannot copy: " + ec.message();
      return false;
    }
    if (!isUnlisted(rel)) packed.push_back(rel);
  }
  // Runs after all copying, because the listed files are read back from the output folder.
  if (!writeFileLists(out.string(), packed, error)) return false;
  if (o.baseArchive) {
    // The default applies here as well, so the archive has a version name even when no version
    // folder is used.
    std::string version = o.version.empty() ? tessar::GlobalDefine::AppVersionID() : o.version;
    if (!writeBaseArchive(out.string(), packed, (out / (version + ".zip")).string(), (out / "zipSize.txt").string(),
                          error))
      return false;
  }
  // Goes to the top of outDir rather than the version folder, and only after the lists have been
  // written.
  if (o.server && !engine::writeFileAtomic((fs::path(o.outDir) / "pingip.txt").string(), "ok", &error)) return false;
  if (!o.settingsFile.empty()) {
    std::error_code ec;
    fs::copy_file(o.settingsFile, out / "settings.json", fs::copy_options::overwrite_existing, ec);
    if (ec) {
      error = o.settingsFile + ": cannot copy: " + ec.message();
      return false;
    }
  }
  return true;
}

}  // namespace tessar_pack
