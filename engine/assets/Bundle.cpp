/*
 * Opens asset bundles, keeps track of the open ones and creates their objects on first request.
 * Every way of opening ends in adopt, which packs the parsed data into one memory block and enters
 * the bundle in the name index, the asset index and the open list. Loading an asset may pull in
 * others through findAsset, possibly from other bundles. Asynchronous opening reads and parses on
 * a worker, but adoption runs on the main thread, because the indexes and lists have no lock.
 * Unloading frees or sets aside the loaded objects, unregisters the bundle and then deletes it.
 */
#include "engine/assets/Bundle.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <new>

#include "engine/assets/BundleManifest.h"
#include "engine/assets/IoWorker.h"
#include "engine/core/Log.h"
#include "engine/core/Thread.h"
#include "engine/data/DataAssets.h"
#include "engine/data/Document.h"
#include "engine/platform/Files.h"

namespace engine {

// Shared by the worker, the queued completion and the caller's operation. The mutex guards the
// hand-over of data and error; once parsed is set the worker writes nothing more here, so the main
// thread can then read them without the lock.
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

// Keyed by each bundle's own name and each asset's lower-case full name, in the bundle's block;
// each remembers its slot, so closing a bundle among thousands erases without a search.
struct Bundle::NameAccess : ExactName {
  static std::string_view name(const Bundle& b) { return b.name_; }
  static uint32_t& slot(Bundle& b) { return b.nameAt_; }
};
struct Bundle::AssetAccess : ExactName {
  static std::string_view name(const AssetSlot& a) { return a.lowerPath; }
  static uint32_t& slot(const AssetSlot& a) { return a.indexAt; }
};
Bundle::OpenIndex& Bundle::openByName() {
  // Allocated once and never deleted, so the index is still usable while other static objects are
  // being destroyed.
  static auto* m = new OpenIndex();
  return *m;
}
Bundle::AssetIndex& Bundle::assetIndex() {
  static auto* m = new AssetIndex();
  return *m;
}

namespace {
// Open bundles in the order opened, with holes where closed ones were; each bundle keeps its
// place, so closing one is no search and touches no neighbour.
struct OpenList {
  std::vector<std::unique_ptr<Bundle>> v;
  // Number of null entries in v; each place that empties or removes an entry has to keep it in
  // step, since adopt decides on compaction by it.
  size_t holes = 0;
};
OpenList& openBundles() {
  static auto* v = new OpenList();
  return *v;
}
// Objects kept alive after their bundle was closed without them.
std::vector<std::unique_ptr<Object>>& keptObjects() {
  static auto* v = new std::vector<std::unique_ptr<Object>>();
  return *v;
}
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}
// Compares `query` in lower case with an already lower-case key, bytes as unsigned (as the keys
// are sorted), without building the lowered text.
int compareLowered(std::string_view query, std::string_view key) {
  const size_t n = std::min(query.size(), key.size());
  for (size_t i = 0; i < n; ++i) {
    int a = std::tolower(static_cast<unsigned char>(query[i]));
    int b = static_cast<unsigned char>(key[i]);
    if (a != b) return a < b ? -1 : 1;
  }
  return query.size() < key.size() ? -1 : query.size() > key.size() ? 1 : 0;
}

}  // namespace

// The pointers were built by placement new inside a byte array, whose release runs no destructors,
// so they are destroyed by hand. A bundle that was never packed has an empty span here.
Bundle::~Bundle() {
  for (auto& o : objects()) o.~unique_ptr();
}

