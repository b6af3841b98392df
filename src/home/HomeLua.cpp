// What Lua sees of the home base: the grid (out values as extra results, cells as {x, y}), the
// entities, the registry, the selection window's controller and the enumerations.
#include <lua.hpp>

#include "engine/lua/LuaBind.h"
#include "engine/lua/LuaStackCheck.h"
#include "engine/lua/LuaValue.h"
#include "src/home/GridManager.h"
#include "src/home/HomeClasses.h"
#include "src/home/HomeEntity.h"
#include "src/home/HomeEntityManager.h"
#include "src/home/HomeInputCtrl.h"
#include "src/home/HomeSmall.h"
#include "src/resources/AssetLoader.h"

namespace tessar {

using engine::SceneObject;
using engine::Vec3;
namespace lua = engine::lua;

namespace {
// Leaves exactly one new value on the stack. Each lua_setfield pops the number it stores, so the
// table is back on top after each pair, and index -2 finds it under the next number.
void pushCell(lua_State* L, IntVector2 c) {
  ENGINE_LUA_STACK_CHECK(L, 1);
  lua_createtable(L, 0, 2);
  lua_pushinteger(L, c.x);
  lua_setfield(L, -2, "x");
  lua_pushinteger(L, c.y);
  lua_setfield(L, -2, "y");
}

// ok, x, z = grid:GetFreeGrids(w, h) (and the random fit).
template <bool Random>
int luaFreeGrids(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 3);
  auto* g = lua::checkObject<GridManager>(L, 1);
  // A wrong argument type raises a Lua error here, before the grid is searched.
  int32_t w = int32_t(luaL_checkinteger(L, 2)), h = int32_t(luaL_checkinteger(L, 3));
  // Both start at zero so that Lua gets two numbers even when no place is found. A script has to
  // test the first result before it uses them.
  int32_t x = 0, z = 0;
  // The template parameter picks the search at compile time. Both instances are registered in
  // GridManager::describe(), as GetFreeGrids and GetFreeGridsByRandom.
  bool ok = Random ? g->GetFreeGridsByRandom(w, h, x, z) : g->GetFreeGrids(w, h, x, z);
  lua_pushboolean(L, ok);
  lua_pushinteger(L, x);
  lua_pushinteger(L, z);
  return 3;
}

int luaGridIdByPos(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 1);
  auto* g = lua::checkObject<GridManager>(L, 1);
  Vec3 p = lua::checkVec3(L, 2);
  // The two integers are read before pushCell() runs, so the new table cannot shift or hide an
  // argument.
  pushCell(L, g->GetGridIdByPos(p, int32_t(luaL_checkinteger(L, 3)), int32_t(luaL_checkinteger(L, 4))));
  return 1;
}

// ok, obj = grid:RaycastObj(origin, layerMask)
int luaRaycastObj(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 2);
  auto* g = lua::checkObject<GridManager>(L, 1);
  Vec3 o = lua::checkVec3(L, 2);
  // Read as a number and not as an integer, so a mask with the top bit set, 2147483648, also comes
  // through whole. The value must lie between 0 and 4294967295, because converting a number
  // outside that range to unsigned is undefined in C++.
  unsigned mask = unsigned(luaL_checknumber(L, 3));
  SceneObject* hit = nullptr;
  bool ok = g->RaycastObj(hit, o, mask);
  lua_pushboolean(L, ok);
  // Pushed on a miss too, so the call returns two results either way and matches the declared
  // count.
  lua::pushObject(L, hit);
  return 2;
}

// GetPositionGrid is overloaded, and its bare address would be ambiguous as a template argument.
// These two functions give each form a name of its own; describe() joins them again under one Lua
// name.
Vec3 pos2(GridManager* g, int32_t x, int32_t y) { return g->GetPositionGrid(x, y); }
Vec3 pos4(GridManager* g, int32_t x, int32_t y, int32_t w, int32_t h) { return g->GetPositionGrid(x, y, w, h); }
// The mask arrives as a double for the same reason as in luaRaycastObj(), and the same range
// applies.
bool usedNotSelf(GridManager* g, Vec3 p, int32_t uniid, double mask) {
  return g->IsRaycastObjUsedNotSelf(p, uniid, unsigned(mask));
}

