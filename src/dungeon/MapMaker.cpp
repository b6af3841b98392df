/*
 * Turns the room lists set on the maker into a tree of placed rooms. A load is a chain of asset
 * batches, spawn data and then layouts, each stage started by the callback of the one before and
 * dropped if the load number has moved on. LoadMapProcess() then either reads a saved tree back or
 * grows a new one from the ready room, joining socket to socket and refusing rooms that overlap.
 * Growth consumes m_listMapRoom and uses isChecked marks to remember what has failed; when it gets
 * stuck, a restart is left for the next update().
 */
#include "src/dungeon/MapMaker.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <fstream>
#include <limits>
#include <set>

#include <nlohmann/json.hpp>

#include "engine/core/Device.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/platform/Paths.h"
#include "src/core/MyPlayerPrefs.h"
#include "src/core/TimerManager.h"
#include "src/core/Util.h"
#include "src/dungeon/MapMakerUtil.h"
#include "src/resources/AssetLoader.h"

namespace tessar {

using engine::SceneObject;
using engine::Strong;
using engine::Vec3;

namespace map_util {
std::string localDateTime() {
  std::time_t t = std::time_t(engine::Time::epochMillis() / 1000);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S", &tm);
  return buf;
}

// Starts with one empty piece, so the result is never empty and front() can be taken without a
// test: "" gives one blank piece, and "3,10," gives "3", "10" and a blank.
std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out(1);
  for (char c : s) {
    if (c == sep) out.emplace_back();
    else out.back() += c;
  }
  return out;
}

// A stored preference of type T; none when it is missing or of another kind.
template <class T>
std::optional<T> pref(const std::string& key) {
  // The kind must match exactly: a value stored as an int is not found by prefFloat(). Testing
  // first also avoids the exception std::get would throw.
  const MyPlayerPrefs::Entry* e = MyPlayerPrefs::Find(key);
  if (e && std::holds_alternative<T>(*e)) return std::get<T>(*e);
  return std::nullopt;
}
std::optional<int32_t> prefInt(const std::string& key) { return pref<int32_t>(key); }
std::optional<float> prefFloat(const std::string& key) { return pref<float>(key); }
std::optional<std::string> prefText(const std::string& key) { return pref<std::string>(key); }
std::optional<Vec3> prefVec3(const std::string& key) { return pref<Vec3>(key); }
std::optional<engine::Quat> prefQuat(const std::string& key) { return pref<engine::Quat>(key); }

// Returns the first socket closer than within and not the closest one, so within must stay below
// the spacing of the sockets.
SceneObject* socketNear(const SceneObject* room, const Vec3& localPos, float within) {
  SceneObject* join = room ? room->findChild("Join") : nullptr;
  if (!join) return nullptr;
  for (SceneObject* t : join->children())
    if (glm::length(t->localPosition() - localPos) < within) return t;
  return nullptr;
}

// Compares the squared distance, so 1e-10 means the points lie less than 0.00001 apart.
bool samePosition(const Vec3& a, const Vec3& b) {
  Vec3 d = a - b;
  return glm::dot(d, d) < 1e-10f;
}

SceneObject* socketAt(const SceneObject* room, const Vec3& localPos) {
  SceneObject* join = room ? room->findChild("Join") : nullptr;
  if (!join) return nullptr;
  for (SceneObject* t : join->children())
    if (samePosition(t->localPosition(), localPos)) return t;
  return nullptr;
}
}  // namespace map_util

using namespace map_util;

MapMakerBase::MapMakerBase()
    : m_roomPrefabPath(kRoomPrefabPath),
      m_roomSpawnPath(kRoomSpawnPath),
      m_roomMapPath(kRoomMapPath),
      m_DoorPrefabPath(kDoorPrefabPath) {}

void MapMakerBase::onDestroy() {
  if (AssetLoader* l = loader.get()) l->ForceClear();
}

void MapMakerBase::complain(const std::string& message) const {
  if (!quiet()) engine::logError(message);
}

// ---- the load chain ----

