/*
 * Queues asset names, requests them from AssetManager in batches, and keeps the loaded objects by
 * name until they are unloaded or cleared. A name moves from m_WaitLoading_List to
 * m_WaitLoaded_List when LoadingAsset sends it, and into m_Asset_Dict when OnLoadedAsset receives
 * an object. Batch callbacks fire once no answer is outstanding, while per-name callbacks fire
 * with their own answer. LoadAsset only queues, so LoadingAsset must follow it; the LoadAssetSub
 * family does both.
 */
#include "src/resources/AssetLoader.h"

#include <algorithm>
#include <set>

#include "engine/core/Barrier.h"
#include "engine/core/Log.h"
#include "src/core/GameLogger.h"
#include "src/resources/AssetManager.h"
#include "src/resources/ThreadNumber.h"

namespace tessar {

engine::Handle<MainCityAssetLoader> MainCityAssetLoader::_mainCityAssetLoader;

AssetLoader::AssetLoader() : m_CurThreadId(currentThreadNumber()) {}
AssetLoader::~AssetLoader() = default;

void AssetLoader::onEnable() { m_CurThreadId = currentThreadNumber(); }

void AssetLoader::onDestroy() { Clear(); }

// A name without an entry reads as false, the same as one stored with false.
bool AssetLoader::GetAssetInfo(const std::string& name) const {
  auto it = m_AssetInfo_Dict.find(name);
  return it != m_AssetInfo_Dict.end() && it->second;
}

bool AssetLoader::IsInWaitLoadedList(const std::string& assetName) const {
  return std::find(m_WaitLoaded_List.begin(), m_WaitLoaded_List.end(), assetName) != m_WaitLoaded_List.end();
}

void AssetLoader::LoadAsset(const std::string& assetName) {
  // The queue itself is not searched, so a name can be queued twice before LoadingAsset runs,
  // which then sends it once.
  if (HasAsset(assetName) || IsInWaitLoadedList(assetName)) return;
  m_WaitLoading_List.push_back(assetName);
}

void AssetLoader::LoadAssetAsync(const std::string& assetName) {
  // The flag is stored first because LoadingAsset reads it when it sends the name, and passes it
  // to the manager ahead of the request.
  AddAssetInfo(assetName, true);
  LoadAsset(assetName);
}

int AssetLoader::RegisterCallBack(LoadAssetCallback callback) {
  // An empty callback still uses up a token, so the caller can unregister it harmlessly.
  int token = nextToken_++;
  if (callback) m_LACallback.emplace_back(token, std::move(callback));
  return token;
}

void AssetLoader::UnRegisterCallBack(int token) {
  m_LACallback.erase(std::remove_if(m_LACallback.begin(), m_LACallback.end(), [&](auto& p) { return p.first == token; }),
                     m_LACallback.end());
}

void AssetLoader::takeAndCallBatch() {
  // The list is moved out before any call, so each callback fires once and one registered during
  // the firing waits for the next batch.
  auto taken = std::move(m_LACallback);
  m_LACallback.clear();
  // A fired Lua callback is disarmed: its function reference goes too (each callback holds its own).
  for (auto& fired : taken)
    luaBatch_.erase(std::remove_if(luaBatch_.begin(), luaBatch_.end(), [&](auto& p) { return p.first == fired.first; }),
                    luaBatch_.end());
  for (auto& fired : taken) engine::guarded("AssetLoader batch callback", fired.second);
}

void AssetLoader::RunCallback() { takeAndCallBatch(); }

void AssetLoader::LoadingAsset() {
  int32_t cur = currentThreadNumber();
  // A thread mismatch is only logged; the load goes on.
  if (cur != m_CurThreadId)
    engine::logError("[AssetLoader]: LoadingAsset() error: can not use LoadingAsset on the Mult Thread! old id:" +
                     std::to_string(m_CurThreadId) + "  cur id:" + std::to_string(cur));
  // Every name is marked as awaited before the first request, since the manager may answer inside
  // LoadAsset. With a and b queued, an immediate answer for a still leaves b in the list, so the
  // batch callbacks wait for b.
  for (auto& n : m_WaitLoading_List) m_WaitLoaded_List.push_back(n);
  // Nothing queued and nothing in flight counts as a finished batch. If only earlier requests are
  // in flight, the loop below sends nothing and their last answer fires the batch.
  if (m_WaitLoaded_List.empty()) {
    takeAndCallBatch();
    return;
  }
  // Callbacks run during the loop may queue new names, so the loop walks its own copy.
  auto copy = std::move(m_WaitLoading_List);
  m_WaitLoading_List.clear();
  AssetManager* am = AssetManager::Instance();
  engine::Handle<AssetLoader> self(this);
  std::set<std::string> sent;
  for (auto& name : copy) {
    // A name queued twice is asked for once: this loader holds one reference per name.
    if (!sent.insert(name).second) continue;
    // A loader destroyed before its answer arrives gives the reference back at once.
    auto cb = [self](const std::string& n, engine::Object* o) {
      if (AssetLoader* l = self.get(); l && !l->destroying()) {
        l->OnLoadedAsset(n, o);
      } else if (AssetManager* m = AssetManager::Instance()) {
        m->UnloadAsset(n);
      }
    };
    if (!am) {
      engine::logError("[AssetLoader]: LoadingAsset() error: no AssetManager, name:" + name);
      // A null answer takes the usual path, so the name leaves the awaited list and its callbacks
      // still run.
      cb(name, nullptr);
      continue;
    }
    if (GetAssetInfo(name)) am->AddAssetInfo(name, true);
    am->LoadAsset(name, cb);
    // A callback run inside LoadAsset may have destroyed this loader, so no member may be touched
    // after that.
    if (!self.get()) return;
  }
}

void AssetLoader::OnLoadedAsset(const std::string& assetName, engine::Object* asset) {
  // Removes every copy of the name: one queued twice was awaited twice but gets a single answer.
  m_WaitLoaded_List.erase(std::remove(m_WaitLoaded_List.begin(), m_WaitLoaded_List.end(), assetName),
                          m_WaitLoaded_List.end());
  if (asset) {
    m_Asset_Dict[assetName] = engine::Handle<engine::Object>(asset);
  } else if (AssetManager* am = AssetManager::Instance()) {
    // A failed load is not held: its reference goes back so that a later load tries again.
    am->UnloadAsset(assetName);
  }
  // Batch callbacks run before the callbacks of the name that completed the batch.
  if (m_WaitLoaded_List.empty()) takeAndCallBatch();
  RunSubCallback(assetName, asset);
}

void AssetLoader::RunSubCallback(const std::string& assetName, engine::Object* asset) {
  auto it = m_CallBack_Dict.find(assetName);
  if (it == m_CallBack_Dict.end()) return;
  // Detached before the calls, so a callback that asks for the same name again registers in a
  // fresh list.
  auto list = std::move(it->second.cbList);
  m_CallBack_Dict.erase(it);
  engine::Handle<engine::Object> h(asset);
  for (auto& cb : list) {
    // Each behind the barrier: one that throws leaves the others to run.
    engine::guarded("AssetLoader callback", [&] {
      // Read again for each callback, as an earlier one may have destroyed the object.
      engine::Object* o = asset ? h.get() : nullptr;
      if (cb.subCallback)
        cb.subCallback(assetName, o);
      else if (cb.argsCallback)
        cb.argsCallback(assetName, o, cb.args);
    });
  }
}

void AssetLoader::SetMyCallBack(const std::string& assetName, LoadAssetSubCallback aCall, LoadAssetSubCallbackArgs bCall,
                                engine::ValueArray args) {
  // Only one kind is stored, with aCall taking precedence; with neither, no entry is made.
  MyCallBack cb;
  if (aCall)
    cb.subCallback = std::move(aCall);
  else if (bCall) {
    cb.argsCallback = std::move(bCall);
    cb.args = std::move(args);
  } else {
    return;
  }
  m_CallBack_Dict[assetName].cbList.push_back(std::move(cb));
}

void AssetLoader::LoadAssetSub(const std::string& assetName, LoadAssetSubCallback callback) {
  auto held = m_Asset_Dict.find(assetName);
  if (held != m_Asset_Dict.end()) {
    if (callback) engine::guarded("AssetLoader callback", [&] { callback(assetName, held->second.get()); });
    return;
  }
  // Registered before the request because the answer may arrive inside LoadingAsset. If the name
  // is already in flight, that pending answer serves this callback too.
  SetMyCallBack(assetName, std::move(callback), nullptr, {});
  if (IsInWaitLoadedList(assetName)) return;
  LoadAsset(assetName);
  // This also sends whatever LoadAsset queued earlier: after LoadAsset of a, LoadAssetSub of b
  // requests both.
  LoadingAsset();
}

void AssetLoader::LoadAssetSubAsync(const std::string& assetName, LoadAssetSubCallback callback) {
  AddAssetInfo(assetName, true);
  LoadAssetSub(assetName, std::move(callback));
}

void AssetLoader::LoadAssetSubArgs(const std::string& assetName, LoadAssetSubCallbackArgs callback, engine::ValueArray args) {
  auto held = m_Asset_Dict.find(assetName);
  if (held != m_Asset_Dict.end()) {
    if (callback) engine::guarded("AssetLoader callback", [&] { callback(assetName, held->second.get(), args); });
    return;
  }
  SetMyCallBack(assetName, nullptr, std::move(callback), std::move(args));
  if (IsInWaitLoadedList(assetName)) return;
  LoadAsset(assetName);
  LoadingAsset();
}

void AssetLoader::LoadAssetSubArgsAsync(const std::string& assetName, LoadAssetSubCallbackArgs callback,
                                        engine::ValueArray args) {
  AddAssetInfo(assetName, true);
  LoadAssetSubArgs(assetName, std::move(callback), std::move(args));
}

engine::Object* AssetLoader::GetAsset(const std::string& assetName) {
  if (destroying()) return nullptr;
  auto it = m_Asset_Dict.find(assetName);
  if (it == m_Asset_Dict.end()) {
    GameLogger::Log("[AssetLoader] GetAsset() error: can not find asset:" + assetName);
    return nullptr;
  }
  return it->second.get();
}

void AssetLoader::UnloadAsset(const std::string& assetName) {
  // Only a held name has a reference of this loader to give back; any other belongs to someone else.
  if (!HasAsset(assetName)) {
    GameLogger::LogError("[AssetLoader] UnloadAsset() error: can not find asset:" + assetName);
    return;
  }
  m_Asset_Dict.erase(assetName);
  if (AssetManager* am = AssetManager::Instance()) am->UnloadAsset(assetName);
  RemoveAssetInfo(assetName);
}

void AssetLoader::UnloadAssetSub(const std::string& assetName) {
  if (!HasAsset(assetName)) {
    GameLogger::LogError("[AssetLoader] UnloadAssetSub() error: can not find asset:" + assetName);
    return;
  }
  // Unlike UnloadAsset, the info entry stays, so a later load of this name still passes its flag
  // on.
  m_Asset_Dict.erase(assetName);
  if (AssetManager* am = AssetManager::Instance()) am->UnloadAsset(assetName);
}

// Gives back one reference per held name. Queued names, requests in flight and registered
// callbacks are left alone, so a late answer can still fill m_Asset_Dict.
void AssetLoader::Clear() {
  AssetManager* am = AssetManager::Instance();
  for (auto& [name, obj] : m_Asset_Dict)
    if (am) am->UnloadAsset(name);
  m_Asset_Dict.clear();
  m_AssetInfo_Dict.clear();
}

// Differs from Clear only in calling ForceUnloadAsset for each held name.
void AssetLoader::ForceClear() {
  AssetManager* am = AssetManager::Instance();
  for (auto& [name, obj] : m_Asset_Dict)
    if (am) am->ForceUnloadAsset(name);
  m_Asset_Dict.clear();
  m_AssetInfo_Dict.clear();
}

void MainCityAssetLoader::awake() {
  // If several instances awake, the static handle points to the latest.
  _mainCityAssetLoader = engine::Handle<MainCityAssetLoader>(this);
  _assetLoader = engine::Handle<AssetLoader>(getComponent<AssetLoader>());
}

void MainCityAssetLoader::onDestroy() {
  _mainCityAssetLoader.reset();
  _assetLoader.reset();
}

}  // namespace tessar
