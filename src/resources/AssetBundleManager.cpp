/*
 * Loads assets and scenes from bundles, together with the bundles they depend on, and closes a
 * bundle when its last use ends. A load turns a name into a key, opens the bundle, counts its
 * dependencies and records an entry; an unload takes these steps back. One bundle can be both an
 * asset and a dependency, so a record per bundle name counts its holders, while pins and links
 * keep entries alive outside their tables. Asynchronous loads take turns, yet synchronous ones can
 * run during their waits, so tables are looked up again afterwards.
 */
#include "src/resources/AssetBundleManager.h"

#include <algorithm>
#include <cstring>

#include "engine/assets/Resources.h"
#include "engine/core/Log.h"
#include "engine/platform/Files.h"
#include "engine/platform/Paths.h"
#include "src/core/GameLogger.h"
#include "src/core/GlobalDefine.h"
#include "src/resources/AssetPosition.h"
#include "src/resources/SortedEntries.h"

namespace tessar {
namespace {
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}
bool endsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}
// The object inside an asset's bundle: the name's last path element without extension.
std::string objectNameOf(const std::string& resName) {
  auto slash = resName.find_last_of('/');
  std::string last = slash == std::string::npos ? resName : resName.substr(slash + 1);
  // Only the last dot cuts: "ui/Icon.v2.ab" gives "Icon.v2", and a name without a dot is kept
  // whole.
  auto dot = last.find_last_of('.');
  return dot == std::string::npos ? last : last.substr(0, dot);
}
}  // namespace

AssetBundleManager::AssetBundleManager() { m_IsUseNewMenifest = true; }

AssetBundleManager::LoadingTurn::~LoadingTurn() {
  // The routine ends early when the manager goes; the turn then has nobody to give back to.
  if (AssetBundleManager* m = m_.get()) m->m_IsLoading = false;
}
AssetBundleManager::~AssetBundleManager() {
  // Entries out of the tables live as long as something points at them: let go of those pointers.
  for (auto& e : m_AssetBundle_Dict) {
    for (size_t i = 0; i < e.second.depCount; ++i) unpin(e.second.depAt(i));
    unhold(e.second.held);
  }
  for (auto* d : m_AtZero) unpin(d);
  for (auto& e : m_DependAB_Dict) unhold(e.second.held);
  for (auto* e : m_LinkedOut) AssetABTable::destroy(e);
}

std::string AssetBundleManager::CheckExtension(const std::string& resName) const {
  const std::string& ext = GlobalDefine::AssetBundleExt();
  return endsWith(resName, ext) ? resName : resName + ext;
}

std::string AssetBundleManager::sceneKey(const std::string& levelName) const {
  return lower(GlobalDefine::ScenesPath()) + "/" + lower(levelName) + GlobalDefine::AssetBundleExt();
}

std::string AssetBundleManager::locationKey(const std::string& name) const {
  return GlobalDefine::GameName() + "/" + lower(name);
}

std::vector<std::string> AssetBundleManager::MyGetDeps(const std::string& str) const { return depsOf(str); }

const std::vector<std::string>& AssetBundleManager::depsOf(const std::string& name) const {
  static const std::vector<std::string> none;
  auto it = m_DepandList_Dict.find(lower(name));
  return it == m_DepandList_Dict.end() ? none : it->second;
}

// The manifest is read once and kept by handle; after a failed read the handle is empty, so the
// next call tries again.
engine::BundleManifest* AssetBundleManager::gameManifest() {
  if (!IsCanUseManifest) GameLogger::LogError("&& [AssetBundleManager] error: IsCanUseManifest is false!");
  if (_gameManifest) return _gameManifest.get();
  engine::Bundle* b = RealGetAssetBundle(GlobalDefine::GameName());
  _gameBundle = engine::Handle<engine::Bundle>(b);
  if (!b) {
    GameLogger::LogError("&& [AssetBundleManager] error: _gameBundle == null!");
    return nullptr;
  }
  engine::Object* m = b->loadAsset(engine::BundleManifest::kObjectName);
  _gameManifest = engine::Handle<engine::BundleManifest>(
      m && m->isA(engine::BundleManifest::staticClass()) ? static_cast<engine::BundleManifest*>(m) : nullptr);
  // The manifest is used after its bundle is closed, so this passes false, unlike the unload(true)
  // calls that drop an asset's bundle.
  b->unload(false);
  _gameBundle.reset();
  return _gameManifest.get();
}

