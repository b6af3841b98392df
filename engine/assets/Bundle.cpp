#include "engine/assets/Bundle.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <unordered_map>

#include "engine/assets/BundleManifest.h"
#include "engine/assets/IoWorker.h"
#include "engine/core/Log.h"
#include "engine/core/Thread.h"
#include "engine/data/DataAssets.h"
#include "engine/data/Document.h"
#include "engine/platform/Files.h"

namespace engine {

struct BundleOpState {
  std::mutex m;
  std::condition_variable cv;
  bool parsed = false;  // the worker is through
  std::optional<BundleData> data;
  std::string error;
  std::string source;
  bool done = false;  // main thread only
  Handle<Bundle> bundle;
};

struct AssetOpState {
  bool done = false;
  Handle<Object> asset;
};

namespace {
// Open bundles in the order opened (by an opening number), and by name.
std::map<uint64_t, std::unique_ptr<Bundle>>& openBundles() {
  static auto* v = new std::map<uint64_t, std::unique_ptr<Bundle>>();
  return *v;
}
std::unordered_map<std::string, Bundle*>& openByName() {
  static auto* m = new std::unordered_map<std::string, Bundle*>();
  return *m;
}
uint64_t g_openCount = 0;
// Objects kept alive after their bundle was closed without them.
std::vector<std::unique_ptr<Object>>& keptObjects() {
  static auto* v = new std::vector<std::unique_ptr<Object>>();
  return *v;
}
// Full asset name in lower case -> the open bundle holding it, so references resolve without a scan
// (hashed: closing a bundle among thousands must not walk a tree of cold nodes).
std::unordered_map<std::string, Bundle*>& assetIndex() {
  static auto* m = new std::unordered_map<std::string, Bundle*>();
  return *m;
}
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

}  // namespace

Bundle::~Bundle() = default;

Bundle* Bundle::adopt(BundleData data) {
  if (findLoaded(data.name)) {
    logError("[Bundle] " + data.name + " cannot be opened: a bundle of that name is already open");
    return nullptr;
  }
  auto b = std::make_unique<Bundle>();
  b->setName(data.name);
  b->data_ = std::move(data);
  Bundle* raw = b.get();
  for (size_t i = 0; i < raw->data_.assets.size(); ++i) {
    const auto& a = raw->data_.assets[i];
    assetIndex().emplace(lower(a.path), raw);
    // The first asset matching by either name wins, as a walk in order would find it.
    raw->entries_.emplace(lower(a.name), i);
    raw->entries_.emplace(lower(a.path), i);
  }
  raw->openNo_ = ++g_openCount;
  openByName().emplace(raw->data_.name, raw);
  openBundles().emplace(raw->openNo_, std::move(b));
  return raw;
}

Bundle* Bundle::loadFromMemory(const std::string& bytes) {
  std::string error;
  auto data = parseBundle(bytes, &error);
  if (!data) {
    logError("[Bundle] cannot open bundle from memory: " + error);
    return nullptr;
  }
  return adopt(std::move(*data));
}

Bundle* Bundle::loadFromFile(const std::string& path) {
  auto bytes = readFileBytes(path);
  if (!bytes) {
    logError("[Bundle] cannot read " + path);
    return nullptr;
  }
  std::string error;
  auto data = parseBundle(*bytes, &error);
  if (!data) {
    logError("[Bundle] cannot open " + path + ": " + error);
    return nullptr;
  }
  return adopt(std::move(*data));
}

namespace {
std::shared_ptr<BundleLoadOperation> startOp(std::string source, std::function<std::optional<std::string>()> read) {
  auto s = std::make_shared<BundleOpState>();
  s->source = std::move(source);
  IoWorker::run([s, read = std::move(read)] {
    std::optional<BundleData> data;
    std::string error;
    try {
      if (auto bytes = read())
        data = parseBundle(*bytes, &error);
      else
        error = "cannot read the file";
    } catch (const std::exception& e) {
      // Whatever happens here, the operation must end.
      data.reset();
      error = e.what();
    }
    {
      std::lock_guard lock(s->m);
      s->data = std::move(data);
      s->error = std::move(error);
      s->parsed = true;
    }
    s->cv.notify_all();
    MainQueue::post([s] { BundleLoadOperation(s).waitForCompletion(); });
  });
  return std::make_shared<BundleLoadOperation>(s);
}
}  // namespace

std::shared_ptr<BundleLoadOperation> Bundle::loadFromFileAsync(const std::string& path) {
  return startOp(path, [path] { return readFileBytes(path); });
}

std::shared_ptr<BundleLoadOperation> Bundle::loadFromMemoryAsync(std::string bytes) {
  auto shared = std::make_shared<std::string>(std::move(bytes));
  return startOp("memory", [shared]() -> std::optional<std::string> { return *shared; });
}

bool BundleLoadOperation::isDone() const { return s_->done; }
Bundle* BundleLoadOperation::bundle() const { return s_->bundle.get(); }

void BundleLoadOperation::waitForCompletion() {
  if (s_->done) return;
  {
    std::unique_lock lock(s_->m);
    s_->cv.wait(lock, [&] { return s_->parsed; });
  }
  s_->done = true;
  if (!s_->data) {
    logError("[Bundle] cannot open " + s_->source + ": " + s_->error);
    return;
  }
  s_->bundle = Handle<Bundle>(Bundle::adopt(std::move(*s_->data)));
  s_->data.reset();
}

std::vector<Bundle*> Bundle::loaded() {
  std::vector<Bundle*> out;
  for (auto& [no, b] : openBundles()) out.push_back(b.get());
  return out;
}

Bundle* Bundle::findLoaded(const std::string& bundleName) {
  auto it = openByName().find(bundleName);
  return it == openByName().end() ? nullptr : it->second;
}

void Bundle::unloadAll(bool unloadAllLoadedObjects) {
  while (!openBundles().empty()) std::prev(openBundles().end())->second->unload(unloadAllLoadedObjects);
  if (unloadAllLoadedObjects) keptObjects().clear();
}

Object* Bundle::findAsset(const std::string& assetPath) {
  auto it = assetIndex().find(lower(assetPath));
  return it == assetIndex().end() ? nullptr : it->second->loadAsset(assetPath);
}

const BundleAssetEntry* Bundle::entryFor(const std::string& name) const {
  auto it = entries_.find(lower(name));
  return it == entries_.end() ? nullptr : &data_.assets[it->second];
}

bool Bundle::contains(const std::string& name) const { return entryFor(name) != nullptr; }

std::vector<std::string> Bundle::assetNames() const {
  std::vector<std::string> out;
  for (auto& a : data_.assets) out.push_back(a.path);
  return out;
}

std::vector<std::string> Bundle::sceneNames() const {
  std::vector<std::string> out;
  for (auto& s : data_.scenes) out.push_back(s.name);
  return out;
}

Object* Bundle::loadAsset(const std::string& name) {
  const BundleAssetEntry* e = entryFor(name);
  if (!e) return nullptr;
  auto it = objects_.find(e->entry);
  if (it != objects_.end()) return it->second.get();
  // Assets that refer to each other (a cycle the packer would have refused) must not recurse.
  static std::vector<std::pair<const Bundle*, std::string>> loading;
  std::pair<const Bundle*, std::string> me{this, e->entry};
  if (std::find(loading.begin(), loading.end(), me) != loading.end()) {
    logError("[Bundle] " + data_.name + ": " + e->path + " refers to itself through its references");
    return nullptr;
  }
  loading.push_back(me);
  struct Pop {
    ~Pop() { loading.pop_back(); }
  } pop;
  const std::string& bytes = data_.entries[e->entry];
  std::unique_ptr<Object> obj;
  if (e->type == "text") {
    obj = std::make_unique<TextAsset>(bytes);
  } else {
    std::string error;
    auto doc = parseJsonText(bytes, &error);
    if (doc && e->type == "manifest") {
      obj = BundleManifest::fromJson(*doc, &error);
    } else if (doc) {
      obj = createAssetFromDocument(*doc, e->name, [](const std::string& n) { return Bundle::findAsset(n); }, &error);
    }
    if (!obj) {
      logError("[Bundle] " + data_.name + ": cannot load " + e->path + ": " + error);
      return nullptr;
    }
  }
  obj->setName(e->name);
  Object* raw = obj.get();
  objects_[e->entry] = std::move(obj);
  return raw;
}

std::shared_ptr<AssetLoadOperation> Bundle::loadAssetAsync(const std::string& name) {
  auto s = std::make_shared<AssetOpState>();
  Handle<Bundle> self(this);
  MainQueue::post([s, self, name] {
    if (Bundle* b = self.get()) s->asset = Handle<Object>(b->loadAsset(name));
    s->done = true;
  });
  return std::make_shared<AssetLoadOperation>(s);
}

bool AssetLoadOperation::isDone() const { return s_->done; }
Object* AssetLoadOperation::asset() const { return s_->asset.get(); }

const nlohmann::json* Bundle::sceneDocument(const std::string& sceneName) {
  for (auto& s : data_.scenes) {
    if (s.name != sceneName) continue;
    auto it = scenes_.find(s.name);
    if (it != scenes_.end()) return &it->second;
    std::string error;
    auto doc = parseJsonText(data_.entries[s.entry], &error);
    if (!doc) {
      logError("[Bundle] " + data_.name + ": scene " + sceneName + ": " + error);
      return nullptr;
    }
    return &(scenes_[s.name] = std::move(*doc));
  }
  return nullptr;
}

void Bundle::unload(bool unloadAllLoadedObjects) {
  if (!unloadAllLoadedObjects)
    for (auto& [k, o] : objects_) keptObjects().push_back(std::move(o));
  objects_.clear();
  auto& v = openBundles();
  auto it = v.find(openNo_);
  if (it == v.end() || it->second.get() != this) return;
  std::unique_ptr<Bundle> self = std::move(it->second);
  v.erase(it);
  openByName().erase(data_.name);
  // Only this bundle's own names: closing costs what it closes.
  for (auto& a : data_.assets) {
    auto i = assetIndex().find(lower(a.path));
    if (i != assetIndex().end() && i->second == this) assetIndex().erase(i);
  }
  // `self` deletes this bundle on return.
}

}  // namespace engine