// Converts the Lua list into the vector of 32-bit ids that CreateAroundCube() is given here. An
// empty list still makes the call, with an empty vector.
void aroundCube(HomeEntity* e, engine::ValueArray ids) {
  std::vector<int32_t> list;
  for (const engine::Value& v : ids) list.push_back(int32_t(v.asInt()));
  e->CreateAroundCube(list);
}

const engine::ClassDesc& enumDesc(const char* name, std::initializer_list<std::pair<const char*, int>> values) {
  // The descriptor is not freed: callers keep the returned reference in function statics, so it
  // has to last as long as the program. Call this once per enumeration and not on each
  // registration.
  auto* d = new engine::ClassDesc;
  d->name = name;
  for (auto& [n, v] : values) d->enumValues[n] = v;
  return *d;
}

}  // namespace

void registerHomeLua(lua_State* L) {
  // These numbers are written out by hand and have to agree with the C++ enumeration.
  // createEntity() casts the integer it receives straight to HOME_BUILD_TYPE, so a value changed
  // on one side only would create a different kind of building without an error.
  std::initializer_list<std::pair<const char*, int>> build = {
      {"HBT_CRYSTAL_TOWER", 1}, {"HBT_MINE", 2},          {"HBT_MARKET", 3},         {"HBT_LOBBY", 4},
      {"HBT_GOLD_WORKSHOP", 5}, {"HBT_ATTRIBUTE_BUILD", 6}, {"HBT_WISH_POOL", 7},      {"HBT_REFINE_POOL", 8},
      {"HBT_TRADE_CENTER", 9},  {"HBT_BIG_GOLD", 10},      {"HBT_CRYSTAL_SHOP", 11},  {"HBT_FEAST_LOBBY", 12},
      {"HBT_CRYSTAL_MINE", 13}, {"HBT_CRYSTAL_POOL", 14},  {"HBT_POWER_TOWER", 15},   {"HBT_LIFE_TOWER", 16},
      {"HBT_CRITICAL_TOWER", 17}, {"HBT_STEEL_TOWER", 18}, {"HBT_MAGIC_TOWER", 19},   {"HBT_DODGE_TOWER", 20},
      {"HBT_HIT_TOWER", 21},    {"HBT_TOUGHNESS_TOWER", 22}, {"HBT_AIRSHIP", 23},     {"HBT_MONSTER", 30},
      {"HBT_GIFT_BAG", 31},     {"HBT_DECORATE", 32}};
  // Built on the first call only; later calls, for another Lua state for instance, reuse the same
  // descriptor. The lambda runs at once during that first call, so capturing the local list by
  // reference is valid.
  static const engine::ClassDesc& buildDesc = [&]() -> const engine::ClassDesc& {
    const engine::ClassDesc& d = enumDesc("HOME_BUILD_TYPE", build);
    // Continues the numbering after HBT_DECORATE, which is 32: n = 2 gives HBT_DECORATE_2 = 33 and
    // n = 19 gives HBT_DECORATE_19 = 50. The const_cast is allowed because enumDesc() created the
    // object as non-const.
    for (int n = 2; n <= 19; ++n) const_cast<engine::ClassDesc&>(d).enumValues["HBT_DECORATE_" + std::to_string(n)] = 31 + n;
    return d;
  }();
  // The click and create values begin at 1, while the run and global values below begin at 0. A
  // script that tests for zero therefore means a real state only with the latter two.
  static const engine::ClassDesc& click = enumDesc(
      "HOME_CLICK_STATUS", {{"HBS_UNSELECTED", 1}, {"HBS_RESULT", 2}, {"HBS_SELECTED", 3}, {"HBS_DRAG", 4},
                            {"HBS_LEVEL_UP", 5}, {"HBS_LEVEL_UP_EDIT", 6}, {"HBS_ON_CREATE", 7}, {"HBS_WISHING", 8},
                            {"HBS_HELP_UPGRADE", 9}, {"HBS_JOIN_BANQUET", 10}, {"HBS_MONSTER_KILL", 11},
                            {"HBS_GIFT_GET", 12}, {"HBS_HAS_TIP", 13}});
  static const engine::ClassDesc& create =
      enumDesc("HOME_CREATE_TYPE", {{"HCT_RESTORE_ALL", 1}, {"HCT_HAND_CREATE", 2}, {"HCT_DEFAULT_CREATE", 3}});
  static const engine::ClassDesc& run = enumDesc(
      "HOME_RUN_STATUS", {{"HRS_NORMAL_RUN", 0}, {"HRS_BUILDING", 1}, {"HRS_LEVEL_UP", 2}, {"HRS_WISHING", 3}});
  static const engine::ClassDesc& global = enumDesc("HOME_GLOBAL_STATUS", {{"HGS_NORMAL", 0}, {"HGS_CREATING", 1}});
  // Runs on every call, unlike the statics above, because each Lua state needs its own
  // registration of the shared descriptors.
  for (const engine::ClassDesc* d : {&buildDesc, &click, &create, &run, &global}) lua::registerClass(L, *d);
}


