#include "src/resources/AssetBundleManager.h"

#include <algorithm>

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
  auto dot = last.find_last_of('.');
  return dot == std::string::npos ? last : last.substr(0, dot);
}
}  // namespace

AssetBundleManager::AssetBundleManager() { m_IsUseNewMenifest = true; }

AssetBundleManager::LoadingTurn::~LoadingTurn() {
  // The routine ends early when the manager goes; the turn then has nobody to give back to.
  if (AssetBundleManager* m = m_.get()) m->m_IsLoading = false;
}
AssetBundleManager::~AssetBundleManager() = default;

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
    m_DepandList_Dict[name] = manifest ? manifest->allDependencies(name) : std::vector<std::string>{};
  }
}

namespace {
uint64_t holderKey(engine::ObjectId id) { return (static_cast<uint64_t>(id.index) << 32) | id.gen; }
}  // namespace

namespace {
// Bundle names are ASCII paths; the table's hash and equality agree on this folding, so a lookup
// never depends on the process locale.
unsigned char foldCase(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c; }
}  // namespace

size_t AssetBundleManager::NoCaseHash::operator()(std::string_view s) const {
  size_t h = 14695981039346656037ull;  // FNV-1a over the folded bytes
  for (unsigned char c : s) h = (h ^ foldCase(c)) * 1099511628211ull;
  return h;
}

