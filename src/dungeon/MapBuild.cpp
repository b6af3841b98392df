// The build of a loaded map (rooms, doors, plugs, minimap records, navigation links, the yaw),
// the rooms' contents, and the lookups and door operations Lua asks of a built map.
#include <execinfo.h>

#include <cmath>

#include "engine/core/Device.h"
#include "engine/core/Log.h"
#include "engine/data/Template.h"
#include "engine/nav/NavWorld.h"
#include "engine/lua/LuaRef.h"
#include "src/battle/LevelBattle.h"
#include "src/battle/PlayerController.h"
#include "src/core/MyPlayerPrefs.h"
#include "src/core/TimerManager.h"
#include "src/core/Util.h"
#include "src/dungeon/AStarNavMesh.h"
#include "src/dungeon/DoorManager.h"
#include "src/dungeon/MapMaker.h"
#include "src/dungeon/MapMakerUtil.h"
#include "src/dungeon/Room.h"
#include "src/resources/AssetLoader.h"

namespace tessar {

using engine::SceneObject;
using engine::Strong;
using engine::Vec3;
using namespace map_util;

namespace {
const engine::Template* templateOf(engine::Object* o) {
  return o && o->isA(engine::Template::staticClass()) ? static_cast<const engine::Template*>(o) : nullptr;
}
}  // namespace

// The name is put together exactly as LoadRoomPrefab() and TestByStep() do it; if one of them
// changes, loaded templates are no longer found. An asset of another kind gives nullptr, like a
// missing one.
engine::Object* MapMakerBase::roomTemplate(const MapRoom* room) const {
  AssetLoader* l = loader.get();
  if (!l || !room) return nullptr;
  return const_cast<engine::Template*>(templateOf(l->GetAsset(m_roomPrefabPath + "/" + room->m_model)));
}

// Clears what the last build left in the scene and in the navigation world. A root or graph that
// is already gone is passed over, so a second call does nothing.
void MapMakerBase::destroyEarlierBuild() {
  if (SceneObject* old = m_builtRoot.get()) engine::destroyImmediate(old);
  m_builtRoot.reset();
  if (engine::NavWorld* nav = engine::NavWorld::active())
    for (const engine::NavGraphRef& g : m_builtGraphs)
      if (engine::NavMeshGraph* graph = g.get()) nav->removeGraph(graph);
  m_builtGraphs.clear();
}

// The counter goes up before the name is made, so the first build after resetData() is "map1", the
// name GetNodeIdByDataRoomId() searches for; another build without a reset is "map2".
SceneObject* MapMakerBase::newMapRoot() {
  ++m_mapCount;
  SceneObject* root = SceneObject::create("map" + std::to_string(m_mapCount));
  m_builtRoot = root;
  return root;
}

// ---- the live map maker: doors, templates and the build ----

void MapMaker::loadDoorAndMap() {
  // Runs once the room tree exists: the door templates are fetched here, the room templates by
  // LoadRoomPrefab(), and OnLoadCallBack() then builds.
  loader = sceneObject()->getComponent<AssetLoader>();
  AssetLoader* l = loader.get();
  if (!l) {
    engine::logError("[MapMaker] loadDoorAndMap() error: no AssetLoader on " + sceneObject()->name());
    return;
  }
  std::string folder = m_DoorPrefabPath + "/" + m_MapStyleName;
  for (const auto& room : m_listMapRoomTest) {
    // Which of the two doors a FeteRoom gets is not known until doorTemplateName() reads the room
    // table, so both are loaded.
    if (room->m_RoomType == RoomType::FeteRoom) {
      l->LoadAsset(folder + "/FeteDoor_1");
      l->LoadAsset(folder + "/FeteDoor_2");
    } else if (std::string door = doorTypeText(DoorType(int32_t(room->m_RoomType))); !door.empty()) {
      l->LoadAsset(folder + "/" + door);
    }
  }
  // Needed whatever the room kinds are: InstantiateRoom() closes unused sockets with it.
  l->LoadAsset(folder + "/BreakDoor");
  // whenBatchDone() checks the load number when the batch ends, but the timer adds another 0.05 s
  // in which the object can go away or a newer load can start, so the inner callback holds a
  // handle and checks the number again.
  whenBatchDone([this] {
    engine::Handle<MapMaker> self(this);
    int32_t n = m_loadNumber;
    auto next = [self, n](const engine::ValueArray&) {
      if (MapMaker* m = self.get(); m && m->m_loadNumber == n) m->LoadRoomPrefab();
    };
    if (QAV::TimerManager* timers = QAV::TimerManager::self) {
      timers->AddOneTimer(0.05f, next);
    } else {
      engine::logWarning("[MapMaker] loadDoorAndMap(): no timer manager; the room templates load at once");
      next({});
    }
  });
  l->LoadingAsset();
}

void MapMaker::LoadRoomPrefab() {
  AssetLoader* l = loader.get();
  if (!l) return;
  for (const auto& room : m_listMapRoomTest) l->LoadAsset(m_roomPrefabPath + "/" + room->m_model);
  whenBatchDone([this] { OnLoadCallBack(); });
  l->LoadingAsset();
}

// Queues the doors for type numbers 1 to 8 whatever rooms the map has, and does not start the
// batch itself.
void MapMaker::LoadDoor() {
  if (m_MapStyleName.empty()) engine::logError(" error m_MapStyleName is null ");
  AssetLoader* l = loader.get();
  if (!l) return;
  std::string folder = m_DoorPrefabPath + "/" + m_MapStyleName;
  for (int32_t t = 1; t <= 8; ++t) {
    if (DoorType(t) == DoorType::FeteDoor) {
      l->LoadAsset(folder + "/FeteDoor_1");
      l->LoadAsset(folder + "/FeteDoor_2");
    } else {
      l->LoadAsset(folder + "/" + doorTypeText(DoorType(t)));
    }
  }
}

// Builds the tree m_nodeRoot already holds, without a fresh load. Each node needs its m_mapRoom,
// which is read unchecked. The callback is dropped so that OnLoadCallBack() does not run the one
// from an earlier load.
void MapMaker::TestByStep() {
  AssetLoader* l = loader.get();
  if (!l) return;
  forEachPreOrder(m_nodeRoot, [&](const Strong<MapNode>& n) { l->LoadAsset(m_roomPrefabPath + "/" + n->m_mapRoom->m_model); });
  m_delegateLoadMap = nullptr;
  whenBatchDone([this] { OnLoadCallBack(); });
  l->LoadingAsset();
}

// Turns the finished tree into scene objects. The order matters: rooms are built nested, flattened
// under the root, turned by the yaw and only then linked for navigation, because link points are
// world positions. Saved doors are reopened after that, and the load callback comes last.
void MapMaker::OnLoadCallBack() {
  if (!m_nodeRoot) {
    engine::logError("[MapMaker] OnLoadCallBack() error: there is no tree to build");
    return;
  }
  // Every template first: a map is built whole or not at all.
  for (const auto& n : preOrder())
    if (!n->m_mapRoom || !roomTemplate(n->m_mapRoom.get())) {
      engine::logError("[MapMaker] OnLoadCallBack() error: node " + std::to_string(n->m_NodeId) + " needs the room template \"" +
                       m_roomPrefabPath + "/" + (n->m_mapRoom ? n->m_mapRoom->m_model : "") +
                       "\", which is not loaded; the map is not built");
      return;
    }
  // The earlier map is removed only now, so a failed check above leaves it standing.
  destroyEarlierBuild();
  m_listRoomTrans.clear();
  SceneObject* mapRoot = newMapRoot();
  InstantiateRoom(mapRoot, m_nodeRoot.get());

  for (const auto& node : m_listRoomTrans) {
    SceneObject* ro = node->m_instantiate.get();
    ro->setParent(mapRoot, true);
    node->m_childrenCount = int32_t(node->m_children.size());
    node->m_minimapData.clear();
    // The rooms below this one still hang under it here, so its records cover its whole subtree.
    for (DoorManager* door : ro->getComponentsInChildren<DoorManager>(true))
      for (const auto& other : m_listRoomTrans) {
        // For a chain A, B, C the door into B hangs in A and the door into C hangs in B. A is
        // handled first, with B still below it, and records both doors; B then records the door
        // into C, and C none.
        if (other->m_NodeId != door->m_NodeId) continue;
        auto rec = engine::makeShared<MinimapData>();
        SceneObject* socket = door->sceneObject()->parent();
        rec->m_NodeId = door->m_NodeId;
        // The pose is the socket's, given relative to the socket's own parent. The angle is
        // rounded down, so 89.7 becomes 89.
        rec->m_DoorsPos = socket ? socket->localPosition() : Vec3(0);
        rec->m_doorAngle = socket ? int32_t(std::floor(socket->localEulerAngles().y)) : 0;
        rec->m_doorType = int32_t(door->m_DoorType);
        // Here m_doorType holds the number of the room type behind the door instead of the door
        // type, or 0 when that node has no room.
        if (door->m_DoorType == DoorType::ChallengeDoor) {
          auto first = std::find_if(m_listRoomTrans.begin(), m_listRoomTrans.end(),
                                    [&](auto& n) { return n->m_NodeId == door->m_NodeId; });
          rec->m_doorType = first != m_listRoomTrans.end() && (*first)->m_mapRoom ? int32_t((*first)->m_mapRoom->m_RoomType) : 0;
        }
        node->m_minimapData.push_back(rec);
      }
  }

  engine::ValueArray nodes;
  for (const auto& n : m_listRoomTrans) nodes.emplace_back(n.get());
  Util::CallMethod("Battle", "setRoomsTransform", {engine::Value(std::move(nodes)), engine::Value(int64_t(m_listRoomTrans.size()))});

  // A restored map reuses the yaw SaveMap() stored, or -1 if there is none; a new one draws a
  // whole degree from 0 to 359, as the upper bound is left out.
  m_SceneRotationAngle = m_IsUseRestoreMap ? prefFloat("save_scene_rotation_angle").value_or(-1)
                                           : float(engine::Random::range(0, 360));
  Vec3 e = mapRoot->localEulerAngles();
  mapRoot->setLocalEulerAngles(Vec3(e.x, m_SceneRotationAngle, e.z));
  m_MapQuaternion = mapRoot->rotation();

  AstarInit(nullptr, m_nodeRoot.get());
  // Only the first room of a new map is filled here; SpawnRoomObject() fills a room later by its
  // node id.
  if (!m_IsUseRestoreMap) InstantiateObject(m_nodeRoot.get());
  if (SceneObject* bc = SceneObject::findWithTag("BattleController")) bc->sendMessage("InitRoomBounds", engine::Value(m_nodeRoot.get()));
  RestoreDoors(m_nodeRoot.get());
  if (m_delegateLoadMap) {
    // A copy is called because the callback may start another load, which replaces
    // m_delegateLoadMap while the call is still running.
    DelegateLoadMap cb = m_delegateLoadMap;
    cb();
  }
}

// Picks the door for the edge above node, which must have an m_parentJoin. The heavier of the two
// room kinds decides, and on a tie the child's does: weights 2 and 5 take the kind with 5. If one
// weight is missing the other kind is taken, and with neither it is NormalDoor.
std::string MapMaker::doorTemplateName(const MapNode* node, const Room* room) const {
  const MapNode* parent = node->m_parentJoin->m_parent.get();
  RoomType p = parent && parent->m_mapRoom ? parent->m_mapRoom->m_RoomType : RoomType::None;
  RoomType c = node->m_mapRoom ? node->m_mapRoom->m_RoomType : RoomType::None;
  auto weight = [this](RoomType t) -> std::optional<int32_t> {
    auto it = m_RoomTypeWeight.find(int32_t(t));
    return it == m_RoomTypeWeight.end() ? std::nullopt : std::optional<int32_t>(it->second);
  };
  auto wp = weight(p), wc = weight(c);
  std::string edge = " for the door into node " + std::to_string(node->m_NodeId);
  RoomType kind;
  if (wp && wc) {
    kind = *wp <= *wc ? c : p;
  } else if (wp || wc) {
    kind = wp ? p : c;
    engine::logWarning("[MapMaker] room kind " + std::to_string(int32_t(wp ? c : p)) + " has no weight; the other room's kind " +
                       roomTypeText(kind) + " is taken" + edge);
  } else {
    engine::logWarning("[MapMaker] neither room kind has a weight" + edge + "; NormalDoor is taken");
    return "NormalDoor";
  }
  // The first comma-separated piece of "room_condition" is compared as text, so "3,10" gives
  // FeteDoor_1, "4" gives FeteDoor_2 and other values NormalDoor.
  if (kind == RoomType::FeteRoom) {
    LuaResults r = Util::CallMethod("Table", "GetRoomInfoById", {engine::Value(this), engine::Value(room->m_RoomTableId)});
    engine::lua::Table info = r && !r->empty() ? engine::lua::tableOf((*r)[0]) : engine::lua::Table();
    engine::Value cond = info ? info.get("room_condition") : engine::Value();
    if (!cond.isString() && !cond.isNumber()) {
      engine::logWarning("[MapMaker] FeteRoom table id " + std::to_string(room->m_RoomTableId) +
                         (info ? " has no \"room_condition\"" : " has no table") + edge + "; NormalDoor is taken");
      return "NormalDoor";
    }
    std::string first = split(cond.isString() ? cond.asString() : cond.toText(), ',').front();
    return first == "3" ? "FeteDoor_1" : first == "4" ? "FeteDoor_2" : "NormalDoor";
  }
  auto it = m_RTDTDic.find(int32_t(kind));
  return it == m_RTDTDic.end() ? "NormalDoor" : doorTypeText(DoorType(it->second));
}

// Builds one room with its plugs and entry door, then recurses. A missing template would skip the
// node and everything below it, which is why OnLoadCallBack() checks each node beforehand.
void MapMaker::InstantiateRoom(SceneObject* parent, MapNode* node) {
  if (!node) return;
  const engine::Template* tpl = templateOf(roomTemplate(node->m_mapRoom.get()));
  if (!tpl) {
    engine::logError("[MapMaker] InstantiateRoom() error: no room template for node " + std::to_string(node->m_NodeId));
    return;
  }
  SceneObject* copy = engine::instantiate(*tpl, parent);
  copy->setPosition(node->m_position);
  copy->setRotation(node->m_rotation);
  Room* room = copy->addComponent<Room>();
  room->m_NodeId = node->m_NodeId;
  room->m_RoomTableId = node->m_RoomTableId;
  node->m_transform = copy;
  m_listRoomTrans.emplace_back(node);
  // Matched by room id and not by pointer, because a restored node carries a MapRoom rebuilt from
  // the save instead of the one held in m_MRDRDictionary.
  for (const auto& [spawn, layout] : m_MRDRDictionary)
    if (layout->m_MapRoomId == node->m_mapRoom->m_MapRoomId) {
      room->m_dataRoom = spawn;
      room->InitSpawnPoint();
    }

  AssetLoader* l = loader.get();
  std::string doorFolder = m_DoorPrefabPath + "/" + m_MapStyleName;
  if (SceneObject* join = copy->findChild("Join")) {
    // The free sockets are layout records, so each is paired with the "Join" child at the same
    // local position, and the plug is hung on that child.
    auto free = GetAvailableJoinPoint(node);
    const engine::Template* plug = l ? templateOf(l->GetAsset(doorFolder + "/BreakDoor")) : nullptr;
    for (SceneObject* t : join->children())
      for (const auto& s : free) {
        if (!samePosition(s->m_position, t->localPosition())) continue;
        if (!plug) {
          engine::logError("[MapMaker] InstantiateRoom() error: the plug \"" + doorFolder + "/BreakDoor\" is not loaded");
          continue;
        }
        SceneObject* p = engine::instantiate(*plug, t);
        p->setLocalPosition(Vec3(0, 0, 0.2f));
        p->setLocalRotation(engine::Quat(1, 0, 0, 0));
      }
  }

  // A door belongs to the child node but hangs on the parent's socket; the root has no parent edge
  // and so no door.
  if (node->m_parentJoin) {
    std::string name = doorFolder + "/" + doorTemplateName(node, room);
    const engine::Template* doorTpl = l ? templateOf(l->GetAsset(name)) : nullptr;
    if (!doorTpl) {
      engine::logError("[MapMaker] InstantiateRoom() error: the door \"" + name + "\" is not loaded; node " +
                       std::to_string(node->m_NodeId) + " has no door");
    } else {
      SceneObject* door = engine::instantiate(*doorTpl, nullptr);
      MapNode* parentNode = node->m_parentJoin->m_parent.get();
      SceneObject* socket = parentNode && node->m_parentJoin->m_parentJoinPoint
                                ? socketAt(parentNode->m_instantiate.get(), node->m_parentJoin->m_parentJoinPoint->m_position)
                                : nullptr;
      if (socket) {
        door->setParent(socket, false);
        door->setLocalPosition(Vec3(0, 0.1f, 0));
        door->setLocalRotation(engine::Quat(1, 0, 0, 0));
      }
      DoorManager* dm = door->getComponent<DoorManager>();
      node->m_DoorManager = dm;
      if (dm)
        dm->Init(node->m_NodeId, parentNode && parentNode->m_mapRoom ? parentNode->m_mapRoom->m_MapRoomId : 0,
                 node->m_mapRoom->m_MapRoomId);
    }
  }
  // Must be set before the children are built: each child looks up its door socket through this
  // node's m_instantiate.
  node->m_instantiate = copy;
  for (const auto& c : node->m_children) InstantiateRoom(copy, c.get());
}

// Works parent first, so the parent's graph is set before a child's link reads it. The rooms must
// already be flattened under the map root; while they are nested, getComponentInChildren() on a
// room without a mesh of its own could return one from a room below.
void MapMaker::AstarInit(SceneObject* parent, MapNode* node) {
  SceneObject* ro = node ? node->m_instantiate.get() : nullptr;
  if (!ro) return;
  AStarNavMeshAdd* add = ro->getComponentInChildren<AStarNavMeshAdd>(true);
  if (add) {
    add->AddNavMesh();
    // Remembered so that destroyEarlierBuild() can take the graph out of the navigation world.
    if (add->m_graph) m_builtGraphs.push_back(add->m_graph);
  }
  if (parent && parent->getComponent<Room>()) {
    auto* link = ro->addComponent<AStarNavMeshLink>();
    AStarNavMeshAdd* parentAdd = parent->getComponentInChildren<AStarNavMeshAdd>(true);
    link->startGraph = parentAdd ? parentAdd->m_graph : nullptr;
    link->endGraph = add ? add->m_graph : nullptr;
    // The link sits at the child's own entry socket in world space, or at the origin if that
    // socket is not found.
    SceneObject* socket =
        node->m_parentJoin && node->m_parentJoin->m_curjoinPoint ? socketAt(ro, node->m_parentJoin->m_curjoinPoint->m_position) : nullptr;
    link->linkPoint = socket ? socket->position() : Vec3(0);
  }
  for (const auto& c : node->m_children) AstarInit(ro, c.get());
}

// Applies to a restored map only. The saved vector is converted by getPlayerPosByServer() with the
// saved node id, or -1 without one; if the hero or the vector is missing, nothing moves.
void MapMaker::RestorePlayerPosition() {
  if (!m_IsUseRestoreMap || !MyPlayerPrefs::HasKey("save_player_cur_pos")) return;
  LevelBattle* lb = LevelBattle::getInstance();
  PlayerController* hero = lb ? lb->m_playerController.get() : nullptr;
  auto local = prefVec3("save_player_cur_pos");
  if (!hero || !local) return;
  int node = prefInt("save_player_cur_nodeid").value_or(-1);
  hero->sceneObject()->setPosition(hero->getPlayerPosByServer(node, *local));
}

// ---- rooms' contents ----

void MapMakerBase::InstantiateObject(MapNode* node) {
  SceneObject* ro = node ? node->m_instantiate.get() : nullptr;
  if (Room* room = ro ? ro->getComponent<Room>() : nullptr) room->CreateObject();
}

// Goes one level deep: the node and its direct children are filled, grandchildren are not.
void MapMakerBase::InstantiateAllObject(MapNode* node) {
  if (!node) return;
  InstantiateObject(node);
  for (const auto& c : node->m_children) InstantiateObject(c.get());
}

// Opens the entry door before filling the room. The root has no DoorManager, so only its contents
// are made.
void MapMakerBase::SpawnRoomObject(int32_t nodeid) {
  Strong<MapNode> node = GetNodeByNodeId(nodeid);
  if (!node) {
    complain("SpawnRoomObject() error: can not find the node, id:" + std::to_string(nodeid));
    return;
  }
  if (!quiet()) engine::logWarning("InstantiateObject nodeid is " + std::to_string(nodeid));
  if (DoorManager* dm = node->m_DoorManager.get()) dm->OpenDoor();
  InstantiateObject(node.get());
}

// ---- lookups and door operations ----

Strong<MapNode> MapMakerBase::GetNodeByNodeId(int32_t nodeId) const {
  // Searches the built rooms and not the tree, so it finds nothing until InstantiateRoom() has
  // run.
  for (const auto& n : m_listRoomTrans)
    if (n->m_NodeId == nodeId) return n;
  return {};
}

// Reads the scene instead of m_listRoomTrans, so it relies on the name of the first build after a
// reset and on rooms being direct children of the root. A child without a Room ends the search
// with -1.
int MapMakerBase::GetNodeIdByDataRoomId(int roomId) {
  SceneObject* map = SceneObject::find("map1");
  if (!map) return -1;
  for (SceneObject* c : map->children()) {
    Room* r = c->getComponent<Room>();
    if (!r) return -1;
    if (r->m_dataRoom && r->m_dataRoom->m_DataRoomId == roomId) return r->m_NodeId;
  }
  return -1;
}

int32_t MapMakerBase::GetDataRoomIdByNodeId(int32_t nodeid) const {
  Strong<MapNode> node = GetNodeByNodeId(nodeid);
  if (!node) {
    complain("GetDataRoomIdByNodeId() error: can not find the node , id:" + std::to_string(nodeid));
    return 0;
  }
  SceneObject* ro = node->m_instantiate.get();
  Room* room = ro ? ro->getComponent<Room>() : nullptr;
  return room && room->m_dataRoom ? room->m_dataRoom->m_DataRoomId : 0;
}

// 0 means no such node or no Room, while -1 can come from the room itself when
// GetRoomTableIdByMapRoomId() found no match.
int32_t MapMakerBase::GetDataRoomTableIdByNodeId(int32_t nodeid) const {
  Strong<MapNode> node = GetNodeByNodeId(nodeid);
  if (!node) {
    complain("GetDataRoomTableIdByNodeId() error: can not find the node , id:" + std::to_string(nodeid));
    return 0;
  }
  SceneObject* ro = node->m_instantiate.get();
  Room* room = ro ? ro->getComponent<Room>() : nullptr;
  return room ? room->m_RoomTableId : 0;
}

// True as soon as one closed door stands within 2 units of the hero, exactly 2 included. The three
// door kinds skipped below do not count, nor does a door without a leaf.
bool MapMakerBase::CanOpenRoom() const {
  LevelBattle* lb = LevelBattle::getInstance();
  PlayerController* hero = lb ? lb->m_playerController.get() : nullptr;
  if (!hero) return false;
  Vec3 at = hero->sceneObject()->position();
  for (const auto& n : m_listRoomTrans) {
    DoorManager* dm = n->m_DoorManager.get();
    SceneObject* leaf = dm ? dm->m_Door.get() : nullptr;
    if (!leaf || dm->m_IsOpen) continue;
    if (dm->m_DoorType == DoorType::BoxDoor || dm->m_DoorType == DoorType::FeteDoor || dm->m_DoorType == DoorType::BreakDoor)
      continue;
    if (glm::length(leaf->position() - at) <= 2.0f) return true;
  }
  return false;
}

void MapMakerBase::CloseRoomDoor(int32_t nodeId) {
  Strong<MapNode> node = GetNodeByNodeId(nodeId);
  if (!node) {
    complain("CloseRoomDoor() can not find the room, node id:" + std::to_string(nodeId));
    return;
  }
  auto doorUnder = [](SceneObject* socket) -> DoorManager* {
    return socket && socket->childCount() > 0 ? socket->child(0)->getComponent<DoorManager>() : nullptr;
  };
  MapJoin* edge = node->m_parentJoin.get();
  // The entry door is closed only if its socket was marked open, by RealSetPointOnOpenDoor() or by
  // a restored save. This method leaves the mark as it is.
  if (edge && edge->m_parentJoinPoint && edge->m_parentJoinPoint->m_is_open) {
    MapNode* parent = edge->m_parent.get();
    SceneObject* socket = parent ? socketNear(parent->m_instantiate.get(), edge->m_parentJoinPoint->m_position) : nullptr;
    if (DoorManager* dm = doorUnder(socket)) {
      dm->CloseDoor();
      MyPlayerPrefs::SetObject("handle_close_door_obj", engine::Value(dm));
    }
  }
  SceneObject* ro = node->m_instantiate.get();
  if (SceneObject* join = ro ? ro->findChild("Join") : nullptr)
    for (SceneObject* t : join->children())
      if (DoorManager* dm = doorUnder(t)) dm->CloseDoor();
}

// A call meant for another node is ignored without a message; only a null DoorManager is reported.
void MapMakerBase::ChangeDoorState(bool isOpen, DoorManager* dm, int32_t curNodeId) {
  if (!dm) {
    complain("ChangeDoorState() error: DoorManager is null!");
    return;
  }
  if (curNodeId == dm->m_NodeId) dm->ChangeDoorState(isOpen);
}

void MapMakerBase::ChangeLevel() {
  DestroyUI(m_nodeRoot.get());
  Util::CallMethod("EntitySpawn", "OnChangeLevel");
}

void MapMakerBase::DestroyUI(MapNode* node) {
  forEachPreOrder(Strong<MapNode>(node), [](const Strong<MapNode>& n) {
    if (DoorManager* dm = n->m_DoorManager.get()) dm->DestroyUI();
  });
}

// Compares placed nodes with the full list of layouts, so growth that stopped short gives false.
// Right after resetData() both are 0 and the answer is true.
bool MapMakerBase::IsGenerateSuccess() const { return m_nodeCount == int32_t(m_listMapRoomTest.size()); }

int32_t MapMakerBase::GetStackLen() const {
  void* frames[512];
  return backtrace(frames, 512);
}

// An empty string stands for a failed call, no result or a null one; a value that is not a string
// is turned into text.
std::string MapMakerBase::GetLuaTime() const {
  LuaResults r = Util::CallMethod("GameMain", "GetSystemTime");
  if (!r || r->empty() || (*r)[0].isNull()) return "";
  return (*r)[0].isString() ? (*r)[0].asString() : (*r)[0].toText();
}

}  // namespace tessar