void MapMakerBase::resetData() {
  // Leaves the input room lists alone, since InitMapRoomList() reads them next, and also the built
  // root and graphs, so the earlier map stands until OnLoadCallBack() replaces it. Zeroing
  // m_mapCount makes the next root "map1" again.
  m_listRoomTrans.clear();
  m_listMapRoom.clear();
  m_listMapRoomTest.clear();
  m_nodeRandomList.clear();
  m_MapInfo.clear();
  m_DataRoomList.clear();
  m_MRDRDictionary.clear();
  m_RTDTDic.clear();
  m_RoomTypeWeight.clear();
  m_getChildNodeNum.clear();
  m_roomCount = 2;
  m_nodeRoot.reset();
  m_DeleteNode.reset();
  m_nodeCount = m_AvailablePoint = m_mapCount = isFlashBack = FlashBackAvailableNodeCount = 0;
  FlashBackCount = LastMapProcessCount = m_NodeIdAdd = m_getChildNodeNum2 = 0;
  m_roomPrefabPath = kRoomPrefabPath;
  m_roomSpawnPath = kRoomSpawnPath;
  m_roomMapPath = kRoomMapPath;
  m_DoorPrefabPath = kDoorPrefabPath;
  m_NodeIdBase = 1001;
  m_MapStyleName.clear();
}

// Each kind listed must have a value in roomTypeWeight(), as the result is dereferenced unchecked;
// InitRTDR() has the same rule for roomTypeDoor(). doorTemplateName() reads both tables.
void MapMakerBase::InitRTWeight() {
  for (RoomType t : {RoomType::BoosRoom, RoomType::BoxRoom, RoomType::FeteRoom, RoomType::HideRoom, RoomType::ChallengeRoom,
                     RoomType::NormalRoom, RoomType::ReadyRoom})
    m_RoomTypeWeight[int32_t(t)] = *roomTypeWeight(t);
}

void MapMakerBase::InitRTDR() {
  for (RoomType t : {RoomType::BoosRoom, RoomType::BoxRoom, RoomType::FeteRoom, RoomType::HideRoom, RoomType::ChallengeRoom,
                     RoomType::NormalRoom, RoomType::ReadyRoom})
    m_RTDTDic[int32_t(t)] = int32_t(*roomTypeDoor(t));
}

// The number goes up first, which makes the callbacks of an earlier load stale. The two tables are
// filled after resetData() because that clears them.
void MapMakerBase::beginLoad() {
  ++m_loadNumber;
  resetData();
  InitRTWeight();
  InitRTDR();
  m_MapStyleName = "";
  InitMapRoomList();
}

// The callers' lambdas capture a bare this. They run only once the handle shows the object is
// alive and the number shows its load is still the current one, so a late batch changes nothing.
// Without a loader next is never called.
void MapMakerBase::whenBatchDone(std::function<void()> next) {
  AssetLoader* l = loader.get();
  if (!l) return;
  engine::Handle<MapMakerBase> self(this);
  int32_t n = m_loadNumber;
  l->RegisterCallBack([self, n, next = std::move(next)] {
    MapMakerBase* m = self.get();
    if (m && m->m_loadNumber == n) next();
  });
}

void MapMakerBase::InitMapRoomList() {
  m_listMapRoomTest.clear();
  loader = sceneObject()->getComponent<AssetLoader>();
  AssetLoader* l = loader.get();
  if (!l) {
    engine::logError("[" + classDesc()->name + "] InitMapRoomList() error: no AssetLoader on " + sceneObject()->name());
    return;
  }
  // The three lists are parallel: entry k gives the spawn asset, the room id and the table id of
  // one room. Unequal lengths would pair rooms with the wrong ids, so the load stops.
  size_t n = m_GeneraterPointDirctory.size();
  if (m_GeneraterRoomStyleIdList.size() != n || m_RoomTableIdList.size() != n) {
    engine::logError("[" + classDesc()->name + "] InitMapRoomList() error: the room lists differ in length (" +
                     std::to_string(n) + " entries, " + std::to_string(m_GeneraterRoomStyleIdList.size()) + " room ids, " +
                     std::to_string(m_RoomTableIdList.size()) + " table ids); the map is not loaded");
    return;
  }
  for (const std::string& entry : m_GeneraterPointDirctory) l->LoadAsset(m_roomSpawnPath + "/" + entry);
  whenBatchDone([this] { OnLoadSpawnAssetCallBack(); });
  l->LoadingAsset();
}