void AssetBundleManager::InitDepandList() {
  engine::BundleManifest* manifest = gameManifest();
  const std::string& game = GlobalDefine::GameName();
  for (auto& [key, state] : AssetPosition::Instance().m_AssetPath_Dict) {
    if (key.size() < 20 || endsWith(key, ".lua")) continue;
    // A key no longer than the game folder names no bundle (a long game name leaves short keys).
    if (key.size() <= game.size() + 1) continue;
    if (key.compare(game.size() + 1, 12, "dependencies") == 0) continue;
    std::string name = key.substr(game.size() + 1);
    // With the game name "demo", the key "demo/ui/login_panel.ab" (22 characters) is stored as
    // "ui/login_panel.ab". Asset entries point at these lists, so a list must stay at its address;
    // a second run replaces its contents in place.
    m_DepandList_Dict[name] = manifest ? manifest->allDependencies(name) : std::vector<std::string>{};
  }
}

// Counts one more holder on the record for the bundle's own name and returns that record, which
// the caller keeps for unhold. A null bundle has no record.
HeldABTable::Entry* AssetBundleManager::hold(const engine::Handle<engine::Bundle>& b) {
  engine::Bundle* bundle = b.get();
  if (!bundle) return nullptr;
  auto [it, fresh] = m_HeldByName.try_emplace(bundle->bundleName());
  HeldABTable::Entry* h = &*it;
  if (!fresh && h->second.ab != b) {
    // A bundle of that name that was closed from elsewhere: its holders keep the old record.
    m_HeldByName.detach(h);
    if (h->second.holders <= 0) HeldABTable::destroy(h);
    h = &*m_HeldByName.try_emplace(bundle->bundleName()).first;
  }
  h->second.ab = b;
  ++h->second.holders;
  return h;
}

// True means another entry still holds the bundle. A bundle that is both an asset and a dependency
// has two holders: the first unhold leaves 1 and returns true, the second removes the record and
// returns false, on which eraseAsset and eraseDepend close the bundle.
bool AssetBundleManager::unhold(HeldABTable::Entry* h) {
  if (!h) return false;
  if (--h->second.holders > 0) return true;
  if (HeldABTable::detached(h))
    HeldABTable::destroy(h);
  else
    m_HeldByName.erase(h);
  return false;
}

// Pins count the pointers held by asset entries and the sweep's list. An entry still in the table
// stays there at zero pins; a detached one is freed with its last.
void AssetBundleManager::unpin(DependABTable::Entry* d) {
  if (d && --d->second.pins <= 0 && DependABTable::detached(d)) DependABTable::destroy(d);
}

// Records a loaded asset or scene, replacing what the key held. Its dependencies must be loaded
// before this call, since only those already in the table can be pinned.
void AssetBundleManager::setAsset(const std::string& key, ABObjRef ref) {
  auto [it, fresh] = m_AssetBundle_Dict.try_emplace(key);
  ABObjRef& e = it->second;
  if (!fresh) {
    unhold(e.held);
    for (size_t i = 0; i < e.depCount; ++i) unpin(e.depAt(i));
  }
  const int32_t links = e.links;  // the asset manager's links are to the entry, whatever it holds
  e = std::move(ref);
  e.links = links;
  auto deps = m_DepandList_Dict.find(lower(key));
  e.deps = deps == m_DepandList_Dict.end() ? nullptr : &deps->second;
  e.held = hold(e.ab);
  const size_t n = e.deps ? e.deps->size() : 0;
  e.depCount = static_cast<uint32_t>(n);
  // The first kInlineDeps pointers sit in the entry itself; depMore gets a slot for each one
  // beyond, so a list two longer than that needs two.
  e.depMore.assign(n > ABObjRef::kInlineDeps ? n - ABObjRef::kInlineDeps : 0, nullptr);
  for (size_t i = 0; i < n; ++i) {
    // A dependency that did not load has no entry and leaves null here; unloadEntry then goes by
    // its name.
    DependABTable::Entry* d = (*e.deps)[i].empty() ? nullptr : m_DependAB_Dict.entry((*e.deps)[i]);
    if (d) ++d->second.pins;
    e.depAt(i) = d;
  }
}

