/*
 * Loads assets by path through a fixed pool of requests, shares each result by a reference count
 * and releases the bundle when the count runs out. LoadAsset answers from the cache, joins a load
 * under way, starts a free request or queues the path. A finished request arrives in OnLoadAsset,
 * which stores the object and answers the callbacks gathered for that path. The requests are
 * created in awake, so a load asked for earlier only queues, and fixedUpdate retries the queue.
 * References taken by loading are given back one at a time through UnloadAsset.
 */
#include "src/resources/AssetManager.h"

#include <algorithm>

#include "engine/core/Barrier.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "src/core/GameLogger.h"
#include "src/resources/AssetBundleManager.h"
#include "src/resources/SortedEntries.h"
#include "src/resources/ThreadNumber.h"

namespace tessar {

engine::Handle<AssetManager> AssetManager::s_Instance;
float AssetManager::m_UpdateTime = AssetManager::kDefaultUpdateTime;

void AssetManager::describe(engine::ClassBuilder<AssetManager>& b) {
  b.field("m_RequestMax", &AssetManager::m_RequestMax, engine::kSerialized).hiddenFromLua();
}

AssetManager::AssetManager() : m_CurThreadId(currentThreadNumber()) {}

// Only cuts the links to the bundle manager's entries; bundles are not released here. An entry
// pointer may be used only while the manager that gave it is current, hence the generation test.
AssetManager::~AssetManager() {
  for (auto& e : m_AssetObj_Dict) {
    ObjRefCount& r = e.second;
    if (r.abEntry && r.abGeneration == static_cast<uint32_t>(AssetBundleManager::Generation()) &&
        AssetBundleManager::HasInstance())
      AssetBundleManager::Instance()->UnlinkAsset(r.abEntry);
  }
}

// Without a bundle manager the entry stays null, and releaseBundle later falls back to the path.
void AssetManager::link(ObjRefCount& e, const std::string& assetPath) {
  if (!AssetBundleManager::HasInstance()) return;
  e.abGeneration = static_cast<uint32_t>(AssetBundleManager::Generation());
  e.abEntry = AssetBundleManager::Instance()->LinkAsset(assetPath);
}

void AssetManager::releaseBundle(ObjRefCount& e, const std::string& assetPath) {
  AssetBundleManager* abm = AssetBundleManager::Instance();
  if (e.abEntry && e.abGeneration == static_cast<uint32_t>(AssetBundleManager::Generation()))
    abm->UnloadLinked(e.abEntry, assetPath);
  else
    abm->UnloadAB(assetPath);
  // Cleared so that a second release of the same record cannot use the old pointer.
  e.abEntry = nullptr;
}

void AssetManager::awake() {
  s_Instance = engine::Handle<AssetManager>(this);
  sceneObject()->dontDestroyOnLoad();
  // LoadAsset refuses calls from any thread but this one, so awake has to run on the thread that
  // will do the loading.
  m_CurThreadId = currentThreadNumber();
  m_FreeRequest_List.clear();
  for (int32_t i = 0; i < m_RequestMax; ++i) m_FreeRequest_List.push_back(std::make_unique<AssetRequest>(this));
}

void AssetManager::fixedUpdate() {
  m_CurTime += engine::Time::deltaTime();
  // The time beyond the limit is dropped, not carried over. With a limit of 0.1 and steps of 0.04,
  // the third step reaches 0.12, retries the queue and starts again from 0.
  if (m_CurTime > m_UpdateTime) {
    m_CurTime = 0;
    LoadWaitingAssets();
  }
}

// A name without an entry reads as false, which makes RealStartLoad choose the synchronous start.
bool AssetManager::GetAssetInfo(const std::string& name) const {
  auto it = m_AssetInfo_Dict.find(name);
  return it != m_AssetInfo_Dict.end() && it->second;
}

int32_t AssetManager::RefCount(const std::string& assetPath) const {
  auto it = m_AssetObj_Dict.find(assetPath);
  return it == m_AssetObj_Dict.end() ? 0 : it->second.refCount;
}

void AssetManager::LoadAsset(const std::string& assetPath, LoadAssetCallback callBack) {
  if (currentThreadNumber() != m_CurThreadId) {
    engine::logError("[AssetManager]: LoadAsset() error: can not use LoadAsset on the Mult Thread! assetPath:" + assetPath);
    // The caller still gets an answer, but a null one with no reference behind it, so there is
    // nothing to unload.
    if (callBack) callBack(assetPath, nullptr);
    return;
  }
  auto cached = m_AssetObj_Dict.find(assetPath);
  if (cached != m_AssetObj_Dict.end()) {
    if (!callBack) return;
    // Counted before the callback runs, so a callback that unloads the path at once gives back its
    // own reference and not another owner's.
    ++cached->second.refCount;
    callBack(assetPath, cached->second.obj.get());
    return;
  }
  bool waiting = std::find(m_WaitingAssets.begin(), m_WaitingAssets.end(), assetPath) != m_WaitingAssets.end();
  // Pending is tracked apart from the callbacks, so a load without a callback is not started twice.
  if (m_Pending.count(assetPath) || waiting) {
    if (!callBack) return;
    m_Callback_Dict[assetPath].push_back(std::move(callBack));
    // The load's starter is covered by the 1 in OnLoadAsset; only those who join later are counted
    // here. Three loads with callbacks before the first finishes leave 2 owed and a final count of
    // 3.
    ++m_OwedRefs[assetPath];
    return;
  }
  if (callBack) m_Callback_Dict[assetPath].push_back(std::move(callBack));
  // The callback and this mark are in place before the request starts, so OnLoadAsset finds both
  // however soon the answer comes.
  m_Pending.insert(assetPath);
  if (AssetRequest* ar = GetFreeRequest())
    RealStartLoad(ar, assetPath);
  else
    m_WaitingAssets.push_back(assetPath);
}

void AssetManager::LoadAssetAsync(const std::string& assetPath, LoadAssetCallback callBack) {
  // The flag must be set before LoadAsset, as RealStartLoad reads it. A path that is still queued
  // will therefore start asynchronously too.
  AddAssetInfo(assetPath, true);
  LoadAsset(assetPath, std::move(callBack));
}

// Does not mark the request it returns, so the caller has to start it before asking for another.
AssetRequest* AssetManager::GetFreeRequest() {
  for (auto& r : m_FreeRequest_List)
    if (r->IsFree) return r.get();
  return nullptr;
}

void AssetManager::RealStartLoad(AssetRequest* ar, const std::string& assetPath) {
  // The callback holds a handle instead of `this`, so an answer that arrives after the manager is
  // gone is dropped.
  engine::Handle<AssetManager> self(this);
  auto cb = [self](const std::string& p, engine::Object* o, AssetRequest* r, const char* e) {
    if (AssetManager* m = self.get()) m->OnLoadAsset(p, o, r, e);
  };
  if (GetAssetInfo(assetPath))
    ar->StartRequestAsync(assetPath, cb);
  else
    ar->StartRequest(assetPath, cb);
}

// Settles the pending mark, the owed references and the cache entry before any callback runs, so a
// callback that loads the same path again is served from the cache. A null asset is stored and
// counted like any other.
void AssetManager::OnLoadAsset(const std::string& assetPath, engine::Object* asset, AssetRequest*, const char*) {
  m_Pending.erase(assetPath);
  int32_t owed = 0;
  auto o = m_OwedRefs.find(assetPath);
  if (o != m_OwedRefs.end()) {
    owed = o->second;
    m_OwedRefs.erase(o);
  }
  auto cached = m_AssetObj_Dict.find(assetPath);
  if (cached != m_AssetObj_Dict.end()) {
    engine::logError("[AssetManager]: OnLoadAsset() error : repeated loaded:" + assetPath);
    // The callbacks that joined meanwhile are answered below, so they hold references too.
    cached->second.refCount += owed;
  } else {
    ObjRefCount& entry = m_AssetObj_Dict[assetPath];
    entry = ObjRefCount(asset);
    entry.refCount = 1 + owed;
    link(entry, assetPath);
  }
  DoCallback(assetPath, asset);
}

void AssetManager::DoCallback(const std::string& assetPath, engine::Object* asset) {
  auto it = m_Callback_Dict.find(assetPath);
  if (it == m_Callback_Dict.end()) return;
  // Taken out first: a callback that loads the same path again starts afresh.
  auto list = std::move(it->second);
  m_Callback_Dict.erase(it);
  // The handle is read again for each callback: if an earlier one destroys the object, later ones
  // get null instead of a dangling pointer.
  engine::Handle<engine::Object> h(asset);
  for (auto& cb : list)
    if (cb) engine::guarded("AssetManager callback", [&] { cb(assetPath, asset ? h.get() : nullptr); });
}

void AssetManager::LoadWaitingAssets() {
  // Walks a copy because starting a load may change m_WaitingAssets. When the requests run out,
  // the remaining paths keep their order for the next try.
  auto copy = m_WaitingAssets;
  for (auto& path : copy) {
    AssetRequest* ar = GetFreeRequest();
    if (!ar) break;
    m_WaitingAssets.erase(std::find(m_WaitingAssets.begin(), m_WaitingAssets.end(), path));
    RealStartLoad(ar, path);
  }
}

// An uncached path is ignored, even while its load is pending. At the last reference the record is
// copied and erased first, so the cache no longer shows the path during the bundle release.
void AssetManager::UnloadAsset(const std::string& assetPath) {
  auto it = m_AssetObj_Dict.find(assetPath);
  if (it == m_AssetObj_Dict.end()) return;
  if (--it->second.refCount <= 0) {
    ObjRefCount gone = it->second;
    m_AssetObj_Dict.erase(it);
    releaseBundle(gone, assetPath);
  }
  // Runs on every unload of a cached path, even when references remain, so the async flag does not
  // outlive the first unload.
  RemoveAssetInfo(assetPath);
}

// Drops the path whatever its count. Owners that unload it afterwards find no entry and change
// nothing, unless it has been loaded again.
void AssetManager::ForceUnloadAsset(const std::string& assetPath) {
  auto it = m_AssetObj_Dict.find(assetPath);
  if (it == m_AssetObj_Dict.end()) return;
  it->second.refCount = 0;
  ObjRefCount gone = it->second;
  m_AssetObj_Dict.erase(it);
  releaseBundle(gone, assetPath);
  RemoveAssetInfo(assetPath);
}

void AssetManager::ReleaseAllAssets() {
  GameLogger::Log("[AssetManager] ReleaseAllAssets()");
  // Each path is released once, whatever its count, in sorted order instead of table order. The
  // cast is needed because releaseBundle clears the entry pointer in the record.
  for (auto* e : sortedEntries(m_AssetObj_Dict)) releaseBundle(const_cast<ObjRefCount&>(e->second), std::string(e->first));
  m_AssetObj_Dict.clear();
}

void AssetManager::PrintAssetRef() const {
  GameLogger::Log("[AssetManager]========================================");
  for (auto* e : sortedEntries(m_AssetObj_Dict))
    GameLogger::Log(std::string(e->first) + " ==== ref count:" + std::to_string(e->second.refCount));
}

}  // namespace tessar
