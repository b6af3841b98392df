// What Lua sees of the map makers.
#include <lua.hpp>

#include "engine/lua/LuaBind.h"
#include "engine/lua/LuaStackCheck.h"
#include "src/dungeon/DoorManager.h"
#include "src/dungeon/MapMaker.h"

namespace tessar {

using engine::Strong;
using engine::lua::method;
using engine::lua::overloads;

namespace {
// A Lua function handed straight back: in Lua a delegate and its function are one thing.
int identity(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 1);
  // Checked before the push, so what goes back to the script is known to be a function.
  engine::lua::checkType(L, 1, LUA_TFUNCTION);
  // Pushes a second reference to the same function, not a wrapper, so a script can compare or
  // reuse the result like the original.
  lua_pushvalue(L, 1);
  return 1;
}

// A template, so that each map maker reaches its own GenerateOne. The wrapper also settles which
// overload is meant, which a bare member pointer to an overloaded name would not.
template <class M>
Strong<MapNode> growAt(M* m, MapNode* node) {
  return m->GenerateOne(node);
}
// The index counts all sockets of the owner's room, open or not, rather than the free ones. With 3
// sockets, 0 to 2 are accepted, while 3 or -1 gives no node. The sign is tested before the cast,
// because a negative number would turn into a huge size_t.
template <class M>
Strong<MapNode> growAtSocket(M* m, MapNode* node, MapNode* socketOwner, int32_t socketIndex) {
  // Sockets are not bound: Lua names one by its owner and its index in the owner's room.
  if (!socketOwner || !socketOwner->m_mapRoom || socketIndex < 0 || size_t(socketIndex) >= socketOwner->m_mapRoom->m_joinPoints.size())
    return {};
  // Nothing here compares the socket's owner with the node that is to grow, so the caller has to
  // pass a matching pair.
  return m->GenerateOne(node, socketOwner->m_mapRoom->m_joinPoints[size_t(socketIndex)]);
}
bool intersectsTree(MapMakerBase* m, const MapNode* node) { return m->Intersects(node); }
// The check is static and needs no map maker. The unused first parameter is there because Lua
// calls it as a method on one.
bool intersectsFrom(MapMakerBase*, const MapNode* root, const MapNode* node) { return MapMakerBase::Intersects(root, node); }
// Scripts call this without arguments; the map maker's own root is passed for them, just as
// LoadMapProcess does it.
bool restore(MapMakerBase* m) { return m->RestoreMap(m->m_nodeRoot); }
// Entries that are not map nodes are dropped, so positions can shift: a node, a number and a node
// become a list of two. Callers should look nodes up by id, not by their place in the Lua list.
std::vector<Strong<MapNode>> nodeList(MapMakerBase* m, const engine::ValueArray& list) {
  std::vector<Strong<MapNode>> out;
  for (const auto& v : list)
    if (auto* n = v.asObjectOf<MapNode>()) out.emplace_back(n);
  (void)m;
  return out;
}
Strong<MapNode> findNode(MapMakerBase* m, const engine::ValueArray& list, int32_t id) { return m->FindNodeById(nodeList(m, list), id); }
void initNodes(MapMakerBase* m, const engine::ValueArray& list) { m->InitMapNodeList(nodeList(m, list)); }
// Lua gets the number of free sockets rather than the sockets, because RoomJoinPoint is hidden
// from it.
int freeSockets(MapMakerBase*, const MapNode* node) { return int(MapMakerBase::GetAvailableJoinPoint(node).size()); }
}  // namespace