void MapMakerBase::OnLoadSpawnAssetCallBack() {
  AssetLoader* l = loader.get();
  if (!l) return;
  if (quiet() && m_GeneraterPointDirctory.empty()) return;
  for (size_t k = 0; k < m_GeneraterPointDirctory.size(); ++k) {
    std::string name = m_roomSpawnPath + "/" + m_GeneraterPointDirctory[k];
    engine::Object* asset = l->GetAsset(name);
    auto* spawn = asset && asset->isA(DataRoom::staticClass()) ? static_cast<DataRoom*>(asset) : nullptr;
    if (!spawn) {
      engine::logError("[" + classDesc()->name + "] OnLoadSpawnAssetCallBack() error: entry " + std::to_string(k) + " \"" +
                       name + "\" is " + (asset ? "not a room spawn asset" : "missing") + "; the map is not loaded");
      return;
    }
    // The copy is changed and not the loaded asset, so an asset listed twice can carry two
    // different room ids.
    Strong<DataRoom> copy = spawn->clone();
    copy->m_DataRoomId = m_GeneraterRoomStyleIdList[k];
    m_DataRoomList.push_back(copy);
    l->LoadAsset(m_roomMapPath + "/" + copy->m_mapRoomPath);
    // The style is the first folder of the first entry: "Cave/room_1" gives "Cave". The door
    // folder is named after it.
    if (k == 0) m_MapStyleName = split(m_GeneraterPointDirctory[0], '/').front();
  }
  whenBatchDone([this] { OnLoadMapRoomAssetCallBack(); });
  l->LoadingAsset();
}

void MapMakerBase::OnLoadMapRoomAssetCallBack() {
  AssetLoader* l = loader.get();
  if (!l) return;
  for (size_t k = 0; k < m_DataRoomList.size(); ++k) {
    const Strong<DataRoom>& spawn = m_DataRoomList[k];
    std::string name = m_roomMapPath + "/" + spawn->m_mapRoomPath;
    engine::Object* asset = l->GetAsset(name);
    auto* layout = asset && asset->isA(MapRoom::staticClass()) ? static_cast<MapRoom*>(asset) : nullptr;
    if (!layout) {
      engine::logError("[" + classDesc()->name + "] OnLoadMapRoomAssetCallBack() error: entry " + std::to_string(k) + " \"" +
                       name + "\" is " + (asset ? "not a room layout" : "missing") + "; the map is not loaded");
      return;
    }
    // Growth writes socket ids and isChecked into the layout, so each room gets its own copy.
    // m_MapRoomId then ties it to its spawn data and, through GetRoomTableIdByMapRoomId(), to its
    // table id.
    Strong<MapRoom> copy = layout->clone();
    copy->m_MapRoomId = spawn->m_DataRoomId;
    m_listMapRoomTest.push_back(copy);
    bool mapped = std::any_of(m_MRDRDictionary.begin(), m_MRDRDictionary.end(), [&](auto& p) { return p.first == spawn; });
    if (!mapped) m_MRDRDictionary.emplace_back(spawn, copy);
  }
  LoadMapProcess();
}

