// The saved layout: the room tree in the key/value store under "save_" keys, written whenever a
// door opens and read back instead of growing a new map.
#include <map>
#include <set>

#include "engine/core/Log.h"
#include "src/core/MyPlayerPrefs.h"
#include "src/dungeon/DoorManager.h"
#include "src/dungeon/MapMaker.h"
#include "src/dungeon/MapMakerUtil.h"

namespace tessar {

using engine::SceneObject;
using engine::Strong;
using namespace map_util;

namespace {
// The key shapes: at("save_position", 3) is "save_position3" and at("save_mr_jp_id", 3, 2) is
// "save_mr_jp_id3_2". The underscore keeps node 1, item 23 apart from node 12, item 3. Changing
// either form makes existing saves unreadable.
std::string at(const char* key, int32_t i) { return key + std::to_string(i); }
std::string at(const char* key, int32_t i, size_t j) { return key + std::to_string(i) + "_" + std::to_string(j); }
}  // namespace

// Saves whether or not a socket was marked, so false means only that nothing new was opened. The
// position argument is not used.
bool MapMakerBase::SetPointOnOpenDoor(int32_t nodeId, const engine::Vec3&) {
  bool marked = RealSetPointOnOpenDoor(m_nodeRoot.get(), nodeId);
  SaveMap();
  return marked;
}

// Marks the socket in the parent room, since that is where the door into nodeId hangs, and marks
// at most one. The root, a socket already open and a socket with no built object nearby all give
// false.
bool MapMakerBase::RealSetPointOnOpenDoor(MapNode* node, int32_t nodeId) {
  bool marked = false;
  forEachPreOrder(Strong<MapNode>(node), [&](const Strong<MapNode>& n) {
    if (marked || n->m_NodeId != nodeId || !n->m_parentJoin) return;
    RoomJoinPoint* socket = n->m_parentJoin->m_parentJoinPoint.get();
    MapNode* parent = n->m_parentJoin->m_parent.get();
    if (!socket || socket->m_is_open || !parent) return;
    if (socketNear(parent->m_instantiate.get(), socket->m_position)) {
      socket->m_is_open = true;
      marked = true;
    }
  });
  return marked;
}

// Writes the layout into the store and then calls Save(). A quiet maker stops before that call,
// and an exception from it is logged instead of passed on, so a failed write does not interrupt
// the caller.
void MapMakerBase::SaveMap() {
  MyPlayerPrefs::SetInt("save_room_total", int32_t(m_RoomTableIdList.size()));
  MyPlayerPrefs::SetFloat("save_scene_rotation_angle", m_SceneRotationAngle);
  int32_t index = 0;
  IterNodeSave(m_nodeRoot.get(), index);
  SaveRoomTableIdList();
  if (quiet()) return;  // the test generator keeps its layout in memory
  try {
    MyPlayerPrefs::Save();
  } catch (const std::exception& e) {
    engine::logError(std::string("[MapMaker] SaveMap() error: ") + e.what());
  }
}

// Node i of the save is the i-th node in pre-order: a root with children A and C, and B under A,
// gives root 0, A 1, B 2, C 3. RestoreMap() counts on the root being 0.
void MapMakerBase::IterNodeSave(MapNode* node, int32_t& index) {
  forEachPreOrder(Strong<MapNode>(node), [&](const Strong<MapNode>& n) {
    int32_t i = index++;
    MyPlayerPrefs::SetObject(at("save_position", i), engine::Value(n->m_position));
    MyPlayerPrefs::SetObject(at("save_rotation", i), engine::Value(n->m_rotation));
    MyPlayerPrefs::SetInt(at("save_node_id", i), n->m_NodeId);
    MyPlayerPrefs::SetInt(at("save_room_table_id", i), n->m_RoomTableId);
    MyPlayerPrefs::SetInt(at("save_child_count", i), int32_t(n->m_children.size()));
    // Children are named by node id and not by save index, so ids must be unique within the tree.
    for (size_t k = 0; k < n->m_children.size(); ++k) MyPlayerPrefs::SetInt(at("save_child_node_id", i, k), n->m_children[k]->m_NodeId);
    const MapRoom* room = n->m_mapRoom.get();
    // isChecked only steers growth, so a cleared flag is stored whatever it holds now.
    MyPlayerPrefs::SetInt(at("save_mr_is_checked", i), 0);
    MyPlayerPrefs::SetInt(at("save_mr_map_room_id", i), room ? room->m_MapRoomId : 0);
    MyPlayerPrefs::SetInt(at("save_mr_room_type", i), room ? int32_t(room->m_RoomType) : 0);
    MyPlayerPrefs::SetInt(at("save_mr_map_style", i), room ? int32_t(room->m_MapStyle) : 0);
    MyPlayerPrefs::SetString(at("save_mr_model", i), room ? room->m_model : std::string());
    size_t total = room ? room->m_joinPoints.size() : 0;
    MyPlayerPrefs::SetInt(at("save_mr_join_points_total", i), int32_t(total));
    for (size_t j = 0; j < total; ++j) {
      const RoomJoinPoint& p = *room->m_joinPoints[j];
      MyPlayerPrefs::SetObject(at("save_mr_jp_position", i, j), engine::Value(p.m_position));
      MyPlayerPrefs::SetObject(at("save_mr_jp_rotation", i, j), engine::Value(p.m_rotation));
      MyPlayerPrefs::SetObject(at("save_mr_jp_scale", i, j), engine::Value(p.m_scale));
      MyPlayerPrefs::SetInt(at("save_mr_jp_id", i, j), p.m_id);
      MyPlayerPrefs::SetInt(at("save_mr_jp_is_open", i, j), p.m_is_open ? 1 : 0);
    }
    const MapJoin* edge = n->m_parentJoin.get();
    // 1 says that a parent edge follows; the root stores 0 and no edge keys. Sockets are saved by
    // m_id, with -1 for one the edge lacks.
    MyPlayerPrefs::SetInt(at("save_parent_join", i), edge ? 1 : 0);
    if (edge) {
      const MapNode* parent = edge->m_parent.get();
      MyPlayerPrefs::SetInt(at("save_parent_join_parent_node_id", i), parent ? parent->m_NodeId : 0);
      MyPlayerPrefs::SetInt(at("save_parent_join_parent_join_point", i), edge->m_parentJoinPoint ? edge->m_parentJoinPoint->m_id : -1);
      MyPlayerPrefs::SetInt(at("save_parent_join_current_join_point", i), edge->m_curjoinPoint ? edge->m_curjoinPoint->m_id : -1);
    }
  });
}

// The length is not stored with the list; it is the "save_room_total" that SaveMap() writes.
void MapMakerBase::SaveRoomTableIdList() {
  for (size_t k = 0; k < m_RoomTableIdList.size(); ++k)
    MyPlayerPrefs::SetInt("save_room_table_id_list" + std::to_string(k), m_RoomTableIdList[k]);
}

// Rebuilds the tree in passes: nodes with their sockets, child lists, parent edges, then a search
// for loops. Edges need all nodes first, since a parent is found by id. root and m_nodeCount are
// set only at the end, so a refused save leaves the caller's tree as it was.
bool MapMakerBase::RestoreMap(Strong<MapNode>& root) {
  engine::logInfo("&&&&&&& RestoreMap()");
  const std::string where = "[" + classDesc()->name + "] RestoreMap() error: ";
  auto fail = [&](const std::string& why) {
    engine::logError(where + why);
    return false;
  };
  std::optional<int32_t> total = prefInt("save_room_total");
  if (!total) {
    engine::logError("Restore map error, please connect programmer!!");
    return false;
  }
  if (*total <= 0) return fail("the saved room total is " + std::to_string(*total));
  int32_t n = *total;
  std::vector<Strong<MapNode>> nodes;
  for (int32_t i = 0; i < n; ++i) {
    // Poses are required, here and for the sockets; a plain number that is missing falls back to
    // -1 instead.
    auto pos = prefVec3(at("save_position", i));
    auto rot = prefQuat(at("save_rotation", i));
    if (!pos || !rot) return fail("node " + std::to_string(i) + " has no saved position or rotation");
    auto node = engine::makeShared<MapNode>();
    node->m_position = *pos;
    node->m_rotation = *rot;
    node->m_NodeId = prefInt(at("save_node_id", i)).value_or(-1);
    node->m_RoomTableId = prefInt(at("save_room_table_id", i)).value_or(-1);
    auto room = engine::makeShared<MapRoom>();
    room->isChecked = prefInt(at("save_mr_is_checked", i)).value_or(-1) != 0;
    room->m_MapRoomId = prefInt(at("save_mr_map_room_id", i)).value_or(-1);
    room->m_RoomType = RoomType(prefInt(at("save_mr_room_type", i)).value_or(-1));
    room->m_MapStyle = MapStyle(prefInt(at("save_mr_map_style", i)).value_or(-1));
    room->m_model = prefText(at("save_mr_model", i)).value_or("");
    // A missing total reads as -1, so the loop below does not run and the room has no sockets.
    int32_t sockets = prefInt(at("save_mr_join_points_total", i)).value_or(-1);
    for (int32_t j = 0; j < sockets; ++j) {
      auto p = prefVec3(at("save_mr_jp_position", i, size_t(j)));
      auto r = prefQuat(at("save_mr_jp_rotation", i, size_t(j)));
      auto s = prefVec3(at("save_mr_jp_scale", i, size_t(j)));
      if (!p || !r || !s) return fail("socket " + std::to_string(j) + " of node " + std::to_string(i) + " is incomplete");
      auto jp = engine::makeShared<RoomJoinPoint>();
      jp->m_position = *p;
      jp->m_rotation = *r;
      jp->m_scale = *s;
      jp->m_id = prefInt(at("save_mr_jp_id", i, size_t(j))).value_or(-1);
      jp->m_is_open = prefInt(at("save_mr_jp_is_open", i, size_t(j))).value_or(-1) == 1;
      room->m_joinPoints.push_back(jp);
    }
    node->m_mapRoom = room;
    nodes.push_back(node);
  }
  // Child lists: every id names a saved node, no node is listed twice, the root never.
  std::set<const MapNode*> listed{nodes[0].get()};
  std::map<const MapNode*, const MapNode*> listedUnder;
  for (int32_t i = 0; i < n; ++i) {
    int32_t count = prefInt(at("save_child_count", i)).value_or(-1);
    for (int32_t k = 0; k < count; ++k) {
      int32_t id = prefInt(at("save_child_node_id", i, size_t(k))).value_or(-1);
      Strong<MapNode> child = FindNodeById(nodes, id);
      if (!child) return fail("child " + std::to_string(k) + " of node " + std::to_string(nodes[i]->m_NodeId) + " names no saved node (" +
                              std::to_string(id) + ")");
      // insert() reports false for a node already in the set. The root is in it from the start, so
      // naming the root as a child is refused here too.
      if (child == nodes[i] || !listed.insert(child.get()).second)
        return fail("node " + std::to_string(id) + " is listed twice or under itself");
      listedUnder[child.get()] = nodes[i].get();
      nodes[i]->m_children.push_back(child);
    }
  }
  for (int32_t i = 0; i < n; ++i) {
    if (prefInt(at("save_parent_join", i)).value_or(-1) != 1) continue;
    int32_t pid = prefInt(at("save_parent_join_parent_node_id", i)).value_or(-1);
    Strong<MapNode> parent = FindNodeById(nodes, pid);
    if (!parent) {
      engine::logError("error: null == parentNode, node id:" + std::to_string(pid));
      return false;
    }
    auto edge = engine::makeShared<MapJoin>();
    edge->m_parent = parent.get();
    edge->m_parentJoinPointId = prefInt(at("save_parent_join_parent_join_point", i)).value_or(-1);
    // The edge takes the rebuilt room's own socket objects, because GetAvailableJoinPoint() later
    // compares sockets by pointer.
    edge->m_parentJoinPoint = FindRoomJoinPointById(parent->m_mapRoom->m_joinPoints, edge->m_parentJoinPointId);
    edge->m_curjoinPointId = prefInt(at("save_parent_join_current_join_point", i)).value_or(-1);
    edge->m_curjoinPoint = FindRoomJoinPointById(nodes[i]->m_mapRoom->m_joinPoints, edge->m_curjoinPointId);
    if (!edge->m_parentJoinPoint || !edge->m_curjoinPoint)
      return fail("the edge of node " + std::to_string(nodes[i]->m_NodeId) + " names a socket that is not saved");
    nodes[i]->m_parentJoin = edge;
  }
  // A node under itself: walking up the child lists from it comes back to it.
  for (const auto& start : nodes) {
    const MapNode* cur = start.get();
    int32_t steps = 0;
    // A node has at most one entry here, so the walk cannot branch. The step limit is for a start
    // that lies below a loop without being part of it: with D under B, B under C and C under B,
    // the walk from D never returns to D and is cut off, while the one from B reaches B again and
    // fails the save.
    for (auto it = listedUnder.find(cur); it != listedUnder.end() && steps <= n; it = listedUnder.find(cur), ++steps) {
      cur = it->second;
      if (cur == start.get()) return fail("node " + std::to_string(start->m_NodeId) + " is listed under itself");
    }
  }
  m_nodeCount = n;
  root = nodes[0];
  return true;
}

void MapMakerBase::RestoreDoors(MapNode* root) {
  if (!root || !m_IsUseRestoreMap) return;
  engine::logInfo("&&&&&&& RestoreDoors()");
  IterNodeOpenDoor(root);
}

// Collects the doors first and opens them afterwards, so that nothing OpenDoor() sets off can
// change the tree or the marks while they are being read. The door is expected to be the first
// child of the parent's socket.
void MapMakerBase::IterNodeOpenDoor(MapNode* node) {
  std::vector<DoorManager*> open;
  forEachPreOrder(Strong<MapNode>(node), [&](const Strong<MapNode>& n) {
    const MapJoin* edge = n->m_parentJoin.get();
    if (!edge || !edge->m_parentJoinPoint || !edge->m_parentJoinPoint->m_is_open) return;
    MapNode* parent = edge->m_parent.get();
    SceneObject* socket = parent ? socketNear(parent->m_instantiate.get(), edge->m_parentJoinPoint->m_position) : nullptr;
    if (socket && socket->childCount() > 0)
      if (auto* dm = socket->child(0)->getComponent<DoorManager>()) open.push_back(dm);
  });
  for (DoorManager* dm : open) dm->OpenDoor();
}

// Does nothing in the base; MapMaker has its own version that places the hero.
void MapMakerBase::RestorePlayerPosition() {}

// The first match wins. A miss is reported here, so a caller only adds what the miss means to it.
Strong<MapNode> MapMakerBase::FindNodeById(const std::vector<Strong<MapNode>>& nodeList, int32_t nodeId) const {
  for (const auto& n : nodeList)
    if (n && n->m_NodeId == nodeId) return n;
  complain("find node fail! node id:" + std::to_string(nodeId));
  return {};
}

Strong<RoomJoinPoint> MapMakerBase::FindRoomJoinPointById(const std::vector<Strong<RoomJoinPoint>>& pointList, int32_t id) const {
  for (const auto& p : pointList)
    if (p && p->m_id == id) return p;
  complain("find room join point fail! point id:" + std::to_string(id));
  return {};
}

}  // namespace tessar
