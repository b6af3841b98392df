#pragma once
// Asset names to loaded objects through bundles: one bundle per asset, shared dependency bundles
// kept alive by reference counts, scene bundles for the scene loader. Main thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/assets/Bundle.h"
#include "engine/assets/BundleManifest.h"
#include "engine/assets/SceneLoader.h"
#include "engine/core/Routine.h"
#include "src/core/Holders.h"
#include "src/core/Singleton.h"

namespace tessar {

struct ABObjRef {
  engine::Handle<engine::Object> obj;  // null for a scene bundle
  engine::Handle<engine::Bundle> ab;
  // Its dependency list in m_DepandList_Dict (whose entries are never erased), found when the
  // entry is made, so a release does not look it up again; null when it had none then.
  const std::vector<std::string>* deps = nullptr;
  ABObjRef() = default;
  ABObjRef(engine::Object* o, engine::Bundle* b) : obj(o), ab(b) {}
};

struct ABRefCount {
  engine::Handle<engine::Bundle> ab;
  int32_t refCount = 1;
  ABRefCount() = default;
  explicit ABRefCount(engine::Bundle* b) : ab(b) {}
};

class AssetBundleManager : public Singleton<AssetBundleManager> {
 public:
  AssetBundleManager();
  ~AssetBundleManager() override;

  engine::Object* GetAsset(const std::string& resName) { return DoGetAsset(resName); }
  engine::Object* DoGetAsset(const std::string& resName);
  engine::Routine GetAssetAsync(std::string resName, std::shared_ptr<YieldArg> yarg);
  engine::Bundle* LoadResource(const std::string& _path);
  engine::Routine LoadResourceAsync(std::string _path, std::shared_ptr<YieldArg> yarg);
  void UnloadAB(const std::string& _path);
  void LoadLevelAB(const std::string& levelName, engine::LoadSceneMode mode);
  engine::Routine LoadLevelABAsync(std::string levelName, engine::LoadSceneMode mode, std::shared_ptr<YieldArg> yarg);
  void UnLoadLevelAB(const std::string& levelName);
  void UnloadUnusedAssetBundle();
  void InitDepandList();
  engine::BundleManifest* gameManifest();
  std::string CheckExtension(const std::string& resName) const;
  std::vector<std::string> MyGetDeps(const std::string& str) const;

  // Steps.
  engine::Bundle* RealGetAssetBundle(const std::string& _path);
  engine::Routine RealGetAssetBundleAsync(std::string _path, std::shared_ptr<YieldArg> yarg);
  void DoLoadDependences(const std::string& _path);
  void DoLoadDependNotIterate(const std::string& name);
  engine::Routine DoLoadDependencesAsync(std::string _path);
  engine::Routine DoLoadDependNotIterateAsync(std::string name);
  void DoUnloadDependences(const std::string& _path);
  void DoUnloadDependNotIterate(const std::string& name);
  void RealLoadLevel(const std::string& levelName);
  engine::Routine RealLoadLevelAsync(std::string levelName, std::shared_ptr<YieldArg> yarg);
  engine::Routine DoGetAssetAsync(std::string resName, std::shared_ptr<YieldArg> yarg);

  // Present without a caller.
  std::string Relation2FullPath(const std::string& resName) const;
  std::string FullPath2Relation(const std::string& fullPath) const;
  engine::Bundle* RealGetABNoAssetPosition(const std::string&) { return nullptr; }  // always null, by definition
  void PrintABRefCount() const;
  // Whether an asynchronous load is reading this bundle (name relative to the game folder) now.
  bool IsReading(const std::string& name) const { return m_Reading.count(locationKey(name)) > 0; }

  engine::Handle<engine::Bundle> _gameBundle;
  engine::Handle<engine::BundleManifest> _gameManifest;
  // Hashed: a release looks entries up among everything held, so a lookup must not walk a tree of
  // cold nodes. Printing sorts the names.
  std::unordered_map<std::string, ABObjRef> m_AssetBundle_Dict;
  std::unordered_map<std::string, ABRefCount> m_DependAB_Dict;
  std::unordered_map<std::string, std::vector<std::string>> m_DepandList_Dict;
  bool m_IsLoading = false;
  bool m_IsUseNewMenifest = false;
  bool IsCanUseManifest = false;

 private:
  // Holds m_IsLoading for one asynchronous load; every way out of the routine gives the turn back.
  class LoadingTurn {
   public:
    explicit LoadingTurn(AssetBundleManager* m) : m_(m->ref()) { m->m_IsLoading = true; }
    ~LoadingTurn();
    LoadingTurn(const LoadingTurn&) = delete;
    LoadingTurn& operator=(const LoadingTurn&) = delete;

   private:
    Ref m_;
  };
  // The dependency list itself (no copy), empty when there is none.
  const std::vector<std::string>& depsOf(const std::string& name) const;
  std::string sceneKey(const std::string& levelName) const;
  std::string locationKey(const std::string& name) const;
  engine::Bundle* heldBundle(const std::string& locationKey) const;
  bool stillHeld(const engine::Bundle* b, const std::string& exceptAssetKey, const std::string& exceptDep) const;
  void closeBundle(engine::Bundle* b, const std::string& exceptAssetKey, const std::string& exceptDep);
  // Every write to the two tables goes through these, so the held-bundle index stays true.
  void setAsset(const std::string& key, ABObjRef ref);
  void setDepend(const std::string& name, engine::Bundle* b);
  // These also close the entry's bundle when no other entry holds it.
  void eraseAsset(std::unordered_map<std::string, ABObjRef>::iterator it);
  void eraseDepend(std::unordered_map<std::string, ABRefCount>::iterator it);
  void hold(const engine::Handle<engine::Bundle>& b);
  // Whether some entry still holds the bundle afterwards.
  bool unhold(const engine::Handle<engine::Bundle>& b);
  void releaseDeps(const std::string& key, const std::vector<std::string>* deps);
  // Names hashed and compared without case, so a lookup needs no lower-case copy of the name.
  struct NoCaseHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const;
  };
  struct NoCaseEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
  };
  // Held bundles: how many table entries hold each (by object id), and each by name (without
  // case), so finding a held bundle and deciding whether one may close cost a lookup, not a walk.
  std::unordered_map<uint64_t, int> m_Holders;
  mutable std::unordered_map<std::string, engine::Handle<engine::Bundle>, NoCaseHash, NoCaseEqual> m_HeldByName;
  // Dependencies whose count reached zero, for the sweep, in name order.
  std::set<std::string> m_AtZero;
  // Bundles the I/O worker is reading for an asynchronous load, by location key.
  std::map<std::string, std::shared_ptr<engine::BundleLoadOperation>> m_Reading;
  // Bundles opened by asynchronous reads (an entry reads null once its bundle is closed).
  std::map<std::string, engine::Handle<engine::Bundle>> m_Opened;
};

}  // namespace tessar