// Fills m_MapInfo with one drawn number per room type: "1;2" with "3,5;1,1" draws 3, 4 or 5 for
// type 1 and 1 for type 2. A bad piece or a repeated type is logged and skipped, and the rest are
// still read.
void MapMakerBase::testSplit(int32_t maplayer, int32_t mapstyle, const std::string& roomtype, const std::string& roomnumber) {
  m_MapLayer = maplayer;
  m_MapStyle = mapstyle;
  auto types = split(roomtype, ';');
  auto numbers = split(roomnumber, ';');
  for (size_t i = 0; i < types.size(); ++i) {
    auto key = MyPlayerPrefs::ParseInt(types[i]);
    auto pair = i < numbers.size() ? split(numbers[i], ',') : std::vector<std::string>{};
    auto a = pair.size() == 2 ? MyPlayerPrefs::ParseInt(pair[0]) : std::nullopt;
    auto b = pair.size() == 2 ? MyPlayerPrefs::ParseInt(pair[1]) : std::nullopt;
    if (!key || !a || !b) {
      engine::logError("[" + classDesc()->name + "] testSplit() error: piece " + std::to_string(i) + " (\"" + types[i] +
                       "\", \"" + (i < numbers.size() ? numbers[i] : "") + "\") is not whole numbers; skipped");
      continue;
    }
    if (*b == std::numeric_limits<int32_t>::max()) {  // the draw's upper bound b + 1 would not fit
      engine::logError("[" + classDesc()->name + "] testSplit() error: piece " + std::to_string(i) + " (\"" + types[i] +
                       "\", \"" + numbers[i] + "\") is out of range; skipped");
      continue;
    }
    if (m_MapInfo.count(*key)) {
      engine::logError("[" + classDesc()->name + "] testSplit() error: room type " + std::to_string(*key) +
                       " given twice; the later one is skipped");
      continue;
    }
    m_MapInfo[*key] = engine::Random::range(*a, *b + 1);
  }
}

// ---- growth pieces ----