void Bundle::pack(const BundleData& data) {
  // Each distinct entry an asset or scene reads is stored once; the rest (the index) is dropped.
  std::map<std::string_view, uint32_t> entryNo;
  std::vector<const std::string*> entryBytes;
  // Gives each distinct entry a number in order of first use; assets naming the same entry get the
  // same number, and so the same bytes and the same object slot.
  auto number = [&](const std::string& entry) {
    auto [it, fresh] = entryNo.emplace(entry, static_cast<uint32_t>(entryBytes.size()));
    if (fresh) entryBytes.push_back(&data.entries.at(entry));
    return it->second;
  };
  size_t chars = 0;
  for (auto& a : data.assets) {
    number(a.entry);
    // Name and path are each stored twice, as written and in lower case. Name "Box", path
    // "a/Box.x" and type "text" need 2 * (3 + 7) + 4 = 24 characters. This sum must match the put
    // calls below, which do no bounds check.
    chars += 2 * (a.name.size() + a.path.size()) + a.type.size();
  }
  for (auto& sc : data.scenes) {
    number(sc.entry);
    chars += sc.name.size();
  }
  for (auto* b : entryBytes) chars += b->size();
  chars += data.name.size();
  assetCount_ = static_cast<uint32_t>(data.assets.size());
  sceneCount_ = static_cast<uint32_t>(data.scenes.size());
  entryCount_ = static_cast<uint32_t>(entryBytes.size());
  // The loaded objects' table is in the block too, so closing frees no table of its own.
  const size_t slots = assetCount_ * sizeof(AssetSlot) + 2 * assetCount_ * sizeof(KeySlot) +
                       sceneCount_ * sizeof(SceneSlot) + entryCount_ * sizeof(std::unique_ptr<Object>);
  // The arrays follow one another without padding, which is right only while their alignments are
  // equal.
  static_assert(alignof(AssetSlot) == alignof(KeySlot) && alignof(KeySlot) == alignof(SceneSlot) &&
                alignof(SceneSlot) == alignof(std::unique_ptr<Object>));
  // Block order is asset slots, key slots, scene slots, object pointers, then characters. The span
  // accessors below repeat this arithmetic, so a change to the order must be made in both places.
  block_ = std::make_unique_for_overwrite<std::byte[]>(slots + chars);
  char* text = reinterpret_cast<char*>(block_.get() + slots);
  // Appends the characters at the text cursor and returns a view of the copy, so no slot refers to
  // data, which may go away after packing.
  auto put = [&](std::string_view v, bool lowered = false) {
    char* at = text;
    for (char c : v) *text++ = lowered ? static_cast<char>(std::tolower(static_cast<unsigned char>(c))) : c;
    return std::string_view(at, v.size());
  };
  name_ = put(data.name);
  std::vector<std::string_view> bytes;
  for (auto* b : entryBytes) bytes.push_back(put(*b));
  auto* assetSlots = reinterpret_cast<AssetSlot*>(block_.get());
  auto* keySlots = reinterpret_cast<KeySlot*>(assetSlots + assetCount_);
  auto* sceneSlots = reinterpret_cast<SceneSlot*>(keySlots + 2 * assetCount_);
  for (uint32_t i = 0; i < assetCount_; ++i) {
    const auto& a = data.assets[i];
    const uint32_t e = entryNo.at(a.entry);
    auto* slot = new (assetSlots + i)
        AssetSlot{put(a.name), put(a.path), put(a.type), bytes[e], put(a.path, true), e, kNoSlot, this};
    // Two keys per asset, both leading back to it by order / 2: asset 3 has orders 6 and 7. The
    // full-name key reuses the slot's lowerPath and needs no characters of its own.
    new (keySlots + 2 * i) KeySlot{put(a.name, true), 2 * i};
    new (keySlots + 2 * i + 1) KeySlot{slot->lowerPath, 2 * i + 1};
  }
  // Equal keys are ordered by asset, so the lower_bound in entryFor lands on the earliest asset
  // with that name.
  std::sort(keySlots, keySlots + 2 * assetCount_,
            [](const KeySlot& x, const KeySlot& y) { return x.key != y.key ? x.key < y.key : x.order < y.order; });
  for (uint32_t i = 0; i < sceneCount_; ++i)
    new (sceneSlots + i) SceneSlot{put(data.scenes[i].name), bytes[entryNo.at(data.scenes[i].entry)]};
  auto* objs = reinterpret_cast<std::unique_ptr<Object>*>(sceneSlots + sceneCount_);
  // The slots start as null pointers, which loadAsset reads as not loaded yet.
  for (uint32_t i = 0; i < entryCount_; ++i) new (objs + i) std::unique_ptr<Object>();
}

std::span<const Bundle::AssetSlot> Bundle::assets() const {
  return {reinterpret_cast<const AssetSlot*>(block_.get()), assetCount_};
}
std::span<const Bundle::KeySlot> Bundle::keys() const {
  return {reinterpret_cast<const KeySlot*>(assets().data() + assetCount_), 2 * size_t(assetCount_)};
}
std::span<const Bundle::SceneSlot> Bundle::scenes() const {
  return {reinterpret_cast<const SceneSlot*>(keys().data() + 2 * assetCount_), sceneCount_};
}
std::span<std::unique_ptr<Object>> Bundle::objects() const {
  // Without a block there is nothing to compute an address from; the destructor relies on this for
  // bundles that were never packed.
  if (!block_) return {};
  auto* at = const_cast<SceneSlot*>(scenes().data() + sceneCount_);
  return {reinterpret_cast<std::unique_ptr<Object>*>(at), entryCount_};
}