// The count starts at 1 for the load that brought the bundle in. Replacing an entry leaves its
// pins alone, because asset entries may still point at it.
void AssetBundleManager::setDepend(const std::string& name, engine::Bundle* b) {
  auto [it, fresh] = m_DependAB_Dict.try_emplace(name);
  ABRefCount& d = it->second;
  if (!fresh) unhold(d.held);
  d.ab = engine::Handle<engine::Bundle>(b);
  d.refCount = 1;
  d.held = hold(d.ab);
}

void AssetBundleManager::eraseAsset(AssetABTable::Entry* e) {
  // The bundle is read out first, because erasing the entry destroys it, and is closed last, if no
  // other role holds it.
  engine::Bundle* b = e->second.ab.get();
  const bool held = unhold(e->second.held);
  for (size_t i = 0; i < e->second.depCount; ++i) unpin(e->second.depAt(i));
  if (e->second.links > 0) {
    // The hold and the pins were given back above; clearing them keeps a detached entry from
    // giving them back twice.
    e->second.held = nullptr;
    e->second.depCount = 0;
    m_AssetBundle_Dict.detach(e);
    m_LinkedOut.push_back(e);
  } else {
    m_AssetBundle_Dict.erase(e);
  }
  if (b && !held) b->unload(true);
}

void AssetBundleManager::eraseDepend(DependABTable::Entry* e) {
  engine::Bundle* b = e->second.ab.get();
  const bool held = unhold(e->second.held);
  e->second.held = nullptr;
  // An asset entry or the sweep's list still pointing at it keeps it, out of the table.
  if (e->second.pins > 0)
    m_DependAB_Dict.detach(e);
  else
    m_DependAB_Dict.erase(e);
  if (b && !held) b->unload(true);
}

engine::Bundle* AssetBundleManager::heldBundle(const std::string& key) const {
  // A bundle this manager already holds under another role would be refused if read again.
  std::string_view name = std::string_view(key).substr(std::min(key.size(), GlobalDefine::GameName().size() + 1));
  // Records are keyed by the bundle's own name, without the game folder: "demo/ui/a.ab" is looked
  // up as "ui/a.ab".
  HeldABTable::Entry* h = m_HeldByName.entry(name);
  if (!h) return nullptr;
  engine::Bundle* b = h->second.ab.get();
  // Closed from elsewhere: forget the name; the entries that hold the record keep it.
  if (!b) {
    m_HeldByName.detach(h);
    if (h->second.holders <= 0) HeldABTable::destroy(h);
  }
  return b;
}

// Looks for a read in progress, then a bundle opened by a finished read, then one held here, and
// opens the source only when these find nothing.
engine::Bundle* AssetBundleManager::RealGetAssetBundle(const std::string& _path) {
  if (GlobalDefine::IsABLog()) GameLogger::Log("&& [AssetBundleManager]:__RealGetAssetBundle() log: _path:" + _path);
  std::string key = locationKey(_path);
  // An asynchronous load reading this bundle right now: finish that read instead of opening it twice.
  auto reading = m_Reading.find(key);
  if (reading != m_Reading.end()) {
    auto op = reading->second;
    // Blocks until the read ends. The operation stays in m_Reading until its routine resumes, so
    // calls made before then get the same bundle.
    op->waitForCompletion();
    return op->bundle();
  }
  auto opened = m_Opened.find(key);
  if (opened != m_Opened.end() && opened->second) return opened->second.get();
  const AssetPosition::AssetState* state = AssetPosition::Instance().GetAssetState(key);
  if (!state) return nullptr;
  if (engine::Bundle* held = heldBundle(key)) return held;
  if (state->ApPos == AP_ABSOLUTE_PATH) {
    if (!engine::fileExists(state->AssetPath)) return nullptr;
    return engine::Bundle::loadFromFile(state->AssetPath);
  }
  engine::TextAsset* res = engine::Resources::loadText(state->AssetPath);
  return res ? engine::Bundle::loadFromMemory(res->bytes()) : nullptr;
}