Strong<MapNode> MapMakerBase::GetFirstNode() {
  // The first ReadyRoom becomes the root and takes the first node id of the run. It stays among
  // the candidates until startGrowth() removes it.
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

// Ids are list indexes, unique only within a room; edges and the saved layout name a socket by
// this id.
void MapMakerBase::SetRoomJoinPointsId() {
  for (const auto& room : m_listMapRoom)
    if (room)
      for (size_t i = 0; i < room->m_joinPoints.size(); ++i) room->m_joinPoints[i]->m_id = int32_t(i);
}

// Tries to hang childRoom on joinPoint by its socket joinId, in two turns, and returns the first
// pose Intersects() does not object to. Only then is the room taken from the candidates and a node
// id used up, so a refused try costs neither.
Strong<MapNode> MapMakerBase::getChildMapNode(int joinId, MapNode* node, const Strong<RoomJoinPoint>& joinPoint,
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
  // The first turn makes the two sockets face each other, the second lines them up the same way.
  // With yaws 90 and 0 the child is turned by 90 - 0 - 180 = -90, then by 90.
  for (Vec3 halfTurn : {Vec3(0, 180, 0), Vec3(0)}) {
    Vec3 d = ep - ec - halfTurn;
    for (int i = 0; i < 3; ++i) d[i] = wrapHalfTurn(d[i]);
    engine::Quat q = engine::eulerToQuat(d);
    // Places the child so that its turned socket falls on the parent's. Without a turn, a parent
    // socket at x = 5 and a child socket at x = -5 give 5 - (-5) = 10, and 10 + (-5) is 5 again.
    Vec3 local = joinPoint->m_position - q * cs->m_position;
    // Euler angles summed, not rotations composed: saved poses rely on this form.
    child->m_rotation = engine::eulerToQuat(parentEuler + engine::quatToEuler(q));
    child->m_position = node->m_position + node->m_rotation * local;
    child->m_bounds.center = child->m_rotation * childRoom->m_bounds.center + child->m_position;
    // Turning the size vector can flip signs, and abs() removes them: a quarter turn about y takes
    // (10, 4, 6) to (6, 4, 10).
    child->m_bounds.size = glm::abs(child->m_rotation * childRoom->m_bounds.size);
    if (!Intersects(child.get())) {
      removeCandidate(childRoom.get());
      child->m_NodeId = m_NodeIdAdd++;
      return child;
    }
  }
  return {};
}

// Copies the room's socket list and strikes out the one it was entered by and the one each child
// hangs on, matched by pointer. With 4 sockets, a parent and two children, 1 is left.
std::vector<Strong<RoomJoinPoint>> MapMakerBase::GetAvailableJoinPoint(const MapNode* node) {
  if (!node || !node->m_mapRoom) return {};
  std::vector<Strong<RoomJoinPoint>> free = node->m_mapRoom->m_joinPoints;
  if (node->m_parentJoin) eraseFirst(free, node->m_parentJoin->m_curjoinPoint.get());
  for (const auto& c : node->m_children)
    if (c && c->m_parentJoin) eraseFirst(free, c->m_parentJoin->m_parentJoinPoint.get());
  return free;
}

bool MapMakerBase::Intersects(const MapNode* nodeRoot, const MapNode* node) {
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

bool MapMakerBase::Intersects_p(const MapNode* a, const MapNode* b) { return a && b && a->m_bounds.overlaps(b->m_bounds); }

// The first match wins if an id occurs twice. min() keeps the index within both lists, and -1
// means no table id.
int32_t MapMakerBase::GetRoomTableIdByMapRoomId(int32_t mapRoomId) const {
  size_t n = std::min(m_GeneraterRoomStyleIdList.size(), m_RoomTableIdList.size());
  for (size_t k = 0; k < n; ++k)
    if (m_GeneraterRoomStyleIdList[k] == mapRoomId) return m_RoomTableIdList[k];
  return -1;
}

void MapMakerBase::startGrowth(const engine::Strong<MapNode>& root) {
  m_nodeRoot = root;
  m_nodeCount = 1;
  m_nodeRandomList = {root};
  removeCandidate(root->m_mapRoom.get());
  m_AvailablePoint = 1;
  FlashBackCount = 0;
  LastMapProcessCount = 0;
}

void MapMakerBase::removeCandidate(const MapRoom* room) { eraseFirst(m_listMapRoom, room); }

// Reaches only rooms not yet placed; the marks on placed rooms are cleared in step().
void MapMakerBase::uncheckCandidates() {
  for (const auto& r : m_listMapRoom)
    if (r) r->isChecked = false;
}

std::vector<Strong<MapNode>> MapMakerBase::preOrder() const {
  std::vector<Strong<MapNode>> out;
  forEachPreOrder(m_nodeRoot, [&](const Strong<MapNode>& n) { out.push_back(n); });
  return out;
}

// ---- backtracking ----

namespace {
// A node a backtrack may cut: never the root, and never a room with a single socket.
bool cuttable(const MapNode* n, const MapNode* root) { return n != root && sockets(n->m_mapRoom.get()) > 1; }
}  // namespace

// Cuts one randomly chosen branch. A first walk counts the cuttable nodes, a number is drawn, and
// a second walk in the same order counts again until it gets there: with 3 cuttable nodes and a
// draw of 2, the third one goes. The counter must be back at 0 before each walk.
void MapMakerBase::FlashBackProcess() {
  RandomFlashBackDeleteNode(m_nodeRoot.get());
  int32_t target = engine::Random::range(0, FlashBackAvailableNodeCount);
  FlashBackAvailableNodeCount = 0;
  FlashBack(m_nodeRoot.get(), target);
  FlashBackAvailableNodeCount = 0;
  // Nothing could be cut. A socket count of 0 is what step() takes as the end of growth.
  if (isFlashBack != 1) {
    m_AvailablePoint = 0;
    return;
  }
  UpdateInfo();
  uncheckCandidates();
  isFlashBack = 0;
  ++FlashBackCount;
}

void MapMakerBase::RandomFlashBackDeleteNode(MapNode* node) {
  if (!node) return;
  forEachPreOrder(Strong<MapNode>(node), [&](const Strong<MapNode>& n) {
    if (cuttable(n.get(), m_nodeRoot.get())) ++FlashBackAvailableNodeCount;
  });
}

// isFlashBack doubles as the stop sign: once the node is found, the rest of the recursion unwinds
// without touching the counter.
void MapMakerBase::FlashBack(MapNode* node, int32_t count) {
  if (!node || isFlashBack == 1) return;
  if (cuttable(node, m_nodeRoot.get())) {
    if (count == FlashBackAvailableNodeCount) {
      m_DeleteNode = Strong<MapNode>(node);
      isFlashBack = 1;
      return;
    }
    ++FlashBackAvailableNodeCount;
  }
  for (const auto& c : node->m_children) FlashBack(c.get(), count);
}

// Gives the rooms of the cut branch back to the candidates, detaches it, then recounts nodes and
// free sockets from what is left. Detaching must come before the recount, or the branch would
// still be counted.
void MapMakerBase::UpdateInfo() {
  if (MapNode* cut = m_DeleteNode.get()) {
    m_listMapRoom.push_back(cut->m_mapRoom);
    UpdateListMapRoom(cut);
    if (MapNode* parent = cut->m_parentJoin ? cut->m_parentJoin->m_parent.get() : nullptr) eraseFirst(parent->m_children, cut);
  }
  m_nodeRandomList = {m_nodeRoot};
  m_nodeCount = 1;
  UpdateNodeInfo(m_nodeRoot.get());
  m_AvailablePoint = 0;
  JudgeAllPoint(m_nodeRoot.get());
}

// Adds the rooms below node but not node's own, which UpdateInfo() adds itself.
void MapMakerBase::UpdateListMapRoom(MapNode* node) {
  if (!node) return;
  for (const auto& c : node->m_children) {
    m_listMapRoom.push_back(c->m_mapRoom);
    UpdateListMapRoom(c.get());
  }
}

void MapMakerBase::UpdateNodeInfo(MapNode* node) {
  if (!node) return;
  for (const auto& c : node->m_children) {
    m_nodeRandomList.push_back(c);
    ++m_nodeCount;
    UpdateNodeInfo(c.get());
  }
}

void MapMakerBase::JudgeAllPoint(MapNode* node) {
  if (!node) return;
  m_AvailablePoint += int32_t(GetAvailableJoinPoint(node).size());
  for (const auto& c : node->m_children) JudgeAllPoint(c.get());
}

// Children come before their parent, and only nodes with a free socket are added. The list is not
// cleared first, so new entries follow those already in it.
void MapMakerBase::GetAvailableMapNode(MapNode* node) {
  if (!node) return;
  for (const auto& c : node->m_children) GetAvailableMapNode(c.get());
  if (!GetAvailableJoinPoint(node).empty()) m_nodeRandomList.emplace_back(node);
}

Strong<MapNode> MapMakerBase::GetNodeByType(RoomType rt) {
  Strong<MapRoom> room = GetMapRoomByType(rt);
  if (!room) return {};
  auto node = engine::makeShared<MapNode>();
  node->m_mapRoom = room;
  node->m_bounds = room->m_bounds;
  node->m_NodeId = m_NodeIdAdd++;
  node->m_RoomTableId = GetRoomTableIdByMapRoomId(room->m_MapRoomId);
  return node;
}

Strong<MapRoom> MapMakerBase::GetMapRoomByType(RoomType rt) {
  for (const auto& r : m_listMapRoom)
    if (r && r->m_RoomType == rt) return r;
  return {};
}

// Edges come in with socket numbers counted from 1, while m_id counts from 0: an
// m_parentJoinPointId of 2 resolves to m_joinPoints[1], whose m_id is 1. A number outside the
// room's list resolves to an empty socket.
void MapMakerBase::InitMapNodeList(const std::vector<Strong<MapNode>>& nodelist) {
  auto at = [](const MapRoom* room, int32_t oneBased) -> Strong<RoomJoinPoint> {
    if (!room || oneBased < 1 || size_t(oneBased) > room->m_joinPoints.size()) return {};
    return room->m_joinPoints[size_t(oneBased - 1)];
  };
  for (const auto& n : nodelist) {
    if (!n || !n->m_mapRoom) continue;
    for (size_t i = 0; i < n->m_mapRoom->m_joinPoints.size(); ++i) n->m_mapRoom->m_joinPoints[i]->m_id = int32_t(i);
  }
  for (const auto& n : nodelist) {
    if (!n || !n->m_parentJoin) continue;
    MapJoin* j = n->m_parentJoin.get();
    MapNode* parent = j->m_parent.get();
    j->m_parentJoinPoint = at(parent ? parent->m_mapRoom.get() : nullptr, j->m_parentJoinPointId);
    j->m_curjoinPoint = at(n->m_mapRoom.get(), j->m_curjoinPointId);
  }
}

// ---- the live map maker: load and growth ----

MapMaker::DelegateLoadMap MapMaker::LoadMapDelegate(const engine::lua::Function& func) {
  return [func] {
    if (func) func.callVoid();
  };
}

// Without a function the delegate stays empty, and resetMap() then does not restart a growth that
// gets stuck.
void MapMaker::luaLoadMap(engine::lua::Function func) { LoadMap(func ? LoadMapDelegate(func) : nullptr); }

// The restart count is cleared here and not in beginLoad(), which update() also calls; otherwise
// the limit in resetMap() would never be reached.
void MapMaker::LoadMap(DelegateLoadMap callback) {
  m_restartsSinceLuaLoad = 0;
  m_restartPending = false;
  m_delegateLoadMap = std::move(callback);
  engine::logWarning("[MapMaker] LoadMap() begins at " + engine::floatText(QAV::TimerManager::GetSystemTime()));
  beginLoad();
}

void MapMaker::update() {
  if (!m_restartPending) return;
  m_restartPending = false;
  if (m_restartLoad != m_loadNumber) return;  // a newer load took over
  engine::logWarning("[MapMaker] LoadMap() begins again (restart " + std::to_string(m_restartsSinceLuaLoad) + ")");
  beginLoad();
}

void MapMaker::LoadMapProcess() {
  // Growth takes rooms out of m_listMapRoom, while m_listMapRoomTest stays whole for the template
  // load and for IsGenerateSuccess(). Both lists share the same layouts.
  m_listMapRoom = m_listMapRoomTest;
  uncheckCandidates();
  m_roomCount = int32_t(m_listMapRoom.size());
  m_NodeIdAdd = m_NodeIdBase;
  starttime = localDateTime();
  engine::logWarning("Start Time is " + starttime);
  m_IsUseRestoreMap = prefInt("IsUseRestoreMap").value_or(-1) == 1;
  if (!m_IsUseRestoreMap) {
    m_growthDone = false;
    Make();
    // Make() also returns when it failed or asked for a restart. Only step() sets m_growthDone to
    // true, so a growth that was given up goes no further.
    if (m_growthDone) loadDoorAndMap();
    return;
  }
  if (RestoreMap(m_nodeRoot)) {
    loadDoorAndMap();
  } else {
    Util::CallMethod("Battle", "EnterLobby");
  }
}

Strong<MapNode> MapMaker::Make() {
  m_nodeCount = 0;
  m_growthDone = false;
  if (m_listMapRoom.empty()) {
    engine::logError("MapMaker::Make() m_listMapRoom is empty, 可能是服务器发送的数据为空, 请查看协议数据!");
    return {};
  }
  // Comes before any edge is made, because getChildMapNode() copies the ids into it.
  SetRoomJoinPointsId();
  Strong<MapNode> root = GetFirstNode();
  if (!root) {
    engine::logError("Get Ready Room Is NULL");
    return {};
  }
  startGrowth(root);
  Generate();
  return m_nodeRoot;
}

// A loop rather than each step starting the next, so a long growth never deepens the stack.
void MapMaker::Generate() {
  while (step()) {
  }
}

// Places at most one room. True asks for another call; false means finished, with m_growthDone
// set, or given up through resetMap().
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
  // If the drawn node has already failed, the first unmarked one is taken. When all are marked the
  // loop ends on the last, and the next test catches that.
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
    // The mark keeps this node from being tried again until a newly placed room with free sockets
    // clears it. The candidates are unmarked for the next node, where they may fit.
    node->m_mapRoom->isChecked = true;
    uncheckCandidates();
    return true;
  }
  node->m_children.push_back(child);
  ++m_nodeCount;
  // The new room uses up one socket of its parent and one of its own: from 1, a room with 4
  // sockets gives 1 + 4 - 2 = 3. For the last candidate only 1 is taken off.
  m_AvailablePoint += sockets(child->m_mapRoom.get()) - (m_listMapRoom.empty() ? 1 : 2);
  if (m_AvailablePoint <= 0 && m_nodeCount < m_roomCount) {
    resetMap("the sockets ran out");
    return false;
  }
  // New free sockets change what is possible, so nodes that had failed may be drawn again.
  if (!GetAvailableJoinPoint(child.get()).empty()) {
    m_nodeRandomList.push_back(child);
    uncheckCandidates();
    for (const auto& n : m_nodeRandomList) n->m_mapRoom->isChecked = false;
  }
  if (m_AvailablePoint >= 1 && GetAvailableJoinPoint(node.get()).empty()) eraseFirst(m_nodeRandomList, node.get());
  return true;
}