Bundle* Bundle::adopt(const BundleData& data) {
  if (findLoaded(data.name)) {
    logError("[Bundle] " + data.name + " cannot be opened: a bundle of that name is already open");
    return nullptr;
  }
  auto b = std::make_unique<Bundle>();
  b->setName(data.name);
  // Packing comes before any indexing, because the indexes take their names from views into the
  // block and keep pointers to its slots.
  b->pack(data);
  Bundle* raw = b.get();
  // The first open bundle with an asset keeps it in the index.
  for (auto& a : raw->assets())
    if (!assetIndex().find(a.lowerPath)) assetIndex().insert(&a);
  openByName().insert(raw);
  auto& open = openBundles();
  // Holes close up when the list would grow with half of it holes (trailing ones went already).
  if (open.holes > 16 && open.holes * 2 > open.v.size()) {
    std::erase(open.v, nullptr);
    for (size_t i = 0; i < open.v.size(); ++i) open.v[i]->openAt_ = i;
    open.holes = 0;
  }
  raw->openAt_ = open.v.size();
  open.v.push_back(std::move(b));
  raw->open_ = true;
  return raw;
}

Bundle* Bundle::loadFromMemory(const std::string& bytes) {
  std::string error;
  auto data = parseBundle(bytes, &error);
  if (!data) {
    logError("[Bundle] cannot open bundle from memory: " + error);
    return nullptr;
  }
  return adopt(*data);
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
  return adopt(*data);
}

namespace {
// The lambdas share the state, so the bundle is opened even if the caller drops the returned
// operation.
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
    // Adoption is queued to the main thread. If the caller has already waited, this finds done set
    // and returns at once.
    MainQueue::post([s] { BundleLoadOperation(s).waitForCompletion(); });
  });
  return std::make_shared<BundleLoadOperation>(s);
}
}  // namespace

std::shared_ptr<BundleLoadOperation> Bundle::loadFromFileAsync(const std::string& path) {
  return startOp(path, [path] { return readFileBytes(path); });
}

std::shared_ptr<BundleLoadOperation> Bundle::loadFromMemoryAsync(std::string bytes) {
  // The bytes are held through a shared pointer so that copying the reader does not copy the whole
  // archive.
  auto shared = std::make_shared<std::string>(std::move(bytes));
  return startOp("memory", [shared]() -> std::optional<std::string> { return *shared; });
}

bool BundleLoadOperation::isDone() const { return s_->done; }
Bundle* BundleLoadOperation::bundle() const { return s_->bundle.get(); }

void BundleLoadOperation::waitForCompletion() {
  if (s_->done) return;
  {
    std::unique_lock lock(s_->m);
    // The predicate covers a worker that finished before the wait began, when the notification has
    // already passed.
    s_->cv.wait(lock, [&] { return s_->parsed; });
  }
  // Set on failure too, so code polling isDone does not wait forever; bundle() then reads null.
  s_->done = true;
  if (!s_->data) {
    logError("[Bundle] cannot open " + s_->source + ": " + s_->error);
    return;
  }
  s_->bundle = Handle<Bundle>(Bundle::adopt(*s_->data));
  // The bundle has its own packed copy by now, so the parsed archive can be released while the
  // operation lives on.
  s_->data.reset();
}

std::vector<Bundle*> Bundle::loaded() {
  std::vector<Bundle*> out;
  for (auto& b : openBundles().v)
    if (b) out.push_back(b.get());
  return out;
}

Bundle* Bundle::findLoaded(const std::string& bundleName) {
  return openByName().find(bundleName);
}

void Bundle::unloadAll(bool unloadAllLoadedObjects) {
  auto& open = openBundles();
  // Each unload takes the last bundle out and trims trailing holes, so the list shrinks on every
  // pass. Bundles close in reverse order of opening.
  while (!open.v.empty()) {
    if (open.v.back())
      open.v.back()->unload(unloadAllLoadedObjects);
    else
      open.v.pop_back(), --open.holes;
  }
  // Cleared last, so objects set aside by earlier unloads go too.
  if (unloadAllLoadedObjects) keptObjects().clear();
}

Object* Bundle::findAsset(const std::string& assetPath) {
  const AssetSlot* a = assetIndex().find(lower(assetPath));
  return a ? a->owner->loadAsset(assetPath) : nullptr;
}

const Bundle::AssetSlot* Bundle::entryFor(std::string_view name) const {
  auto k = keys();
  // The keys are already lower case, so only the query is folded, character by character. The
  // second comparison on the next statement rejects a position that is merely where the name would
  // be inserted.
  auto it = std::lower_bound(k.begin(), k.end(), name,
                             [](const KeySlot& key, std::string_view q) { return compareLowered(q, key.key) > 0; });
  return it == k.end() || compareLowered(name, it->key) != 0 ? nullptr : &assets()[it->order / 2];
}