engine::Routine AssetBundleManager::RealGetAssetBundleAsync(std::string _path, std::shared_ptr<YieldArg> yarg) {
  const Ref self = ref();  // every resume below first checks that the manager still lives
  if (GlobalDefine::IsABLog())
    GameLogger::Log("&& [AssetBundleManager]:__RealGetAssetBundleAsync() log: _path:" + _path);
  std::string key = locationKey(_path);
  const AssetPosition::AssetState* state = AssetPosition::Instance().GetAssetState(key);
  if (!state) {
    GameLogger::Log("[AssetBundleManager]:__RealGetAssetBundleAsync() log: can not find _path:" + _path);
    co_return;
  }
  if (engine::Bundle* held = heldBundle(key)) {
    yarg->m_AB = engine::Handle<engine::Object>(held);
    co_return;
  }
  std::shared_ptr<engine::BundleLoadOperation> op;
  if (state->ApPos == AP_ABSOLUTE_PATH) {
    if (!engine::fileExists(state->AssetPath)) co_return;
    op = engine::Bundle::loadFromFileAsync(state->AssetPath);
  } else {
    // Copied before the wait, so `state` is not used after it, when the position table may have
    // changed.
    std::string resPath = state->AssetPath;
    auto res = engine::Resources::loadTextAsync(resPath);
    co_await engine::operation(res);
    if (!self) co_return;
    auto* text = dynamic_cast<engine::TextAsset*>(res->asset());
    if (!text) {
      GameLogger::Log("[AssetBundleManager]:__RealGetAssetBundleAsync() log: " + engine::TextAsset::staticClass().name +
                      " == null path:" + _path);
      co_return;
    }
    op = engine::Bundle::loadFromMemoryAsync(text->bytes());
  }
  m_Reading[key] = op;
  while (!op->isDone()) co_await engine::nextFrame();
  if (!self) co_return;
  // Another read of the same key may have taken the slot, so it is cleared only if it still has
  // this operation.
  if (m_Reading[key] == op) m_Reading.erase(key);
  // Until its load records it, a synchronous load may need it too (it must not be opened twice).
  if (op->bundle()) m_Opened[key] = engine::Handle<engine::Bundle>(op->bundle());
  yarg->m_AB = engine::Handle<engine::Object>(op->bundle());
}

engine::Bundle* AssetBundleManager::LoadResource(const std::string& _path) {
  if (GlobalDefine::IsABLog()) GameLogger::Log("[AssetBundleManager]:LoadResource() log: _path:" + _path);
  if (_path.empty()) {
    engine::logInfo("[AssetBundleManager]::LoadResource() error: _path is null");
    return nullptr;
  }
  engine::Bundle* b = RealGetAssetBundle(_path);
  if (!b) {
    engine::logInfo("[AssetBundleManager]::LoadResource() : AssetBundle load fail, name:" + _path);
    return nullptr;
  }
  // Dependencies are counted only after the bundle itself has opened, so a failed load has nothing
  // to give back. LoadResourceAsync counts them first, so its callers must release them on
  // failure.
  DoLoadDependences(_path);
  return b;
}

void AssetBundleManager::DoLoadDependences(const std::string& _path) {
  if (!gameManifest()) return;
  for (auto& name : depsOf(_path))
    if (!name.empty()) DoLoadDependNotIterate(name);
}

void AssetBundleManager::DoLoadDependNotIterate(const std::string& name) {
  auto it = m_DependAB_Dict.find(name);
  if (it != m_DependAB_Dict.end()) {
    ++it->second.refCount;  // the sweep passes over one no longer at zero
    return;
  }
  engine::Bundle* b = RealGetAssetBundle(name);
  if (!b) {
    engine::logError("[AssetBundleManager]::__LoadDependNotIterate() error: AssetBundle load fail, _path:" + name);
    return;
  }
  setDepend(name, b);
}

