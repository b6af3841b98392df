#include "src/dungeon/MapMaker.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Device.h"
#include "engine/core/Log.h"
#include "engine/lua/LuaBind.h"
#include "src/battle/LevelBattle.h"
#include "src/battle/PlayerController.h"
#include "src/core/MyPlayerPrefs.h"
#include "src/core/Util.h"
#include "src/dungeon/Room.h"

namespace tessar {

using engine::SceneObject;
using engine::Strong;
using engine::Vec3;
using engine::lua::method;

namespace {
int sockets(const MapRoom* r) { return r ? int(r->m_joinPoints.size()) : 0; }

float wrapHalfTurn(float a) {
  if (a > 180) a -= 360;
  if (a < -180) a += 360;
  return a;
}

template <class T>
void eraseFirst(std::vector<Strong<T>>& list, const T* x) {
  auto it = std::find_if(list.begin(), list.end(), [x](const Strong<T>& e) { return e.get() == x; });
  if (it != list.end()) list.erase(it);
}
}  // namespace

void MapMaker::describe(engine::ClassBuilder<MapMaker>& b) {
  using M = MapMaker;
  b.field("m_IsUseRestoreMap", &M::m_IsUseRestoreMap);
  b.ref("m_nodeRoot", &M::m_nodeRoot, engine::kLua);
  b.container("m_listMapRoom", &M::m_listMapRoom);
  b.field("m_roomCount", &M::m_roomCount, engine::kLua);
  b.field("m_nodeCount", &M::m_nodeCount, engine::kLua);
  b.container("m_nodeRandomList", &M::m_nodeRandomList);
  b.field("m_AvailablePoint", &M::m_AvailablePoint, engine::kLua);
  b.field("m_NodeIdAdd", &M::m_NodeIdAdd, engine::kLua);
  b.container("m_GeneraterRoomStyleIdList", &M::m_GeneraterRoomStyleIdList);
  b.container("m_RoomTableIdList", &M::m_RoomTableIdList);
  b.field("m_failedNum", &M::m_failedNum, engine::kLua);
  b.field("m_mapCount", &M::m_mapCount, engine::kLua);
  b.field("FlashBackCount", &M::FlashBackCount, engine::kLua);
  b.field("LastMapProcessCount", &M::LastMapProcessCount, engine::kLua);
  b.lua("Make", method<&M::Make>);
  b.lua("GetFirstNode", method<&M::GetFirstNode>);
  b.lua("Generate", method<&M::Generate>);
  b.lua("GenerateOne", method<static_cast<Strong<MapNode> (M::*)(MapNode*)>(&M::GenerateOne)>);
  b.lua("Intersects", method<static_cast<bool (M::*)(const MapNode*) const>(&M::Intersects)>);
  b.lua("Intersects_p", engine::lua::fn<&M::Intersects_p>, true);
  b.lua("GetRoomTableIdByMapRoomId", method<&M::GetRoomTableIdByMapRoomId>);
}

Strong<MapNode> MapMaker::Make() {
  m_nodeCount = 0;
  if (m_listMapRoom.empty()) {
    engine::logError("MapMaker::Make() m_listMapRoom is empty, 可能是服务器发送的数据为空, 请查看协议数据!");
    return {};
  }
  SetRoomJoinPointsId();
  Strong<MapNode> root = GetFirstNode();
  if (!root) {
    engine::logError("Get Ready Room Is NULL");
    return {};
  }
  m_nodeRoot = root;
  m_nodeCount = 1;
  m_nodeRandomList = {root};
  removeCandidate(root->m_mapRoom.get());
  m_AvailablePoint = 1;
  FlashBackCount = 0;
  LastMapProcessCount = 0;
  Generate();
  return m_nodeRoot;
}

Strong<MapNode> MapMaker::GetFirstNode() {
  for (const auto& room : m_listMapRoom) {
    if (!room || room->m_RoomType != RoomType::ReadyRoom) continue;
    auto node = engine::makeShared<MapNode>();
    node->m_mapRoom = room;
    node->m_bounds = room->m_bounds;
    node->m_NodeId = m_NodeIdAdd++;
    node->m_RoomTableId = GetRoomTableIdByMapRoomId(room->m_MapRoomId);
    return node;
  }
  return {};
}

void MapMaker::SetRoomJoinPointsId() {
  for (const auto& room : m_listMapRoom)
    if (room)
      for (size_t i = 0; i < room->m_joinPoints.size(); ++i) room->m_joinPoints[i]->m_id = int32_t(i);
}

// A loop rather than each step starting the next, so a long growth never deepens the stack.
void MapMaker::Generate() {
  while (step()) {
  }
}

bool MapMaker::step() {
  if (m_nodeCount >= m_roomCount || m_AvailablePoint == 0) {
    m_growthDone = true;
    return false;
  }
  if (m_nodeRandomList.empty()) {
    resetMap("no node left that may grow");
    return false;
  }
  int r = engine::Random::range(0, int(m_nodeRandomList.size()));
  Strong<MapNode> node = m_nodeRandomList[size_t(r)];
  if (node->m_mapRoom->isChecked)
    for (const auto& n : m_nodeRandomList) {
      node = n;
      if (!n->m_mapRoom->isChecked) break;
    }
  if (node->m_mapRoom->isChecked) {
    resetMap("every node that may grow was checked");
    return false;
  }
  Strong<MapNode> child = GenerateOne(node.get());
  if (!child) {
    node->m_mapRoom->isChecked = true;
    uncheckCandidates();
    return true;
  }
  node->m_children.push_back(child);
  ++m_nodeCount;
  m_AvailablePoint += sockets(child->m_mapRoom.get()) - (m_listMapRoom.empty() ? 1 : 2);
  if (m_AvailablePoint <= 0 && m_nodeCount < m_roomCount) {
    resetMap("the sockets ran out");
    return false;
  }
  if (!GetAvailableJoinPoint(child.get()).empty()) {
    m_nodeRandomList.push_back(child);
    uncheckCandidates();
    for (const auto& n : m_nodeRandomList) n->m_mapRoom->isChecked = false;
  }
  if (m_AvailablePoint >= 1 && GetAvailableJoinPoint(node.get()).empty()) eraseFirst(m_nodeRandomList, node.get());
  return true;
}

Strong<MapNode> MapMaker::GenerateOne(MapNode* node) {
  if (!node || !node->m_mapRoom) return {};
  auto free = GetAvailableJoinPoint(node);
  if (free.empty()) return {};
  int s = engine::Random::range(0, int(free.size()));
  Strong<MapNode> child = GenerateOne(node, free[size_t(s)]);
  for (size_t k = 0; !child && k < free.size(); ++k) {
    if (int(k) == s) continue;
    uncheckCandidates();
    child = GenerateOne(node, free[k]);
  }
  return child;
}

Strong<MapNode> MapMaker::GenerateOne(MapNode* node, const Strong<RoomJoinPoint>& joinPoint) {
  if (!node || !node->m_mapRoom) return {};
  auto usable = [](const MapRoom* r) { return r && !r->isChecked; };
  auto normal = [&](const MapRoom* r) { return usable(r) && r->m_RoomType == RoomType::NormalRoom; };
  while (!m_listMapRoom.empty()) {
    Strong<MapRoom> room = getListMapRoom();
    if (!usable(room.get()))
      for (const auto& c : m_listMapRoom) {
        room = c;
        if (usable(c.get())) break;
      }
    if (!usable(room.get())) return {};
    if (node->m_mapRoom->m_RoomType == RoomType::ChallengeRoom && !normal(room.get())) {
      for (const auto& c : m_listMapRoom) {
        room = c;
        if (normal(c.get())) break;
      }
      if (!normal(room.get())) return {};
    }
    int n = sockets(room.get());
    int c = engine::Random::range(0, n);
    Strong<MapNode> child = getChildMapNode(c, node, joinPoint, room);
    for (int i = 0; !child && i < n; ++i)
      if (i != c) child = getChildMapNode(i, node, joinPoint, room);
    if (child) return child;
    room->isChecked = true;
  }
  return {};
}

Strong<MapRoom> MapMaker::getListMapRoom() {
  if (m_listMapRoom.empty()) return {};
  int most = 1;
  for (const auto& r : m_listMapRoom) most = std::max(most, sockets(r.get()));
  std::vector<Strong<MapRoom>> choice;
  for (const auto& r : m_listMapRoom)
    if (r && !r->isChecked && sockets(r.get()) == most) choice.push_back(r);
  if (choice.empty()) return m_listMapRoom.front();
  return choice[size_t(engine::Random::range(0, int(choice.size())))];
}

Strong<MapNode> MapMaker::getChildMapNode(int joinId, MapNode* node, const Strong<RoomJoinPoint>& joinPoint,
                                          const Strong<MapRoom>& childRoom) {
  if (!joinPoint || !node || !childRoom) {
    engine::logError("error");
    return {};
  }
  if (joinId < 0 || joinId >= sockets(childRoom.get()) || !childRoom->m_joinPoints[size_t(joinId)]) return {};
  const Strong<RoomJoinPoint>& cs = childRoom->m_joinPoints[size_t(joinId)];
  auto join = engine::makeShared<MapJoin>();
  join->m_parent = node;
  join->m_parentJoinPoint = joinPoint;
  join->m_curjoinPoint = cs;
  join->m_parentJoinPointId = joinPoint->m_id;
  join->m_curjoinPointId = cs->m_id;
  auto child = engine::makeShared<MapNode>();
  child->m_parentJoin = join;
  child->m_mapRoom = childRoom;
  child->m_RoomTableId = GetRoomTableIdByMapRoomId(childRoom->m_MapRoomId);

  Vec3 ep = engine::quatToEuler(joinPoint->m_rotation), ec = engine::quatToEuler(cs->m_rotation);
  Vec3 parentEuler = engine::quatToEuler(node->m_rotation);
  for (Vec3 halfTurn : {Vec3(0, 180, 0), Vec3(0)}) {
    Vec3 d = ep - ec - halfTurn;
    for (int i = 0; i < 3; ++i) d[i] = wrapHalfTurn(d[i]);
    engine::Quat q = engine::eulerToQuat(d);
    Vec3 local = joinPoint->m_position - q * cs->m_position;
    // Euler angles summed, not rotations composed: saved poses rely on this form.
    child->m_rotation = engine::eulerToQuat(parentEuler + engine::quatToEuler(q));
    child->m_position = node->m_position + node->m_rotation * local;
    child->m_bounds.center = child->m_rotation * childRoom->m_bounds.center + child->m_position;
    child->m_bounds.size = glm::abs(child->m_rotation * childRoom->m_bounds.size);
    if (!Intersects(child.get())) {
      removeCandidate(childRoom.get());
      child->m_NodeId = m_NodeIdAdd++;
      return child;
    }
  }
  return {};
}

std::vector<Strong<RoomJoinPoint>> MapMaker::GetAvailableJoinPoint(const MapNode* node) {
  if (!node || !node->m_mapRoom) return {};
  std::vector<Strong<RoomJoinPoint>> free = node->m_mapRoom->m_joinPoints;
  if (node->m_parentJoin) eraseFirst(free, node->m_parentJoin->m_curjoinPoint.get());
  for (const auto& c : node->m_children)
    if (c && c->m_parentJoin) eraseFirst(free, c->m_parentJoin->m_parentJoinPoint.get());
  return free;
}

bool MapMaker::Intersects(const MapNode* nodeRoot, const MapNode* node) {
  if (!nodeRoot || !node) return false;
  std::vector<const MapNode*> open{nodeRoot};
  while (!open.empty()) {
    const MapNode* n = open.back();
    open.pop_back();
    if (Intersects_p(n, node)) return true;
    for (const auto& c : n->m_children)
      if (c) open.push_back(c.get());
  }
  return false;
}

bool MapMaker::Intersects_p(const MapNode* a, const MapNode* b) { return a && b && a->m_bounds.overlaps(b->m_bounds); }

int32_t MapMaker::GetRoomTableIdByMapRoomId(int32_t mapRoomId) const {
  size_t n = std::min(m_GeneraterRoomStyleIdList.size(), m_RoomTableIdList.size());
  for (size_t k = 0; k < n; ++k)
    if (m_GeneraterRoomStyleIdList[k] == mapRoomId) return m_RoomTableIdList[k];
  return -1;
}

void MapMaker::resetMap(const std::string& reason) {
  if (!m_delegateLoadMap) return;
  engine::logInfo("==========================================" + std::to_string(m_failedNum));
  engine::logWarning("[MapMaker] growth restarts: " + reason + "; " + std::to_string(m_nodeCount) + " of " +
                     std::to_string(m_roomCount) + " rooms placed, " + std::to_string(m_AvailablePoint) + " sockets left");
  if (++m_failedNum > 10) m_failedNum = 1;
  Util::CallMethod("Battle", "resetMapData", {engine::Value(int64_t(m_failedNum))});
  m_mapCount = 0;
  m_restartPending = true;
}

void MapMaker::removeCandidate(const MapRoom* room) { eraseFirst(m_listMapRoom, room); }

void MapMaker::uncheckCandidates() {
  for (const auto& r : m_listMapRoom)
    if (r) r->isChecked = false;
}

int MapMaker::GetNodeIdByDataRoomId(int roomId) {
  SceneObject* map = SceneObject::find("map1");
  if (!map) return -1;
  for (SceneObject* c : map->children()) {
    Room* r = c->getComponent<Room>();
    if (!r) return -1;
    if (r->m_dataRoom && r->m_dataRoom->m_DataRoomId == roomId) return r->m_NodeId;
  }
  return -1;
}

void MapMaker::RestorePlayerPosition() {
  if (!m_IsUseRestoreMap || !MyPlayerPrefs::HasKey("save_player_cur_pos")) return;
  LevelBattle* lb = LevelBattle::getInstance();
  PlayerController* hero = lb ? lb->m_playerController.get() : nullptr;
  if (!hero) return;
  engine::Vec3 local = MyPlayerPrefs::GetObject("save_player_cur_pos").asVec3();
  int node = MyPlayerPrefs::GetInt("save_player_cur_nodeid");
  hero->sceneObject()->setPosition(hero->getPlayerPosByServer(node, local));
}

}  // namespace tessar