// Tries a random socket first and then the others in order. A room that failed on one socket may
// fit on the next, so the candidates are unmarked in between.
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

// Tries candidates on this one socket. Each failed pass marks one more room, so the loop ends when
// a room fits or no usable one remains. Only a NormalRoom may follow a ChallengeRoom.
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

// Prefers the rooms with the most sockets, which leaves more places to grow from: of 4, 4 and 2
// one of the 4s is drawn. Once those are all marked the front room is returned, marked or not, and
// GenerateOne() searches on from there.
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

// Only asks for a restart; update() performs it. With no load callback nothing is restarted, and
// after kMaxRestarts the player is sent to the lobby.
void MapMaker::resetMap(const std::string& reason) {
  if (!m_delegateLoadMap) return;
  if (m_restartsSinceLuaLoad >= kMaxRestarts) {
    engine::logError("[MapMaker] resetMap() error: the map did not grow in " + std::to_string(kMaxRestarts) +
                     " restarts (last: " + reason + "); back to the lobby");
    Util::CallMethod("Battle", "EnterLobby");
    return;
  }
  engine::logInfo("==========================================" + std::to_string(m_failedNum));
  engine::logWarning("[MapMaker] growth restarts: " + reason + "; " + std::to_string(m_nodeCount) + " of " +
                     std::to_string(m_roomCount) + " rooms placed, " + std::to_string(m_AvailablePoint) + " sockets left");
  // After 10 this goes back to 1, unlike m_restartsSinceLuaLoad, which decides when to give up.
  if (++m_failedNum > 10) m_failedNum = 1;
  Util::CallMethod("Battle", "resetMapData", {engine::Value(int64_t(m_failedNum))});
  m_mapCount = 0;
  ++m_restartsSinceLuaLoad;
  // On the next frame, so a restart whose assets are all held never nests inside this growth.
  m_restartPending = true;
  // Remembered so that update() can drop the restart if another load has begun meanwhile.
  m_restartLoad = m_loadNumber;
}