engine::Routine AssetBundleManager::DoLoadDependencesAsync(std::string _path) {
  const Ref self = ref();
  if (!gameManifest()) co_return;
  // MyGetDeps gives a copy that lives in the routine's frame for the whole loop, so the stored
  // list can change during the waits.
  for (auto& name : MyGetDeps(_path)) {
    if (name.empty()) continue;
    co_await DoLoadDependNotIterateAsync(name);
    if (!self) co_return;
  }
}

engine::Routine AssetBundleManager::DoLoadDependNotIterateAsync(std::string name) {
  const Ref self = ref();
  auto it = m_DependAB_Dict.find(name);
  if (it != m_DependAB_Dict.end()) {
    ++it->second.refCount;
    co_return;
  }
  auto holder = std::make_shared<YieldArg>();
  // The table can change during this wait, so `it` must not be used after it without a new
  // look-up.
  co_await RealGetAssetBundleAsync(name, holder);
  if (!self) co_return;
  auto* b = static_cast<engine::Bundle*>(holder->m_AB.get());
  if (!b) {
    engine::logError("[AssetBundleManager]::__LoadDependNotIterateAsync() error: AssetBundle load fail, _path:" + name);
    co_return;
  }
  // A synchronous load may have recorded the same bundle while it was being read.
  it = m_DependAB_Dict.find(name);
  if (it != m_DependAB_Dict.end() && it->second.ab.get() == b) {
    ++it->second.refCount;
    co_return;
  }
  setDepend(name, b);
}

engine::Routine AssetBundleManager::LoadResourceAsync(std::string _path, std::shared_ptr<YieldArg> yarg) {
  const Ref self = ref();
  co_await engine::nextFrame();
  if (!self) co_return;
  if (GlobalDefine::IsABLog()) GameLogger::Log("[AssetBundleManager]:LoadResourceAsync() log: _path:" + _path);
  if (_path.empty()) {
    engine::logError("[AssetBundleManager]::LoadResourceAsync() error: _path is null");
    co_return;
  }
  co_await DoLoadDependencesAsync(_path);
  if (!self) co_return;
  co_await RealGetAssetBundleAsync(_path, yarg);
  if (!self) co_return;
  if (!yarg->m_AB) engine::logError("[AssetBundleManager]::LoadResourceAsync() error: AssetBundle load fail, name:" + _path);
}

engine::Object* AssetBundleManager::DoGetAsset(const std::string& resName) {
  if (GlobalDefine::IsABLog()) GameLogger::Log("[AssetBundleManager]:__GetAsset() log: resName:" + resName);
  std::string key = CheckExtension(resName);
  auto it = m_AssetBundle_Dict.find(key);
  // A repeated request adds no count, so one UnloadAB releases the asset however often it was
  // asked for. The handle gives null for a scene entry or an object destroyed since.
  if (it != m_AssetBundle_Dict.end()) return it->second.obj.get();
  engine::Bundle* b = LoadResource(key);
  if (!b) {
    GameLogger::Log("[AssetBundleManager]:__GetAsset() : load ab fail, name:" + resName);
    return nullptr;
  }
  std::string objName = objectNameOf(resName);
  engine::Object* obj = b->loadAsset(objName);
  if (!obj) {
    GameLogger::Log("[AssetBundleManager]:__GetAsset() : ab name:" + resName + " has not object:" + objName);
    // Close it and give its dependency counts back, so a later load can read it again.
    closeBundle(b);
    DoUnloadDependences(key);
    return nullptr;
  }
  setAsset(key, ABObjRef(obj, b));
  return obj;
}

engine::Routine AssetBundleManager::GetAssetAsync(std::string resName, std::shared_ptr<YieldArg> yarg) {
  const Ref self = ref();
  co_await engine::nextFrame();
  if (!self) co_return;
  co_await DoGetAssetAsync(resName, yarg);
}