// The strings are the names scripts use, so a member can be renamed in C++ as long as its string
// stays as it is, odd spellings included. What both map makers share is bound here; their own
// describe functions add what differs between them.
void MapMakerBase::describe(engine::ClassBuilder<MapMakerBase>& b) {
  using M = MapMakerBase;
  constexpr unsigned lua = engine::kLua;
  b.container("m_listRoomTrans", &M::m_listRoomTrans);
  b.container("m_listMapRoom", &M::m_listMapRoom);
  b.container("m_listMapRoomTest", &M::m_listMapRoomTest);
  b.field("m_roomCount", &M::m_roomCount, lua);
  b.ref("m_nodeRoot", &M::m_nodeRoot, lua);
  b.ref("m_DeleteNode", &M::m_DeleteNode, lua);
  b.field("m_nodeCount", &M::m_nodeCount, lua);
  b.field("m_AvailablePoint", &M::m_AvailablePoint, lua);
  b.field("m_mapCount", &M::m_mapCount, lua);
  b.field("isFlashBack", &M::isFlashBack, lua);
  b.field("FlashBackAvailableNodeCount", &M::FlashBackAvailableNodeCount, lua);
  b.field("FlashBackCount", &M::FlashBackCount, lua);
  b.field("LastMapProcessCount", &M::LastMapProcessCount, lua);
  b.field("m_MapLayer", &M::m_MapLayer, lua);
  b.field("m_MapStyle", &M::m_MapStyle, lua);
  b.container("m_MapInfo", &M::m_MapInfo);
  b.container("m_GeneraterPointDirctory", &M::m_GeneraterPointDirctory);
  b.container("m_GeneraterRoomStyleIdList", &M::m_GeneraterRoomStyleIdList);
  b.container("m_RoomTableIdList", &M::m_RoomTableIdList);
  b.container("m_DataRoomList", &M::m_DataRoomList);
  b.field("m_NodeIdBase", &M::m_NodeIdBase, lua);
  b.field("m_NodeIdAdd", &M::m_NodeIdAdd, lua);
  b.field("m_MapStyleName", &M::m_MapStyleName, lua);
  b.container("m_RTDTDic", &M::m_RTDTDic);
  b.container("m_RoomTypeWeight", &M::m_RoomTypeWeight);
  b.field("m_SceneRotationAngle", &M::m_SceneRotationAngle, lua);
  b.field("m_MapQuaternion", &M::m_MapQuaternion, lua);
  // This field takes the builder's default flags instead of the shared `lua` ones. Scripts can
  // also go through SetIsUseRestoreMap.
  b.field("m_IsUseRestoreMap", &M::m_IsUseRestoreMap);
  b.field("starttime", &M::starttime, lua);
  b.field("endingtime", &M::endingtime, lua);
  b.field("nodecountstr", &M::nodecountstr, lua);
  b.field("FlashBackCountstr", &M::FlashBackCountstr, lua);

  b.lua("InitRTWeight", method<&M::InitRTWeight>);
  b.lua("InitRTDR", method<&M::InitRTDR>);
  b.lua("InitMapRoomList", method<&M::InitMapRoomList>);
  b.lua("OnLoadSpawnAssetCallBack", method<&M::OnLoadSpawnAssetCallBack>);
  b.lua("OnLoadMapRoomAssetCallBack", method<&M::OnLoadMapRoomAssetCallBack>);
  b.lua("LoadMapProcess", method<&M::LoadMapProcess>);
  b.lua("testSplit", method<&M::testSplit>);
  b.lua("SetRoomJoinPointsId", method<&M::SetRoomJoinPointsId>);
  b.lua("GetAvailableJoinPoint", method<&freeSockets>);
  // One script name covers two calls: with a node alone, or with a root and a node.
  b.lua("Intersects", overloads<&intersectsTree, &intersectsFrom>);
  // The closing true goes with functions called without an object, here as for LoadMapDelegate and
  // DataSpawn.Copy. Such functions are wrapped with `fn` or given directly, not with `method`.
  b.lua("Intersects_p", engine::lua::fn<&M::Intersects_p>, true);
  b.lua("GetRoomTableIdByMapRoomId", method<&M::GetRoomTableIdByMapRoomId>);
  b.lua("FlashBackProcess", method<&M::FlashBackProcess>);
  b.lua("RandomFlashBackDeleteNode", method<&M::RandomFlashBackDeleteNode>);
  b.lua("FlashBack", method<&M::FlashBack>);
  b.lua("UpdateInfo", method<&M::UpdateInfo>);
  b.lua("UpdateListMapRoom", method<&M::UpdateListMapRoom>);
  b.lua("UpdateNodeInfo", method<&M::UpdateNodeInfo>);
  b.lua("JudgeAllPoint", method<&M::JudgeAllPoint>);
  b.lua("GetAvailableMapNode", method<&M::GetAvailableMapNode>);
  // Bound through a wrapper, because a Lua list arrives as an array of loose values and has to
  // become a list of nodes first. FindNodeById takes the same route.
  b.lua("InitMapNodeList", method<&initNodes>);
  b.lua("InstantiateObject", method<&M::InstantiateObject>);
  b.lua("InstantiateAllObject", method<&M::InstantiateAllObject>);
  b.lua("SpawnRoomObject", method<&M::SpawnRoomObject>);
  b.lua("SetPointOnOpenDoor", method<&M::SetPointOnOpenDoor>);
  b.lua("SaveMap", method<&M::SaveMap>);
  b.lua("RestoreMap", method<&restore>);
  b.lua("RestoreDoors", method<&M::RestoreDoors>);
  b.lua("RestorePlayerPosition", method<&M::RestorePlayerPosition>);
  b.lua("SetIsUseRestoreMap", method<&M::SetIsUseRestoreMap>);
  b.lua("FindNodeById", method<&findNode>);
  b.lua("GetNodeByNodeId", method<&M::GetNodeByNodeId>);
  b.lua("GetNodeIdByDataRoomId", engine::lua::fn<&M::GetNodeIdByDataRoomId>, true);
  b.lua("GetDataRoomIdByNodeId", method<&M::GetDataRoomIdByNodeId>);
  b.lua("GetDataRoomTableIdByNodeId", method<&M::GetDataRoomTableIdByNodeId>);
  b.lua("CanOpenRoom", method<&M::CanOpenRoom>);
  b.lua("CloseRoomDoor", method<&M::CloseRoomDoor>);
  b.lua("ChangeDoorState", method<&M::ChangeDoorState>);
  b.lua("ChangeLevel", method<&M::ChangeLevel>);
  b.lua("DestroyUI", method<&M::DestroyUI>);
  b.lua("IsGenerateSuccess", method<&M::IsGenerateSuccess>);
}