// The null callback keeps a run that gets stuck from asking for a restart.
void MapMaker::LoadMapSerise() {
  engine::logError("Start Time is " + localDateTime());
  int32_t sum = 0;
  for (int i = 0; i < 200; ++i) {
    LoadMap(nullptr);
    sum += FlashBackCount;
  }
  engine::logError("MakeMap complete FlashBackCount is " + std::to_string(sum));
  engine::logError("MakeMap complete " + localDateTime());
}

// Writes a sample tree of four nodes: 10001 is the root, with -1 for its missing parent and
// sockets, and 10002 to 10004 hang under it.
void MapMaker::TestJson() {
  nlohmann::json nodes = nlohmann::json::array();
  for (int i = 0; i < 4; ++i) {
    int id = 10001 + i;
    nodes.push_back({{"roomid", 20001 + i},
                     {"NodeId", id},
                     {"m_ParentPoint", i == 0 ? -1 : 0},
                     {"m_CurrentPoint", i == 0 ? -1 : 1},
                     {"m_Parent", i == 0 ? -1 : 10001},
                     {"m_children", i == 0 ? nlohmann::json{10002, 10003, 10004} : nlohmann::json::array()}});
  }
  std::string path = engine::Paths::userData() + "/TestJson.json";
  std::ofstream out(path);
  out << nodes.dump();
  if (!out) engine::logError("[MapMaker] TestJson() error: cannot write " + path);
}

}  // namespace tessar