engine::Routine AssetBundleManager::DoGetAssetAsync(std::string resName, std::shared_ptr<YieldArg> yarg) {
  const Ref self = ref();
  while (self && self->m_IsLoading) co_await engine::nextFrame();
  if (!self) co_return;
  // Held to the end of the routine and given back on each co_return, so asynchronous asset and
  // scene loads run one at a time.
  LoadingTurn turn(this);
  if (GlobalDefine::IsABLog()) GameLogger::Log("[AssetBundleManager]:__GetAssetAsync() log: resName:" + resName);
  std::string key = CheckExtension(resName);
  std::string objName = objectNameOf(resName);
  auto it = m_AssetBundle_Dict.find(key);
  if (it != m_AssetBundle_Dict.end()) {
    yarg->m_Obj = it->second.obj;
    co_return;
  }
  co_await LoadResourceAsync(key, yarg);
  if (!self) co_return;
  auto* b = static_cast<engine::Bundle*>(yarg->m_AB.get());
  if (!b) {
    GameLogger::LogError("[AssetBundleManager]:__GetAssetAsync() error: load ab fail, name:" + resName);
    // Its dependencies were counted before the read failed; nobody will release them.
    DoUnloadDependences(key);
    co_return;
  }
  it = m_AssetBundle_Dict.find(key);
  if (it != m_AssetBundle_Dict.end()) {
    // A synchronous load finished the same bundle meanwhile and counted its dependencies already.
    DoUnloadDependences(key);
    yarg->m_Obj = it->second.obj;
    co_return;
  }
  auto req = b->loadAssetAsync(objName);
  co_await engine::operation(req);
  if (!self) co_return;
  engine::Object* obj = req->asset();
  // Looked up once more because a synchronous load may have recorded the asset while the object
  // was being read; that load has its own counts, so this one's are returned.
  it = m_AssetBundle_Dict.find(key);
  if (it != m_AssetBundle_Dict.end()) {
    DoUnloadDependences(key);
    yarg->m_Obj = it->second.obj;
    co_return;
  }
  if (!obj) {
    GameLogger::LogError("[AssetBundleManager]:__GetAssetAsync() error: ab name:" + resName + " has not object:" + objName);
    // Read again through the handle, which is empty if the bundle was closed during the wait.
    if (engine::Bundle* still = static_cast<engine::Bundle*>(yarg->m_AB.get())) closeBundle(still);
    yarg->m_AB.reset();
    DoUnloadDependences(key);
    co_return;
  }
  setAsset(key, ABObjRef(obj, b));
  yarg->m_Obj = engine::Handle<engine::Object>(obj);
}

bool AssetBundleManager::stillHeld(const engine::Bundle* b) const {
  // A dependency at zero keeps its bundle until the sweep removes its entry.
  const HeldABTable::Entry* h = m_HeldByName.entry(b->bundleName());
  return h && h->second.holders > 0 && h->second.ab.get() == b;
}

// Used when a load opened a bundle but found no object in it; the bundle stays open if another
// entry holds it.
void AssetBundleManager::closeBundle(engine::Bundle* b) {
  if (b && !stillHeld(b)) b->unload(true);
}

AssetABTable::Entry* AssetBundleManager::assetEntry(const std::string& _path) const {
  const std::string& ext = GlobalDefine::AssetBundleExt();
  if (endsWith(_path, ext)) return m_AssetBundle_Dict.entry(_path);
  // The key with its extension, built on the stack when short (every release comes here).
  char buf[256];
  // With an extension of 3 characters, a path of 253 just fits the 256 bytes and one of 254 takes
  // the allocating look-up. No terminator is needed, as the view carries its length.
  if (_path.size() + ext.size() > sizeof buf) return m_AssetBundle_Dict.entry(_path + ext);
  std::memcpy(buf, _path.data(), _path.size());
  std::memcpy(buf + _path.size(), ext.data(), ext.size());
  return m_AssetBundle_Dict.entry(std::string_view(buf, _path.size() + ext.size()));
}

void AssetBundleManager::UnloadAB(const std::string& _path) {
  if (AssetABTable::Entry* e = assetEntry(_path)) unloadEntry(e);
}

// Hands out the entry itself, so a later release needs no look-up by path. The link keeps the
// entry's memory valid after it leaves the table, until UnlinkAsset or UnloadLinked gives the link
// back.
AssetABTable::Entry* AssetBundleManager::LinkAsset(const std::string& _path) {
  AssetABTable::Entry* e = assetEntry(_path);
  if (e) ++e->second.links;
  return e;
}

