#pragma once
// The home scene's registry and factory of home entities: Lua restores the server's entities
// through it, places new ones, renames and removes them; it loads each model through its own
// asset loader, keeps the entity objects (as handles: destroyed ones are skipped and pruned),
// answers lookups, holds the home mode, recomputes the entities' UI anchors after a zoom and
// plays the coin and crystal drops. Its own behaviour lives in the Lua object
// "Home.EntityManagerLua".
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/lua/LuaRef.h"
#include "src/home/HomeTypes.h"

namespace tessar {

class AssetLoader;
class HomeEntity;

class HomeEntityManager : public engine::Component {
  ENGINE_CLASS(HomeEntityManager, engine::Component)

 public:
  static void describe(engine::ClassBuilder<HomeEntityManager>& b);
  static HomeEntityManager* Instance() { return s_Instance.get(); }
  static engine::Handle<HomeEntityManager> s_Instance;

  // Starts a drop piece's drop-and-fly towards the target (set by the library that owns the
  // flight; unset, a drop is logged and left where it was placed).
  static std::function<void(engine::SceneObject* piece, engine::SceneObject* target)> playDropAndFly;

  std::vector<engine::Handle<engine::SceneObject>> m_EntityList;
  engine::Handle<HomeEntity> m_Crystal;
  HOME_GLOBAL_STATUS m_GlobalStatus = HGS_NORMAL;
  engine::Handle<engine::Object> m_AssetDropCoin, m_AssetJingShi, m_AssetMonsterShadow;
  std::string m_CoinName = "Arts/Battle/Drop/dropCoin";
  std::string m_JingShiName = "Arts/FX/Prefab/map/jiayuan_jingshi";
  std::string m_MonsterShadow = "Arts/Battle/Shadow/Show";
  engine::Handle<AssetLoader> m_AssetLoader;
  engine::lua::Function m_OnDestroyFunc, m_OnStartFunc;
  static bool m_IsTest;
  bool m_IsFriendHome = false;

  void awake() override;
  void start() override;
  void onDestroy() override;

  void OnGridMngInited();
  void CreateEntityByHand(const std::string& name, int32_t iType, int32_t uniId, int32_t tabId, int32_t iLevel,
                          int32_t iStatus, int32_t iSeconds, int32_t iWidth, int32_t iHeight, int32_t isMove);
  void RestoreEntity(const std::string& name, int32_t iType, int32_t uniId, int32_t tabId, int32_t iLevel,
                     int32_t iStatus, int32_t iSeconds, int32_t posX, int32_t posY, int32_t iWidth, int32_t iHeight,
                     int32_t isMove);
  void AddEntity(const std::string& name);
  void AddEntityAndSelect(const std::string& name);
  void OnLoadAsset(const std::string& assetName, engine::Object* asset);
  HomeEntity* GetEntityById(int32_t uniid);
  HomeEntity* GetEntityByType(int32_t buildType);
  HomeEntity* GetCrystal() const;
  std::vector<int32_t> GetOwnEntityIds();
  void SetAllEntityUnselect();
  void RemoveEntityByUniid(int32_t uniid);
  void UpdateEntityUniid(int32_t oldId, int32_t newId);
  void GetAllCoin();
  bool HasResultEntity();
  void ShowDropCoin(const engine::Vec3& pos, float delay, engine::SceneObject* target);
  void ShowDropJingShi(const engine::Vec3& pos, float delay, engine::SceneObject* target);
  static engine::Vec3 CalcUIPos(const engine::Vec3& pos3d);
  void OnCameraScroll();
  void SetStartFunc(engine::lua::Function f) { m_OnStartFunc = std::move(f); }
  void SetDestroyFunc(engine::lua::Function f) { m_OnDestroyFunc = std::move(f); }
  void EnterFriendHome(int32_t roleId);

  static void resetWarnings();
  // The live entity objects, dead entries pruned first.
  const std::vector<engine::Handle<engine::SceneObject>>& entities();

 private:
  AssetLoader* loader();
  void createEntity(const engine::ValueArray& args, engine::Object* asset, bool restore);
  engine::Routine dropRoutine(bool coin, engine::Vec3 pos, float delay, engine::Handle<engine::SceneObject> target);
  std::vector<HomeEntity*> mines();
};

}  // namespace tessar
