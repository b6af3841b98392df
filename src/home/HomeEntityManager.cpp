/*
 * Turns load requests into home entities and keeps the list of them. A request loads a model
 * asynchronously, and its callback, if the manager still exists, copies the model, fills in the
 * entity where the request carries its data, and adds the object to m_EntityList. Lookups, the
 * unselect pass and the camera-scroll pass read that list through entities(), which drops dead
 * handles first. Changes are passed on to the Lua side through calls to "EntityManagerLua". The
 * drops depend on the templates that start() requests.
 */
#include "src/home/HomeEntityManager.h"

#include <algorithm>

#include "engine/core/Routine.h"
#include "engine/data/ObjectCopy.h"
#include "engine/render/ParticleSystem.h"
#include "src/core/GameLogger.h"
#include "src/core/LuaManager.h"
#include "src/core/LuaPair.h"
#include "src/core/MyPlayerPrefs.h"
#include "src/core/UIController.h"
#include "src/core/Util.h"
#include "src/home/GridManager.h"
#include "src/home/HomeEntity.h"
#include "src/home/HomeInputCtrl.h"
#include "src/resources/AssetLoader.h"

namespace tessar {

using engine::SceneObject;
using engine::Value;
using engine::Vec3;

engine::Handle<HomeEntityManager> HomeEntityManager::s_Instance;
bool HomeEntityManager::m_IsTest = false;
std::function<void(SceneObject*, SceneObject*)> HomeEntityManager::playDropAndFly;

namespace {
// Holds CalcUIPos() to one error for missing cameras, as it may be called again and again. awake()
// and resetWarnings() clear it, so a newly opened home can report once more.
bool s_uiPosWarned = false;
void callManagerLua(const char* fn, const engine::ValueArray& args) { Util::CallMethod("EntityManagerLua", fn, args); }
HomeEntity* entityOf(SceneObject* o) { return o ? o->getComponent<HomeEntity>() : nullptr; }
}  // namespace

void HomeEntityManager::resetWarnings() { s_uiPosWarned = false; }

void HomeEntityManager::awake() {
  s_Instance = this;
  s_uiPosWarned = false;
  // In test mode neither this call nor the matching removal in onDestroy() is made, so the two
  // must stay under the same condition.
  if (!m_IsTest) callLuaObjGenerate("GenerateGlobalObj", {Value("Home.EntityManagerLua"), Value(this)}, "HomeEntityManager");
}

void HomeEntityManager::start() {
  m_AssetLoader = getComponent<AssetLoader>();
  callIfSet(m_OnStartFunc);
  AssetLoader* l = loader();
  if (!l) return;
  // The callbacks hold a handle instead of a bare this pointer, because a load can finish after
  // the manager is gone. The handle then gives null and the asset is dropped.
  engine::Handle<HomeEntityManager> self(this);
  // Takes a pointer to a member, so one lambda can fill any of the three template slots below.
  auto keep = [self](engine::Handle<engine::Object> HomeEntityManager::*slot) {
    return [self, slot](const std::string&, engine::Object* asset) {
      if (HomeEntityManager* m = self.get()) m->*slot = asset;
    };
  };
  l->LoadAssetSubAsync(m_CoinName, keep(&HomeEntityManager::m_AssetDropCoin));
  l->LoadAssetSubAsync(m_JingShiName, keep(&HomeEntityManager::m_AssetJingShi));
  l->LoadAssetSubAsync(m_MonsterShadow, keep(&HomeEntityManager::m_AssetMonsterShadow));
}

void HomeEntityManager::onDestroy() {
  if (m_IsTest) return;
  callIfSet(m_OnDestroyFunc);
  LuaManager* lm = LuaManager::Instance();
  // The Lua state may already be closed at shutdown, so the removal is sent only while it is open.
  // The destroy hook above runs first, while the Lua object is still registered.
  if (lm && lm->Lua() && lm->Lua()->isOpen())
    callLuaObjGenerate("RemoveObj", {Value("EntityManagerLua")}, "HomeEntityManager");
}

AssetLoader* HomeEntityManager::loader() {
  // Looked up on demand as well as in start(), so a request that comes earlier, or after the
  // handle has died, still gets a loader.
  if (!m_AssetLoader) m_AssetLoader = getComponent<AssetLoader>();
  if (!m_AssetLoader) GameLogger::LogError("HomeEntityManager error: there is no AssetLoader on " + sceneObject()->name());
  return m_AssetLoader.get();
}

const std::vector<engine::Handle<SceneObject>>& HomeEntityManager::entities() {
  // An object marked for destruction can still be reached through its handle, so both conditions
  // are tested. The result refers to the member list itself: a caller whose loop may add or remove
  // entities has to copy it, as SetAllEntityUnselect() does.
  std::erase_if(m_EntityList, [](const engine::Handle<SceneObject>& h) { return !h || h->destroying(); });
  return m_EntityList;
}

void HomeEntityManager::OnGridMngInited() {
  std::string id = MyPlayerPrefs::GetString("home_friend_role_id").value_or("");
  if (id.empty()) {
    callManagerLua("SendHomeInfoMsg", {});
    return;
  }
  m_IsFriendHome = true;
  // The stored id is a one-time request. If it stayed, the next visit to the player's own home
  // would open the friend's home again.
  MyPlayerPrefs::DeleteKey("home_friend_role_id");
  callManagerLua("SendEnterFriendHomeMsg", {Value(id)});
}

void HomeEntityManager::CreateEntityByHand(const std::string& name, int32_t iType, int32_t uniId, int32_t tabId,
                                           int32_t iLevel, int32_t iStatus, int32_t iSeconds, int32_t iWidth,
                                           int32_t iHeight, int32_t isMove) {
  AssetLoader* l = loader();
  if (!l) return;
  engine::Handle<HomeEntityManager> self(this);
  // The values travel as an array that createEntity() reads by position: 0 type, 1 unique id, 2
  // table id, 3 level, 4 status, 5 seconds, 6 and 7 grid cell, 8 width, 9 height, 10 movable. The
  // two zeros hold the places of the cell, which a hand-made entity does not have yet.
  // RestoreEntity() must keep the same order.
  l->LoadAssetSubArgs(
      name,
      [self](const std::string&, engine::Object* asset, const engine::ValueArray& args) {
        if (HomeEntityManager* m = self.get()) m->createEntity(args, asset, false);
      },
      {Value(iType), Value(uniId), Value(tabId), Value(iLevel), Value(iStatus), Value(iSeconds), Value(0), Value(0),
       Value(iWidth), Value(iHeight), Value(isMove)});
}

void HomeEntityManager::RestoreEntity(const std::string& name, int32_t iType, int32_t uniId, int32_t tabId,
                                      int32_t iLevel, int32_t iStatus, int32_t iSeconds, int32_t posX, int32_t posY,
                                      int32_t iWidth, int32_t iHeight, int32_t isMove) {
  AssetLoader* l = loader();
  if (!l) return;
  engine::Handle<HomeEntityManager> self(this);
  l->LoadAssetSubArgs(
      name,
      [self](const std::string&, engine::Object* asset, const engine::ValueArray& args) {
        if (HomeEntityManager* m = self.get()) m->createEntity(args, asset, true);
      },
      {Value(iType), Value(uniId), Value(tabId), Value(iLevel), Value(iStatus), Value(iSeconds), Value(posX),
       Value(posY), Value(iWidth), Value(iHeight), Value(isMove)});
}

void HomeEntityManager::createEntity(const engine::ValueArray& a, engine::Object* asset, bool restore) {
  // The load may have failed or may arrive while the manager is being torn down. Eleven values are
  // needed because index 10 is read below.
  if (!asset || destroying() || !sceneObject() || sceneObject()->destroying() || a.size() < 11) return;
  SceneObject* obj = engine::copyEffect(asset, sceneObject());
  if (!obj) return;
  auto* e = obj->addComponent<HomeEntity>();
  auto i32 = [&](size_t i) { return int32_t(a[i].asInt()); };
  e->m_BuildType = HOME_BUILD_TYPE(i32(0));
  e->m_Uniid = i32(1);
  e->m_BuildTableId = i32(2);
  e->m_Level = i32(3);
  e->m_RunStatus = HOME_RUN_STATUS(i32(4));
  e->m_RemainTime = i32(5);
  e->m_GridX = restore ? i32(6) : 0;
  e->m_GridZ = restore ? i32(7) : 0;
  e->m_Width = i32(8);
  e->m_Height = i32(9);
  e->m_CreateType = restore ? HCT_RESTORE_ALL : HCT_HAND_CREATE;
  e->m_IsCanMove = i32(10) != 0;
  // Remembered apart from the list, so GetCrystal() needs no search.
  if (e->m_BuildType == HBT_CRYSTAL_TOWER) m_Crystal = e;
  m_EntityList.push_back(obj);
  // Called last, so that the entity's own setup finds the fields filled and the object already in
  // the list.
  e->OnCreated();
}

void HomeEntityManager::AddEntity(const std::string& name) {
  AssetLoader* l = loader();
  if (!l) return;
  engine::Handle<HomeEntityManager> self(this);
  l->LoadAssetSub(name, [self](const std::string& n, engine::Object* asset) {
    if (HomeEntityManager* m = self.get()) m->OnLoadAsset(n, asset);
  });
}

void HomeEntityManager::OnLoadAsset(const std::string&, engine::Object* asset) {
  SceneObject* obj = engine::copyEffect(asset, sceneObject());
  if (!obj) return;
  m_EntityList.push_back(obj);
  m_Crystal = obj->getComponent<HomeEntity>();
}

void HomeEntityManager::AddEntityAndSelect(const std::string& name) {
  AssetLoader* l = loader();
  if (!l) return;
  engine::Handle<HomeEntityManager> self(this);
  l->LoadAssetSub(name, [self](const std::string&, engine::Object* asset) {
    HomeEntityManager* m = self.get();
    if (!m) return;
    if (SceneObject* obj = engine::copyEffect(asset, m->sceneObject())) m->m_EntityList.push_back(obj);
  });
}

HomeEntity* HomeEntityManager::GetEntityById(int32_t uniid) {
  // The first match in list order wins, and objects without a HomeEntity are passed over silently.
  // The result is a bare pointer, so it should not be kept across frames.
  for (auto& h : entities())
    if (HomeEntity* e = entityOf(h.get()); e && e->m_Uniid == uniid) return e;
  return nullptr;
}

HomeEntity* HomeEntityManager::GetEntityByType(int32_t buildType) {
  for (auto& h : entities()) {
    HomeEntity* e = entityOf(h.get());
    if (!e) {
      GameLogger::LogError("GetEntityByType() error: HomeEntity is null! object: " + h->name());
      continue;
    }
    if (int32_t(e->m_BuildType) == buildType) return e;
  }
  return nullptr;
}

HomeEntity* HomeEntityManager::GetCrystal() const { return m_Crystal.get(); }

std::vector<int32_t> HomeEntityManager::GetOwnEntityIds() {
  std::vector<int32_t> ids;
  for (auto& h : entities()) {
    HomeEntity* e = entityOf(h.get());
    if (!e) {
      GameLogger::LogError("GetOwnEntityIds() error: HomeEntity is null! object: " + h->name());
      continue;
    }
    // Collects table ids, not unique ids, each once and in the order first met: entities with
    // table ids 5, 8 and 5 give 5, 8.
    if (std::find(ids.begin(), ids.end(), e->m_BuildTableId) == ids.end()) ids.push_back(e->m_BuildTableId);
  }
  return ids;
}

void HomeEntityManager::SetAllEntityUnselect() {
  // A copy: an unselect callback may create or remove entities.
  std::vector<engine::Handle<SceneObject>> list = entities();
  for (auto& h : list) {
    // Checked again because a callback earlier in this pass may have destroyed the object behind a
    // copied handle.
    if (!h) continue;
    HomeEntity* e = entityOf(h.get());
    if (!e) {
      GameLogger::LogError("SetAllEntityUnselect() error: HomeEntity is null! object: " + h->name());
      continue;
    }
    e->SetUnselected();
  }
}

void HomeEntityManager::RemoveEntityByUniid(int32_t uniid) {
  auto& list = m_EntityList;
  entities();
  for (auto it = list.begin(); it != list.end(); ++it) {
    HomeEntity* e = entityOf(it->get());
    if (!e || e->m_Uniid != uniid) continue;
    // The cells are given back before the object is destroyed, while its position and size can
    // still be read. An entity that was never placed holds no cells here, so freeing them could
    // clear cells it does not own.
    if (e->m_IsPlaced)
      if (GridManager* g = GridManager::Instance()) g->SetUnused(e->m_GridX, e->m_GridZ, e->m_Width, e->m_Height, uniid);
    e->m_IsPlaced = false;
    engine::destroy(it->get());
    // Erasing invalidates the iterator, so the loop has to end here. Lua is told only afterwards,
    // when a lookup no longer finds the entity; for an unknown id it is not told at all.
    list.erase(it);
    callManagerLua("RemoveEntityByUniid", {Value(uniid)});
    return;
  }
}

void HomeEntityManager::UpdateEntityUniid(int32_t oldId, int32_t newId) {
  HomeEntity* e = GetEntityById(oldId);
  if (!e) {
    GameLogger::LogError("UpdateEntityUniid() error, can not find the entity, old id:" + std::to_string(oldId));
    return;
  }
  // The new id ends the creating mode. This happens only when the old id was found; otherwise the
  // mode stays as it was.
  m_GlobalStatus = HGS_NORMAL;
  e->UpdateUniid(newId);
  callManagerLua("UpdateEntityUniid", {Value(oldId), Value(newId)});
}

std::vector<HomeEntity*> HomeEntityManager::mines() {
  std::vector<HomeEntity*> out;
  // Searches the component tree below the manager and not m_EntityList, so dead list entries play
  // no part.
  for (HomeEntity* e : sceneObject()->getComponentsInChildren<HomeEntity>())
    if (e->m_BuildType == HBT_MINE || e->m_BuildType == HBT_CRYSTAL_MINE) out.push_back(e);
  return out;
}

void HomeEntityManager::GetAllCoin() {
  for (HomeEntity* e : mines()) callManagerLua("GetAllCoin", {Value(e)});
}

bool HomeEntityManager::HasResultEntity() {
  for (HomeEntity* e : mines())
    if (e->m_ClickStatus == HBS_RESULT) return true;
  return false;
}

void HomeEntityManager::ShowDropCoin(const Vec3& pos, float delay, SceneObject* target) {
  startRoutine(dropRoutine(true, pos, delay, target));
}

void HomeEntityManager::ShowDropJingShi(const Vec3& pos, float delay, SceneObject* target) {
  startRoutine(dropRoutine(false, pos, delay, target));
}

engine::Routine HomeEntityManager::dropRoutine(bool coin, Vec3 pos, float delay, engine::Handle<SceneObject> target) {
  // The routine outlives the call that started it, so the position is held by value and the target
  // by handle. A reference to the caller's vector would dangle after this wait.
  co_await engine::seconds(delay);
  if (!target) co_return;
  // Read after the wait, so a template that arrives during the delay can still be used.
  engine::Object* tpl = coin ? m_AssetDropCoin.get() : m_AssetJingShi.get();
  const char* what = coin ? "ShowDropCoin()" : "ShowDropJingShi()";
  if (!tpl) {
    GameLogger::LogError(std::string(what) + " error: the drop template " + (coin ? m_CoinName : m_JingShiName) +
                         " has not arrived; nothing is shown");
    co_return;
  }
  SceneObject* piece = engine::copyEffect(tpl, nullptr);
  if (!piece) co_return;
  piece->setPosition(pos);
  if (coin)
    if (auto* ps = piece->getComponentInChildren<engine::ParticleSystem>(true)) ps->startSize = 2;
  if (playDropAndFly) playDropAndFly(piece, target.get());
  else GameLogger::LogError(std::string(what) + " error: no drop flight is installed; the piece stays where it fell");
}

Vec3 HomeEntityManager::CalcUIPos(const Vec3& pos3d) {
  HomeInputCtrl* in = HomeInputCtrl::Instance();
  UIController* ui = UIController::getInstance();
  engine::Camera* home = in ? in->m_Camera.get() : nullptr;
  engine::Camera* ui3d = ui ? ui->m_3dCamera.get() : nullptr;
  if (!home || !ui3d) {
    if (!s_uiPosWarned)
      GameLogger::LogError(std::string("CalcUIPos() error: no ") + (!home ? "home camera" : !ui ? "UIController" : "UI 3D camera") +
                           "; UI points are zero");
    s_uiPosWarned = true;
    return Vec3(0);
  }
  // Goes through the screen: the home camera turns the world point into a screen point, and the UI
  // camera turns that into a point in its own world. A UI element placed there appears over the
  // entity although another camera draws it. The screen point's depth is passed on unchanged.
  return ui3d->screenToWorldPoint(home->worldToScreenPoint(pos3d));
}

void HomeEntityManager::OnCameraScroll() {
  for (auto& h : entities())
    if (HomeEntity* e = entityOf(h.get())) e->CalcUIOffsetTop();
}

void HomeEntityManager::EnterFriendHome(int32_t roleId) { GameLogger::LogError("role id:" + std::to_string(roleId)); }

}  // namespace tessar
