#pragma once
// The global cache of loaded assets: one object per path for every owner, counted, with the bundle
// released when the last owner lets go. 20 reusable requests carry the loads; the rest wait in a
// queue retried every 0.1 s. Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/NameTable.h"
#include "src/resources/AssetBundleManager.h"
#include "src/resources/AssetRequest.h"

namespace tessar {

struct ObjRefCount {
  engine::Handle<engine::Object> obj;
  int32_t refCount = 1;
  // The bundle manager's entry of the path (null when it had none), valid while that manager's
  // generation reads `abGeneration`: the release reaches it without a second lookup.
  uint32_t abGeneration = 0;
  AssetABTable::Entry* abEntry = nullptr;
  ObjRefCount() = default;
  explicit ObjRefCount(engine::Object* o) : obj(o) {}
};

class AssetManager : public engine::Component {
  ENGINE_CLASS(AssetManager, engine::Component)

 public:
  using LoadAssetCallback = std::function<void(const std::string&, engine::Object*)>;

  static AssetManager* Instance() { return s_Instance.get(); }
  static void describe(engine::ClassBuilder<AssetManager>& b);

  AssetManager();
  ~AssetManager() override;
  void awake() override;
  void fixedUpdate() override;

  void LoadAsset(const std::string& assetPath, LoadAssetCallback callBack);
  void LoadAssetAsync(const std::string& assetPath, LoadAssetCallback callBack);
  void UnloadAsset(const std::string& assetPath);
  void ForceUnloadAsset(const std::string& assetPath);
  void AddAssetInfo(const std::string& name, bool isAsync) { m_AssetInfo_Dict[name] = isAsync; }
  bool GetAssetInfo(const std::string& name) const;
  void RemoveAssetInfo(const std::string& name) {
    if (!m_AssetInfo_Dict.empty()) m_AssetInfo_Dict.erase(name);
  }

  // Steps.
  AssetRequest* GetFreeRequest();
  void RealStartLoad(AssetRequest* ar, const std::string& assetPath);
  void OnLoadAsset(const std::string& assetPath, engine::Object* asset, AssetRequest* request, const char* error);
  void DoCallback(const std::string& assetPath, engine::Object* asset);
  void LoadWaitingAssets();

  // Present without a caller.
  void ReleaseAllAssets();
  void PrintAssetRef() const;

  // The owner's reference count of a cached path, 0 when not cached.
  int32_t RefCount(const std::string& assetPath) const;
  bool IsPending(const std::string& assetPath) const { return m_Pending.count(assetPath) > 0; }

  int32_t m_CurThreadId = 0;
  static constexpr float kDefaultUpdateTime = 0.1f;
  static float m_UpdateTime;
  float m_CurTime = 0;
  int32_t m_RequestMax = 20;
  // One entry per cached path, reached by one lookup (its path inside it); printing sorts the paths.
  engine::NameTable<ObjRefCount> m_AssetObj_Dict;
  std::vector<std::string> m_WaitingAssets;
  // The callbacks of a pending or waiting path, in the order of joining.
  std::map<std::string, std::vector<LoadAssetCallback>> m_Callback_Dict;
  std::vector<std::unique_ptr<AssetRequest>> m_FreeRequest_List;
  // Hashed too: every release erases its path here.
  std::unordered_map<std::string, bool> m_AssetInfo_Dict;
  // References owed to callbacks that joined a pending or waiting path.
  std::map<std::string, int32_t> m_OwedRefs;

 private:
  static engine::Handle<AssetManager> s_Instance;
  std::set<std::string> m_Pending;  // paths a request is loading or waiting for
  void link(ObjRefCount& e, const std::string& assetPath);
  // Releases the bundle manager's side of a path whose entry here is gone.
  void releaseBundle(ObjRefCount& e, const std::string& assetPath);
};

}  // namespace tessar