bool AssetBundleManager::NoCaseEqual::operator()(std::string_view a, std::string_view b) const {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (foldCase(static_cast<unsigned char>(a[i])) != foldCase(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

void AssetBundleManager::hold(const engine::Handle<engine::Bundle>& b) {
  if (!b) return;
  ++m_Holders[holderKey(b.id())];
  auto [it, fresh] = m_HeldByName.try_emplace(b->bundleName(), b);
  if (!fresh) it->second = b;
}

bool AssetBundleManager::unhold(const engine::Handle<engine::Bundle>& b) {
  auto it = m_Holders.find(holderKey(b.id()));
  if (it == m_Holders.end()) return false;
  if (--it->second > 0) return true;
  m_Holders.erase(it);
  // A bundle closed from elsewhere leaves its name behind; heldBundle drops it when it meets it.
  if (!b) return false;
  auto named = m_HeldByName.find(std::string_view(b->bundleName()));
  if (named != m_HeldByName.end() && named->second == b) m_HeldByName.erase(named);
  return false;
}

void AssetBundleManager::setAsset(const std::string& key, ABObjRef ref) {
  auto [it, fresh] = m_AssetBundle_Dict.try_emplace(key);
  if (!fresh) unhold(it->second.ab);
  it->second = std::move(ref);
  auto deps = m_DepandList_Dict.find(lower(key));
  it->second.deps = deps == m_DepandList_Dict.end() ? nullptr : &deps->second;
  hold(it->second.ab);
}

void AssetBundleManager::setDepend(const std::string& name, engine::Bundle* b) {
  auto [it, fresh] = m_DependAB_Dict.try_emplace(name);
  if (!fresh) unhold(it->second.ab);
  it->second = ABRefCount(b);
  hold(it->second.ab);
  m_AtZero.erase(name);
}

void AssetBundleManager::eraseAsset(std::unordered_map<std::string, ABObjRef>::iterator it) {
  engine::Bundle* b = it->second.ab.get();
  const bool held = unhold(it->second.ab);
  m_AssetBundle_Dict.erase(it);
  if (b && !held) b->unload(true);
}

void AssetBundleManager::eraseDepend(std::unordered_map<std::string, ABRefCount>::iterator it) {
  engine::Bundle* b = it->second.ab.get();
  const bool held = unhold(it->second.ab);
  if (!m_AtZero.empty()) m_AtZero.erase(it->first);
  m_DependAB_Dict.erase(it);
  if (b && !held) b->unload(true);
}

engine::Bundle* AssetBundleManager::heldBundle(const std::string& key) const {
  // A bundle this manager already holds under another role would be refused if read again.
  std::string_view name = std::string_view(key).substr(std::min(key.size(), GlobalDefine::GameName().size() + 1));
  auto it = m_HeldByName.find(name);
  if (it == m_HeldByName.end()) return nullptr;
  engine::Bundle* b = it->second.get();
  if (!b) m_HeldByName.erase(it);
  return b;
}

engine::Bundle* AssetBundleManager::RealGetAssetBundle(const std::string& _path) {
  if (GlobalDefine::IsABLog()) GameLogger::Log("&& [AssetBundleManager]:__RealGetAssetBundle() log: _path:" + _path);
  std::string key = locationKey(_path);
  // An asynchronous load reading this bundle right now: finish that read instead of opening it twice.
  auto reading = m_Reading.find(key);
  if (reading != m_Reading.end()) {
    auto op = reading->second;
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
    if (++it->second.refCount > 0) m_AtZero.erase(name);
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
    if (++it->second.refCount > 0) m_AtZero.erase(name);
    co_return;
  }
  auto holder = std::make_shared<YieldArg>();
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
    if (++it->second.refCount > 0) m_AtZero.erase(name);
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
    closeBundle(b, "", "");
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
  it = m_AssetBundle_Dict.find(key);
  if (it != m_AssetBundle_Dict.end()) {
    DoUnloadDependences(key);
    yarg->m_Obj = it->second.obj;
    co_return;
  }
  if (!obj) {
    GameLogger::LogError("[AssetBundleManager]:__GetAssetAsync() error: ab name:" + resName + " has not object:" + objName);
    if (engine::Bundle* still = static_cast<engine::Bundle*>(yarg->m_AB.get())) closeBundle(still, "", "");
    yarg->m_AB.reset();
    DoUnloadDependences(key);
    co_return;
  }
  setAsset(key, ABObjRef(obj, b));
  yarg->m_Obj = engine::Handle<engine::Object>(obj);
}

// The entries named as exceptions are out of the tables by the time their bundle may close.
bool AssetBundleManager::stillHeld(const engine::Bundle* b, const std::string&, const std::string&) const {
  // A dependency at zero keeps its bundle until the sweep removes its entry.
  return m_Holders.count(holderKey(b->id())) > 0;
}

void AssetBundleManager::closeBundle(engine::Bundle* b, const std::string& exceptAssetKey, const std::string& exceptDep) {
  if (b && !stillHeld(b, exceptAssetKey, exceptDep)) b->unload(true);
}

void AssetBundleManager::UnloadAB(const std::string& _path) {
  std::string key = CheckExtension(_path);
  auto it = m_AssetBundle_Dict.find(key);
  if (it == m_AssetBundle_Dict.end()) return;
  const std::vector<std::string>* deps = it->second.deps;
  eraseAsset(it);
  if (gameManifest()) releaseDeps(key, deps);
}

void AssetBundleManager::DoUnloadDependences(const std::string& _path) { releaseDeps(_path, nullptr); }

void AssetBundleManager::releaseDeps(const std::string& key, const std::vector<std::string>* deps) {
  for (auto& name : deps ? *deps : depsOf(key))
    if (!name.empty()) DoUnloadDependNotIterate(name);
}

void AssetBundleManager::DoUnloadDependNotIterate(const std::string& name) {
  auto it = m_DependAB_Dict.find(name);
  if (it == m_DependAB_Dict.end()) return;
  if (--it->second.refCount > 0) return;
  if (GlobalDefine::IsUnloadABNow()) {
    eraseDepend(it);
  } else {
    m_AtZero.insert(name);
  }
}

void AssetBundleManager::UnloadUnusedAssetBundle() {
  if (GlobalDefine::IsUnloadABNow()) return;
  // Only the dependencies at zero, in name order: the sweep costs what it releases.
  auto gone = std::move(m_AtZero);
  m_AtZero.clear();
  for (auto& name : gone) {
    auto it = m_DependAB_Dict.find(name);
    if (it == m_DependAB_Dict.end() || it->second.refCount > 0) continue;
    eraseDepend(it);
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
  UnloadAB(lower(GlobalDefine::ScenesPath()) + "/" + lower(levelName));
}

std::string AssetBundleManager::Relation2FullPath(const std::string& resName) const {
  return GlobalDefine::CurDataPath() + "/" + resName;
}

std::string AssetBundleManager::FullPath2Relation(const std::string& fullPath) const {
  std::string s = fullPath;
  std::replace(s.begin(), s.end(), '\\', '/');
  const std::string data = engine::Paths::package();
  for (size_t pos = 0; !data.empty() && (pos = s.find(data, pos)) != std::string::npos; pos += 6) s.replace(pos, data.size(), "Assets");
  return s;
}

void AssetBundleManager::PrintABRefCount() const {
  const std::string sep = "[AssetBundleManager]========================================";
  GameLogger::Log(sep);
  for (auto* e : sortedEntries(m_AssetBundle_Dict)) GameLogger::Log(e->first);
  GameLogger::Log(sep);
  for (auto* e : sortedEntries(m_DependAB_Dict))
    GameLogger::Log(e->first + " ==== ref count:" + std::to_string(e->second.refCount));
}

}  // namespace tessar