void GridManager::describe(engine::ClassBuilder<GridManager>& b) {
  // The cell count, the inited flag and the instance are readable from Lua but cannot be assigned
  // there; the grid's own code sets them.
  b.field("m_Width", &GridManager::m_Width)
      .field("m_Height", &GridManager::m_Height)
      .field("m_GridPath", &GridManager::m_GridPath)
      .field("m_GridCount", &GridManager::m_GridCount, engine::kLua | engine::kReadOnly)
      .field("m_GridWidth", &GridManager::m_GridWidth)
      .field("IsInited", &GridManager::IsInited, engine::kLua | engine::kReadOnly)
      .staticField("Instance", &GridManager::s_Instance, engine::kLua | engine::kReadOnly);
  // Methods with plain arguments and results are bound directly. Those that return extra values or
  // a cell table go through the hand-written functions above, and a new method with out parameters
  // needs one as well.
  b.lua("GetPositionGrid", lua::overloads<&pos2, &pos4>)
      .lua("SetUsed", lua::method<&GridManager::SetUsed>)
      .lua("SetUnused", lua::method<&GridManager::SetUnused>)
      .lua("SetUsedCenter", lua::method<&GridManager::SetUsedCenter>)
      .lua("IsAllFree", lua::method<&GridManager::IsAllFree>)
      .lua("GetFreeGrids", luaFreeGrids<false>)
      .lua("GetFreeGridsByRandom", luaFreeGrids<true>)
      .lua("GetGridObjById", lua::method<&GridManager::GetGridObjById>)
      .lua("GetGridIdByPos", luaGridIdByPos)
      .lua("RaycastObj", luaRaycastObj)
      .lua("IsRaycastObjUsedNotSelf", lua::fn<&usedNotSelf>)
      .lua("SetGridsAlpha", lua::method<&GridManager::SetGridsAlpha>)
      .lua("SetGridsAlphaNotUsed", lua::method<&GridManager::SetGridsAlphaNotUsed>)
      .lua("OnGridInited", lua::method<&GridManager::OnGridInited>);
}

void LineController::describe(engine::ClassBuilder<LineController>& b) {
  // The fields are still described although the class is hidden from Lua, so the two statements do
  // not contradict each other.
  b.field("m_Width", &LineController::m_Width).field("m_Height", &LineController::m_Height);
  b.hiddenFromLua();
}

