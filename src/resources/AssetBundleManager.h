#pragma once
// Asset names to loaded objects through bundles: one bundle per asset, shared dependency bundles
// kept alive by reference counts, scene bundles for the scene loader. Main thread only.
#include <array>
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
#include "engine/core/NameTable.h"
#include "engine/core/Routine.h"
#include "src/core/Holders.h"
#include "src/core/Singleton.h"

namespace tessar {

// A bundle some entries of the manager hold, by its name: how many entries hold it.
struct HeldAB {
  engine::Handle<engine::Bundle> ab;
  int32_t holders = 0;
};
using HeldABTable = engine::NameTable<HeldAB, engine::FoldedName>;

struct ABRefCount {
  engine::Handle<engine::Bundle> ab;
  int32_t refCount = 1;
  // The manager's own: the held record of `ab`; how many pointers to this entry the manager keeps
  // (asset entries that counted it, the sweep's list), which keep it alive when it leaves the table;
  // whether the sweep's list has it.
  HeldABTable::Entry* held = nullptr;
  int32_t pins = 0;
  bool atZero = false;
  ABRefCount() = default;
  explicit ABRefCount(engine::Bundle* b) : ab(b) {}
};
using DependABTable = engine::NameTable<ABRefCount>;

struct ABObjRef {
  engine::Handle<engine::Object> obj;  // null for a scene bundle
  engine::Handle<engine::Bundle> ab;
  // Its dependency list in m_DepandList_Dict (whose entries are never erased), found when the
  // entry is made, so a release does not look it up again; null when it had none then.
  const std::vector<std::string>* deps = nullptr;
  // The held record of `ab`, and the dependency entry under each of the depCount names of `deps`
  // when the entry was made (null where there was none): a release reaches them without a lookup,
  // nor reads the list unless one is missing.
  HeldABTable::Entry* held = nullptr;
  uint32_t depCount = 0;
  // Links the asset manager keeps to this entry; they keep it alive (out of the table) when erased.
  int32_t links = 0;
  static constexpr size_t kInlineDeps = 4;
  std::array<DependABTable::Entry*, kInlineDeps> depInline{};
  std::vector<DependABTable::Entry*> depMore;
  ABObjRef() = default;
  ABObjRef(engine::Object* o, engine::Bundle* b) : obj(o), ab(b) {}
  DependABTable::Entry*& depAt(size_t i) { return i < kInlineDeps ? depInline[i] : depMore[i - kInlineDeps]; }
};
using AssetABTable = engine::NameTable<ABObjRef>;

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
  // The asset manager's way to an asset's entry without looking its path up again at the release.
  // A link keeps the entry's memory (nothing it holds) until unlinked; UnloadLinked is UnloadAB of
  // the path the link was made for.
  AssetABTable::Entry* LinkAsset(const std::string& _path);
  void UnlinkAsset(AssetABTable::Entry* e);
  void UnloadLinked(AssetABTable::Entry* e, const std::string& _path);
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
  // One entry per held asset, dependency and bundle, each reached by one lookup of its name and
  // pointing at the others a release needs. Printing sorts the names.
  AssetABTable m_AssetBundle_Dict;
  DependABTable m_DependAB_Dict;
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
  bool stillHeld(const engine::Bundle* b) const;
  void closeBundle(engine::Bundle* b);
  // Every write to the two tables goes through these, so the held records stay true.
  void setAsset(const std::string& key, ABObjRef ref);
  void setDepend(const std::string& name, engine::Bundle* b);
  // These also close the entry's bundle when no other entry holds it.
  void eraseAsset(AssetABTable::Entry* e);
  void eraseDepend(DependABTable::Entry* e);
  HeldABTable::Entry* hold(const engine::Handle<engine::Bundle>& b);
  // Whether some entry still holds the bundle afterwards.
  bool unhold(HeldABTable::Entry* h);
  void unpin(DependABTable::Entry* d);
  AssetABTable::Entry* assetEntry(const std::string& _path) const;
  void unloadEntry(AssetABTable::Entry* e);
  void countDown(DependABTable::Entry* d);
  // Held bundles by name (without case), so finding a held bundle and deciding whether one may
  // close cost a lookup, not a walk.
  mutable HeldABTable m_HeldByName;
  // Dependencies whose count reached zero, for the sweep (which takes them in name order).
  std::vector<DependABTable::Entry*> m_AtZero;
  // Asset entries erased while the asset manager still links them; they go with the manager.
  std::vector<AssetABTable::Entry*> m_LinkedOut;
  // Bundles the I/O worker is reading for an asynchronous load, by location key.
  std::map<std::string, std::shared_ptr<engine::BundleLoadOperation>> m_Reading;
  // Bundles opened by asynchronous reads (an entry reads null once its bundle is closed).
  std::map<std::string, engine::Handle<engine::Bundle>> m_Opened;
};

}  // namespace tessar