// Dropping a link does not unload: an entry still in the table stays loaded. A detached one is
// freed with its last link, and the caller's pointer is dead after that.
void AssetBundleManager::UnlinkAsset(AssetABTable::Entry* e) {
  if (--e->second.links > 0 || !AssetABTable::detached(e)) return;
  std::erase(m_LinkedOut, e);
  AssetABTable::destroy(e);
}

void AssetBundleManager::UnloadLinked(AssetABTable::Entry* e, const std::string& _path) {
  if (AssetABTable::detached(e)) {
    // Released already: whatever holds the path now is what UnloadAB would release.
    UnlinkAsset(e);
    UnloadAB(_path);
    return;
  }
  // The caller's link goes first, so that eraseAsset can free the entry outright when no other
  // link remains.
  --e->second.links;
  unloadEntry(e);
}

void AssetBundleManager::unloadEntry(AssetABTable::Entry* e) {
  // Its dependency entries are let go of only after the counts are given back.
  const std::vector<std::string>* deps = e->second.deps;
  const size_t n = e->second.depCount;
  std::array<DependABTable::Entry*, ABObjRef::kInlineDeps> inl{};
  std::vector<DependABTable::Entry*> more;
  for (size_t i = 0; i < n; ++i) {
    // Nulling the slot moves the pin to this method: eraseAsset would otherwise unpin the entry,
    // and a detached one could be freed while it is still needed below.
    DependABTable::Entry*& at = e->second.depAt(i);
    if (i < inl.size())
      inl[i] = at;
    else
      more.push_back(at);
    at = nullptr;  // the pins move here
  }
  eraseAsset(e);
  // Loading counts dependencies only when there is a manifest, so without one there is nothing to
  // give back.
  const bool counted = gameManifest() != nullptr;
  for (size_t i = 0; i < n; ++i) {
    DependABTable::Entry* d = i < inl.size() ? inl[i] : more[i - inl.size()];
    if (counted) {
      if (d && !DependABTable::detached(d))
        countDown(d);
      else if (i < deps->size() && !(*deps)[i].empty())
        DoUnloadDependNotIterate((*deps)[i]);  // none when it loaded, or gone since: whoever holds the name now
    }
    // countDown may have taken the entry out of its table; the pin kept it alive until here, where
    // it is freed if this pin was the last.
    unpin(d);
  }
}

// Undoes DoLoadDependences for a load that left no asset entry of its own to release them.
void AssetBundleManager::DoUnloadDependences(const std::string& _path) {
  for (auto& name : depsOf(_path))
    if (!name.empty()) DoUnloadDependNotIterate(name);
}

void AssetBundleManager::DoUnloadDependNotIterate(const std::string& name) {
  if (DependABTable::Entry* d = m_DependAB_Dict.entry(name)) countDown(d);
}

void AssetBundleManager::countDown(DependABTable::Entry* d) {
  if (--d->second.refCount > 0) return;
  if (GlobalDefine::IsUnloadABNow()) {
    eraseDepend(d);
  } else if (!d->second.atZero) {
    // atZero keeps an entry on the list once. If the count falls to 0, is loaded back to 1 and
    // falls to 0 again before the sweep, the second fall finds the flag set and adds nothing.
    d->second.atZero = true;
    ++d->second.pins;
    m_AtZero.push_back(d);
  }
}

void AssetBundleManager::UnloadUnusedAssetBundle() {
  if (GlobalDefine::IsUnloadABNow()) return;
  // Only the dependencies at zero, in name order: the sweep costs what it releases.
  auto gone = std::move(m_AtZero);
  m_AtZero.clear();
  std::sort(gone.begin(), gone.end(), [](auto* a, auto* b) { return a->first < b->first; });
  for (auto* d : gone) {
    d->second.atZero = false;
    // The list's pin goes before eraseDepend looks at the pins, so the entry is erased outright
    // unless an asset entry still points at it.
    --d->second.pins;
    if (DependABTable::detached(d)) {
      if (d->second.pins <= 0) DependABTable::destroy(d);
    } else if (d->second.refCount <= 0) {
      // Reached only at zero: a dependency loaded again since it was queued just leaves the list.
      eraseDepend(d);
    }
  }
}