void MapMaker::describe(engine::ClassBuilder<MapMaker>& b) {
  using M = MapMaker;
  // Since the function comes back unchanged, LoadMap(LoadMapDelegate(f)) and LoadMap(f) do the
  // same in a script.
  b.lua("LoadMapDelegate", identity, true);
  b.lua("LoadMap", method<&M::luaLoadMap>);
  b.lua("Make", method<&M::Make>);
  b.lua("GetFirstNode", method<&M::GetFirstNode>);
  b.lua("Generate", method<&M::Generate>);
  // Both forms share one name: a node alone lets the map maker choose the socket, while a node
  // with an owner and an index names it.
  b.lua("GenerateOne", overloads<&growAt<M>, &growAtSocket<M>>);
  b.lua("OnLoadCallBack", method<&M::OnLoadCallBack>);
  b.lua("InstantiateRoom", method<&M::InstantiateRoom>);
  b.lua("AstarInit", method<&M::AstarInit>);
  b.lua("LoadDoor", method<&M::LoadDoor>);
  b.lua("TestByStep", method<&M::TestByStep>);
  b.lua("LoadMapSerise", method<&M::LoadMapSerise>);
  b.lua("TestJson", method<&M::TestJson>);
}

void MapMaker2::describe(engine::ClassBuilder<MapMaker2>& b) {
  using M = MapMaker2;
  // GetFirstNode2 reads this when the root is made, so a script has to set it before Make or
  // LoadMap to have an effect on that map.
  b.field("m_IsPvp", &M::m_IsPvp);
  b.lua("LoadMapDelegate", identity, true);
  // Bound to the Lua form, because LoadMap itself takes a C++ delegate.
  b.lua("LoadMap", method<&M::luaLoadMap>);
  b.lua("Make", method<&M::Make>);
  // The script name stays the same as on MapMaker but leads to GetFirstNode2, which turns to
  // GetFirstNode itself outside PvP.
  b.lua("GetFirstNode", method<&M::GetFirstNode2>);
  // Runs until step returns false. Called before a growth has any open node, it ends at once
  // without placing a room.
  b.lua("Generate", method<&M::Generate>);
  b.lua("GenerateOne", overloads<&growAt<M>, &growAtSocket<M>>);
  b.lua("GetMapRoomByType", method<&M::GetMapRoomByType>);
  b.lua("GetNodeByType", method<&M::GetNodeByType>);
  b.lua("GetStackLen", method<&M::GetStackLen>);
  // Only names the prefabs of the given subtree to the loader. It does nothing until a loader has
  // been set, which LoadMapProcess and TestByStep do.
  b.lua("Load", method<&M::Load>);
  b.lua("OnLoadCallBack", method<&M::OnLoadCallBack>);
  b.lua("InstantiateRoom", method<&M::InstantiateRoom>);
  b.lua("LoadDoor", method<&M::LoadDoor>);
  b.lua("TestByStep", method<&M::TestByStep>);
  b.lua("LoadMapSerise", method<&M::LoadMapSerise>);
}

}  // namespace tessar