bool Bundle::contains(const std::string& name) const { return entryFor(name) != nullptr; }

std::vector<std::string> Bundle::assetNames() const {
  std::vector<std::string> out;
  for (auto& a : assets()) out.emplace_back(a.path);
  return out;
}

std::vector<std::string> Bundle::sceneNames() const {
  std::vector<std::string> out;
  for (auto& s : scenes()) out.emplace_back(s.name);
  return out;
}

Object* Bundle::loadAsset(const std::string& name) {
  const AssetSlot* e = entryFor(name);
  if (!e) return nullptr;
  // Objects are held by entry, so two assets that share an entry return one object, named after
  // whichever was loaded first.
  if (Object* held = objects()[e->entry].get()) return held;
  // Assets that refer to each other (a cycle the packer would have refused) must not recurse.
  static std::vector<std::pair<const Bundle*, uint32_t>> loading;
  // Bundle and entry together identify a load in progress, since entry numbers repeat between
  // bundles.
  std::pair<const Bundle*, uint32_t> me{this, e->entry};
  if (std::find(loading.begin(), loading.end(), me) != loading.end()) {
    logError("[Bundle] " + std::string(name_) + ": " + std::string(e->path) + " refers to itself through its references");
    return nullptr;
  }
  loading.push_back(me);
  // Removes the mark on every way out, including failures and exceptions. Nested loads finish
  // first, so the last element is this call's own.
  struct Pop {
    ~Pop() { loading.pop_back(); }
  } pop;
  std::unique_ptr<Object> obj;
  if (e->type == "text") {
    obj = std::make_unique<TextAsset>(std::string(e->bytes));
  } else {
    std::string error;
    auto doc = parseJsonText(std::string(e->bytes), &error);
    if (doc && e->type == "manifest") {
      obj = BundleManifest::fromJson(*doc, &error);
    } else if (doc) {
      // The callback resolves references by full name through the index of open assets, which can
      // re-enter loadAsset on this or another bundle.
      obj = createAssetFromDocument(*doc, std::string(e->name), [](const std::string& n) { return Bundle::findAsset(n); },
                                    &error);
    }
    if (!obj) {
      logError("[Bundle] " + std::string(name_) + ": cannot load " + std::string(e->path) + ": " + error);
      return nullptr;
    }
  }
  obj->setName(std::string(e->name));
  Object* raw = obj.get();
  // The table was sized once, so a nested load of another asset of this bundle left it in place.
  objects()[e->entry] = std::move(obj);
  return raw;
}

std::shared_ptr<AssetLoadOperation> Bundle::loadAssetAsync(const std::string& name) {
  auto s = std::make_shared<AssetOpState>();
  // A handle rather than a raw pointer: if the bundle is closed before the queue runs, the
  // operation still completes, with a null asset. The loading itself happens on the main queue,
  // not on the worker.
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
  for (auto& s : scenes()) {
    // Scene names must match exactly, including case, unlike asset names.
    if (s.name != sceneName) continue;
    auto it = scenes_.find(sceneName);
    if (it != scenes_.end()) return &it->second;
    std::string error;
    auto doc = parseJsonText(std::string(s.bytes), &error);
    if (!doc) {
      logError("[Bundle] " + std::string(name_) + ": scene " + sceneName + ": " + error);
      return nullptr;
    }
    // Parsed once and kept; map elements do not move, so the pointer stays valid until the bundle
    // is deleted. A failed parse is not remembered and is tried again on the next call.
    return &(scenes_[sceneName] = std::move(*doc));
  }
  return nullptr;
}

void Bundle::unload(bool unloadAllLoadedObjects) {
  for (auto& o : objects())
    if (o) {
      if (unloadAllLoadedObjects)
        o.reset();
      else
        keptObjects().push_back(std::move(o));
    }
  // A bundle that adopt never registered has no place in the list or indexes to give up.
  if (!open_) return;
  open_ = false;
  auto& open = openBundles();
  // Ownership moves to a local so the bundle survives the rest of this function, which still reads
  // its slots and names to clear the indexes.
  std::unique_ptr<Bundle> self = std::move(open.v[openAt_]);
  ++open.holes;
  while (!open.v.empty() && !open.v.back()) open.v.pop_back(), --open.holes;
  openByName().erase(this);
  // Only this bundle's own names, by their slots: closing costs what it closes.
  for (auto& a : assets()) assetIndex().erase(&a);
  // `self` deletes this bundle on return.
}

}  // namespace engine