void AssetBundleManager::RealLoadLevel(const std::string& levelName) {
  std::string key = sceneKey(levelName);
  if (m_AssetBundle_Dict.count(key)) return;
  engine::Bundle* b = LoadResource(key);
  if (!b) {
    GameLogger::LogError("[AssetBundleManager]:__RealLoadLevel() error: load ab fail, name:" +
                         key.substr(0, key.size() - GlobalDefine::AssetBundleExt().size()));
    return;
  }
  // A scene has no object to keep; the entry is there to hold the bundle open and to pin the
  // dependencies.
  setAsset(key, ABObjRef(nullptr, b));
}

void AssetBundleManager::LoadLevelAB(const std::string& levelName, engine::LoadSceneMode mode) {
  if (!GlobalDefine::IsUsePrefab()) RealLoadLevel(levelName);
  engine::SceneLoader::loadScene(levelName, mode);
}

engine::Routine AssetBundleManager::RealLoadLevelAsync(std::string levelName, std::shared_ptr<YieldArg> yarg) {
  const Ref self = ref();
  while (self && self->m_IsLoading) co_await engine::nextFrame();
  if (!self) co_return;
  LoadingTurn turn(this);
  std::string key = sceneKey(levelName);
  if (m_AssetBundle_Dict.count(key)) co_return;
  co_await LoadResourceAsync(key, yarg);
  if (!self) co_return;
  auto* b = static_cast<engine::Bundle*>(yarg->m_AB.get());
  if (!b) {
    GameLogger::LogError("[AssetBundleManager]:__RealLoadLevel() error: load ab fail, name:" +
                         key.substr(0, key.size() - GlobalDefine::AssetBundleExt().size()));
    DoUnloadDependences(key);
    co_return;
  }
  // A synchronous load of the scene may have finished during the wait; its entry stays and only
  // this load's dependency counts are returned.
  if (m_AssetBundle_Dict.count(key)) {
    DoUnloadDependences(key);
    co_return;
  }
  setAsset(key, ABObjRef(nullptr, b));
}

engine::Routine AssetBundleManager::LoadLevelABAsync(std::string levelName, engine::LoadSceneMode mode,
                                                     std::shared_ptr<YieldArg> yarg) {
  const Ref self = ref();
  co_await engine::nextFrame();
  if (!self) co_return;
  if (!GlobalDefine::IsUsePrefab()) co_await RealLoadLevelAsync(levelName, yarg);
  if (!self) co_return;
  auto op = engine::SceneLoader::loadSceneAsync(levelName, mode);
  co_await engine::operation(op);
}

void AssetBundleManager::UnLoadLevelAB(const std::string& levelName) {
  // assetEntry adds the extension, which gives the key sceneKey builds, so the level name's case
  // does not matter.
  UnloadAB(lower(GlobalDefine::ScenesPath()) + "/" + lower(levelName));
}

std::string AssetBundleManager::Relation2FullPath(const std::string& resName) const {
  return GlobalDefine::CurDataPath() + "/" + resName;
}

std::string AssetBundleManager::FullPath2Relation(const std::string& fullPath) const {
  std::string s = fullPath;
  std::replace(s.begin(), s.end(), '\\', '/');
  const std::string data = engine::Paths::package();
  // With the package folder "C:/game/data", "C:/game/data/ui/a.png" becomes "Assets/ui/a.png". The
  // search goes on 6 characters later, past the inserted "Assets", so it cannot match its own
  // output and loop for ever; an empty folder would match everywhere and is left out.
  for (size_t pos = 0; !data.empty() && (pos = s.find(data, pos)) != std::string::npos; pos += 6) s.replace(pos, data.size(), "Assets");
  return s;
}

void AssetBundleManager::PrintABRefCount() const {
  const std::string sep = "[AssetBundleManager]========================================";
  GameLogger::Log(sep);
  // Sorted, so the output does not depend on the table's internal order.
  for (auto* e : sortedEntries(m_AssetBundle_Dict)) GameLogger::Log(std::string(e->first));
  GameLogger::Log(sep);
  for (auto* e : sortedEntries(m_DependAB_Dict))
    GameLogger::Log(std::string(e->first) + " ==== ref count:" + std::to_string(e->second.refCount));
}

}  // namespace tessar