void HomeEntity::describe(engine::ClassBuilder<HomeEntity>& b) {
  constexpr unsigned L = engine::kLua;
  // m_IsPlaced is read-only because RemoveEntityByUniid() relies on it to decide whether grid
  // cells must be given back. A script that could change it might leave cells taken, or free cells
  // that belong to another entity. The grid position and size are writable, and the same removal
  // uses them, so a script that changes them on a placed entity has to update the grid too.
  b.field("m_GridX", &HomeEntity::m_GridX, L)
      .field("m_GridZ", &HomeEntity::m_GridZ, L)
      .field("m_Width", &HomeEntity::m_Width, L)
      .field("m_Height", &HomeEntity::m_Height, L)
      .field("m_BuildType", &HomeEntity::m_BuildType, L)
      .field("m_ClickStatus", &HomeEntity::m_ClickStatus, L)
      .field("m_CreateType", &HomeEntity::m_CreateType, L)
      .field("m_RunStatus", &HomeEntity::m_RunStatus, L)
      .ref("m_UiObj", &HomeEntity::m_UiObj, L)
      .field("m_Uniid", &HomeEntity::m_Uniid, L)
      .container("m_AroundList", &HomeEntity::m_AroundList, L | engine::kReadOnly)
      .field("m_BuildTableId", &HomeEntity::m_BuildTableId, L)
      .field("m_SelectUIName", &HomeEntity::m_SelectUIName, L)
      .field("m_Level", &HomeEntity::m_Level, L)
      .field("m_RemainTime", &HomeEntity::m_RemainTime, L)
      .field("m_IsCanMove", &HomeEntity::m_IsCanMove, L)
      .field("m_UIOffsetTop", &HomeEntity::m_UIOffsetTop, L)
      .field("m_UIOffsetBottom", &HomeEntity::m_UIOffsetBottom, L)
      .field("m_IsPlaced", &HomeEntity::m_IsPlaced, L | engine::kReadOnly);
  // CreateAroundCube goes through aroundCube(), which converts the list; the other entries bind
  // the member functions themselves. The input controller calls OnDealDown, OnDrag, OnClick and
  // OnDealUp on the same entity, so a script that calls them joins in the same press sequence.
  b.lua("CalcUIOffsetTop", lua::method<&HomeEntity::CalcUIOffsetTop>)
      .lua("SetGroundHeight", lua::method<&HomeEntity::SetGroundHeight>)
      .lua("OnCreated", lua::method<&HomeEntity::OnCreated>)
      .lua("OnClick", lua::method<&HomeEntity::OnClick>)
      .lua("SetSelected", lua::method<&HomeEntity::SetSelected>)
      .lua("SetUnselected", lua::method<&HomeEntity::SetUnselected>)
      .lua("OnDrag", lua::method<&HomeEntity::OnDrag>)
      .lua("IsMoveUsedGrid", lua::method<&HomeEntity::IsMoveUsedGrid>)
      .lua("SetInvalidColor", lua::method<&HomeEntity::SetInvalidColor>)
      .lua("SetValidColor", lua::method<&HomeEntity::SetValidColor>)
      .lua("SetGridsAlpha", lua::method<&HomeEntity::SetGridsAlpha>)
      .lua("CreateAroundCube", lua::fn<&aroundCube>)
      .lua("ShowCreateOKUI", lua::method<&HomeEntity::ShowCreateOKUI>)
      .lua("HideCreateOKUI", lua::method<&HomeEntity::HideCreateOKUI>)
      .lua("OnDealDown", lua::method<&HomeEntity::OnDealDown>)
      .lua("OnDealUp", lua::method<&HomeEntity::OnDealUp>)
      .lua("OnLoadSelectUICallback", lua::method<&HomeEntity::OnLoadSelectUICallback>)
      .lua("SetDestroyFunc", lua::method<&HomeEntity::SetDestroyFunc>)
      .lua("SetFixedUpdateFunc", lua::method<&HomeEntity::SetFixedUpdateFunc>)
      .lua("SetOnClickFunc", lua::method<&HomeEntity::SetOnClickFunc>)
      .lua("SetSelectedFunc", lua::method<&HomeEntity::SetSelectedFunc>)
      .lua("SetUnselectedFunc", lua::method<&HomeEntity::SetUnselectedFunc>)
      .lua("SetLevelUpTimerUI", lua::method<&HomeEntity::SetLevelUpTimerUI>)
      .lua("SetGetCoinUI", lua::method<&HomeEntity::SetGetCoinUI>)
      .lua("SetFriendUpgradeTipUI", lua::method<&HomeEntity::SetFriendUpgradeTipUI>)
      .lua("UpdateUniid", lua::method<&HomeEntity::UpdateUniid>)
      .lua("DoDestroy", lua::method<&HomeEntity::DoDestroy>);
}

void HomeEntityManager::describe(engine::ClassBuilder<HomeEntityManager>& b) {
  constexpr unsigned L = engine::kLua;
  // The entity list is not exposed, so scripts reach entities through the lookups, which skip dead
  // objects. m_Crystal, the global status and the friend-home flag can be written from Lua. The
  // status affects whether the grid is faded after a drag, and the flag whether touches can hit
  // entities.
  b.staticField("Instance", &HomeEntityManager::s_Instance, L | engine::kReadOnly)
      .ref("m_Crystal", &HomeEntityManager::m_Crystal, L)
      .field("m_GlobalStatus", &HomeEntityManager::m_GlobalStatus, L)
      .ref("m_AssetMonsterShadow", &HomeEntityManager::m_AssetMonsterShadow, L)
      .ref("m_AssetLoader", &HomeEntityManager::m_AssetLoader, L)
      .staticField("m_IsTest", &HomeEntityManager::m_IsTest, L)
      .field("m_IsFriendHome", &HomeEntityManager::m_IsFriendHome, L);
  // CalcUIPos is static, so it is bound as a free function and not as a method. A function given
  // to SetStartFunc has an effect only if it is set before start() runs, since start() calls it
  // once; awake() comes earlier and asks for the Lua object to be created.
  b.lua("OnGridMngInited", lua::method<&HomeEntityManager::OnGridMngInited>)
      .lua("CreateEntityByHand", lua::method<&HomeEntityManager::CreateEntityByHand>)
      .lua("RestoreEntity", lua::method<&HomeEntityManager::RestoreEntity>)
      .lua("AddEntity", lua::method<&HomeEntityManager::AddEntity>)
      .lua("AddEntityAndSelect", lua::method<&HomeEntityManager::AddEntityAndSelect>)
      .lua("OnLoadAsset", lua::method<&HomeEntityManager::OnLoadAsset>)
      .lua("GetEntityById", lua::method<&HomeEntityManager::GetEntityById>)
      .lua("GetEntityByType", lua::method<&HomeEntityManager::GetEntityByType>)
      .lua("GetCrystal", lua::method<&HomeEntityManager::GetCrystal>)
      .lua("GetOwnEntityIds", lua::method<&HomeEntityManager::GetOwnEntityIds>)
      .lua("SetAllEntityUnselect", lua::method<&HomeEntityManager::SetAllEntityUnselect>)
      .lua("RemoveEntityByUniid", lua::method<&HomeEntityManager::RemoveEntityByUniid>)
      .lua("UpdateEntityUniid", lua::method<&HomeEntityManager::UpdateEntityUniid>)
      .lua("GetAllCoin", lua::method<&HomeEntityManager::GetAllCoin>)
      .lua("HasResultEntity", lua::method<&HomeEntityManager::HasResultEntity>)
      .lua("ShowDropCoin", lua::method<&HomeEntityManager::ShowDropCoin>)
      .lua("ShowDropJingShi", lua::method<&HomeEntityManager::ShowDropJingShi>)
      .lua("CalcUIPos", lua::fn<&HomeEntityManager::CalcUIPos>, true)
      .lua("OnCameraScroll", lua::method<&HomeEntityManager::OnCameraScroll>)
      .lua("SetStartFunc", lua::method<&HomeEntityManager::SetStartFunc>)
      .lua("SetDestroyFunc", lua::method<&HomeEntityManager::SetDestroyFunc>)
      .lua("EnterFriendHome", lua::method<&HomeEntityManager::EnterFriendHome>);
}

void HomeInputCtrl::describe(engine::ClassBuilder<HomeInputCtrl>& b) {
  // Only the tuning values are described. The touch state, such as the finger positions and the
  // press flags, lives from press to release and is left out.
  b.field("m_EnlargeSpeed", &HomeInputCtrl::m_EnlargeSpeed)
      .field("m_MoveSpeed", &HomeInputCtrl::m_MoveSpeed)
      .field("m_DefaultOrthographicSize", &HomeInputCtrl::m_DefaultOrthographicSize)
      .field("m_MaxOrthographicSize", &HomeInputCtrl::m_MaxOrthographicSize)
      .field("m_MinOrthographicSize", &HomeInputCtrl::m_MinOrthographicSize);
  // Registered by name so that it can be called without a direct C++ reference. It makes the
  // camera's current size the new base for GetMoveRate().
  b.method("OnTweenFinished", &HomeInputCtrl::OnTweenFinished);
  b.hiddenFromLua();
}

void Home4Points::describe(engine::ClassBuilder<Home4Points>& b) {
  // All four markers have to be set. If even one is missing, IsAllow() lets every pan through and
  // the camera has no edge.
  b.ref("left", &Home4Points::left).ref("right", &Home4Points::right).ref("top", &Home4Points::top).ref("bottom", &Home4Points::bottom);
  b.hiddenFromLua();
}


}  // namespace tessar
