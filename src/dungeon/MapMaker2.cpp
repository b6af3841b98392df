// The backtracking test generator: the same load chain and joins as the live map maker, its own
// growth that cuts a random branch off at a dead end, and a build of the rooms only.
#include "engine/core/Device.h"
#include "engine/core/Log.h"
#include "engine/data/Template.h"
#include "src/core/Util.h"
#include "src/dungeon/MapMaker.h"
#include "src/dungeon/MapMakerUtil.h"
#include "src/dungeon/Room.h"
#include "src/resources/AssetLoader.h"

namespace tessar {

using engine::SceneObject;
using engine::Strong;
using namespace map_util;

// The closure keeps its own copy of the Lua function, so the function stays reachable until the
// load reports, however much later that is.
MapMaker2::DelegateLoadMap MapMaker2::LoadMapDelegate(const engine::lua::Function& func) {
  return [func](bool success) {
    if (func) func.callVoid({engine::Value(success)});
  };
}

MapMaker2::DelegateLoadMap MapMaker2::LoadMapDelegate2(DelegateFunc func) {
  return [func = std::move(func)](bool success) {
    if (func) func(success);
  };
}

// An absent function becomes an empty delegate instead of a wrapper around nothing, because step
// and OnLoadCallBack test the delegate itself to tell whether someone waits for the result.
void MapMaker2::luaLoadMap(engine::lua::Function func) { LoadMap(func ? LoadMapDelegate(func) : nullptr); }

void MapMaker2::LoadMap(DelegateLoadMap callback) {
  m_delegateLoadMap = std::move(callback);
  beginLoad();
}

void MapMaker2::report(bool success) {
  DelegateLoadMap cb = m_delegateLoadMap;  // the report may destroy this map maker
  if (cb) cb(success);
}

void MapMaker2::LoadMapProcess() {
  // The growth works on this copy of the pool, and step puts a room back into it when a node is
  // taken off. The copy and the room count must come before Make, which clears m_listMapRoomTest.
  m_listMapRoom = m_listMapRoomTest;
  uncheckCandidates();
  m_roomCount = int32_t(m_listMapRoom.size());
  m_NodeIdAdd = m_NodeIdBase;
  starttime = localDateTime();
  // Growth can end in a report whose callback destroys this object. The handle is tested before
  // m_growthGaveUp further down, so that no member is read once the object is gone.
  engine::Handle<MapMaker2> self(this);
  m_growthGaveUp = false;
  // A missing value, or one stored as another kind, reads as -1 and so leads to a new map.
  if (prefInt("IsUseRestoreMap").value_or(-1) == 1) {
    m_IsUseRestoreMap = true;
    if (!RestoreMap(m_nodeRoot)) {
      Util::CallMethod("Battle", "EnterLobby");
      return;
    }
  } else {
    m_IsUseRestoreMap = false;
    Make();
  }
  if (!self.get() || m_growthGaveUp) return;  // reported already; the report may have destroyed us
  if (!m_nodeRoot) {
    report(false);
    return;
  }
  loader = sceneObject()->getComponent<AssetLoader>();
  AssetLoader* l = loader.get();
  if (!l) return;
  // The prefabs are named first, then the completion callback is set, and LoadingAsset comes last,
  // so the batch cannot finish before its callback is in place.
  Load(m_nodeRoot.get());
  whenBatchDone([this] { OnLoadCallBack(); });
  l->LoadingAsset();
}

// In PvP the root is the first room of the pool, not GetFirstNode's choice. It stays at the origin
// without a turn, which is why the layout's bounds can be taken over unchanged.
Strong<MapNode> MapMaker2::GetFirstNode2() {
  if (!m_IsPvp) return GetFirstNode();
  if (m_listMapRoom.empty() || !m_listMapRoom.front()) return {};
  const Strong<MapRoom>& room = m_listMapRoom.front();
  auto node = engine::makeShared<MapNode>();
  node->m_mapRoom = room;
  node->m_bounds = room->m_bounds;
  node->m_NodeId = m_NodeIdAdd++;
  node->m_RoomTableId = GetRoomTableIdByMapRoomId(room->m_MapRoomId);
  return node;
}

Strong<MapNode> MapMaker2::Make() {
  m_nodeCount = 0;
  m_listMapRoomTest.clear();
  SetRoomJoinPointsId();
  // The steps count towards the call depth, so a count left from an earlier growth would make
  // GenerateOne turn to normal rooms too early.
  m_growthSteps = 0;
  Strong<MapNode> root = GetFirstNode2();
  if (!root) return {};
  startGrowth(root);
  Generate();
  return m_nodeRoot;
}

// A loop: the call depth the 80-frame rule reads is the named base plus this growth's steps.
void MapMaker2::Generate() {
  while (step()) {
  }
}

// One try at adding a room: false ends the growth, either because nothing more can be placed or
// because it gave up. A failed try still returns true, so Generate simply draws again.
bool MapMaker2::step() {
  if (m_nodeCount >= m_roomCount || m_AvailablePoint == 0 || m_nodeRandomList.empty()) return false;
  ++m_growthSteps;
  size_t idx = size_t(engine::Random::range(0, int(m_nodeRandomList.size())));
  Strong<MapNode> parent = m_nodeRandomList[idx];
  Strong<MapNode> child = GenerateOne(parent.get());
  if (child) {
    parent->m_children.push_back(child);
    ++m_nodeCount;
    // A join uses up one socket on each side. With 3 free sockets, a room with 3 gives 3 + 3 - 2 =
    // 4, and a room with 1 gives 2.
    m_AvailablePoint += sockets(child->m_mapRoom.get()) - 2;
    // With 1 free socket, a one-socket room gives 1 + 1 - 2 = 0 and would close the map while
    // rooms are still missing. Taking it off and adding 1 restores the old count.
    if (m_AvailablePoint <= 0 && m_nodeCount < m_roomCount) {
      parent->m_children.pop_back();  // a dead end: taken off again
      --m_nodeCount;
      m_listMapRoom.push_back(child->m_mapRoom);
      ++m_AvailablePoint;
    } else if (!GetAvailableJoinPoint(child.get()).empty()) {
      m_nodeRandomList.push_back(child);
      uncheckCandidates();
    }
    // The index still names the parent here, since a new child was only appended behind it.
    // FlashBackProcess runs after this point.
    if (m_AvailablePoint >= 1 && GetAvailableJoinPoint(parent.get()).empty()) m_nodeRandomList.erase(m_nodeRandomList.begin() + long(idx));
  }
  size_t checked = size_t(std::count_if(m_listMapRoom.begin(), m_listMapRoom.end(), [](auto& r) { return r->isChecked; }));
  size_t left = m_listMapRoom.size();
  if (left <= 2) ++LastMapProcessCount;
  // With one or two rooms left, tries are counted instead of checked marks. At 4 free sockets, the
  // 13th such try is the first to exceed 12 and cuts a branch off.
  if (LastMapProcessCount > 3 * m_AvailablePoint) {
    FlashBackProcess();
    LastMapProcessCount = 0;
  } else if (checked != 0 && checked == left && left != 1 && left != 2) {
    FlashBackProcess();
  }
  if (child) {
    m_getChildNodeNum.clear();
  } else {
    // Collects the distinct indexes that failed since the last placed child. Once there are as
    // many as open nodes, each further failure raises m_getChildNodeNum2, and the 20th gives up. A
    // placed child clears the list but not that second counter.
    if (std::find(m_getChildNodeNum.begin(), m_getChildNodeNum.end(), int32_t(idx)) == m_getChildNodeNum.end())
      m_getChildNodeNum.push_back(int32_t(idx));
    if (m_getChildNodeNum.size() >= m_nodeRandomList.size() && ++m_getChildNodeNum2 >= 20) {
      m_getChildNodeNum2 = 0;
      // Set before the report, because the callback may destroy this object and nothing may be
      // written to it afterwards.
      m_growthGaveUp = true;
      if (m_delegateLoadMap) {
        if (SceneObject* old = SceneObject::find("map1")) engine::destroy(old);
        report(false);
      }
      return false;
    }
  }
  return true;
}

Strong<MapNode> MapMaker2::GenerateOne(MapNode* node) {
  auto free = GetAvailableJoinPoint(node);
  if (free.empty()) return {};
  return GenerateOne(node, free[size_t(engine::Random::range(0, int(free.size())))]);
}

Strong<MapNode> MapMaker2::GenerateOne(MapNode* node, const Strong<RoomJoinPoint>& joinPoint) {
  if (m_listMapRoom.empty() || !node) return {};
  Strong<MapRoom> room = m_listMapRoom[size_t(engine::Random::range(0, int(m_listMapRoom.size())))];
  // Past the depth limit a normal room replaces the random pick; if none is left, the pick stands.
  if (GetStackLen() > kDeepStack)
    if (Strong<MapRoom> normal = GetMapRoomByType(RoomType::NormalRoom)) room = normal;
  // The socket is drawn after the possible swap, because its range depends on the room finally
  // chosen.
  int c = engine::Random::range(0, sockets(room.get()));
  // Marked before the fit is tried, so rooms that fail also count when step asks whether the whole
  // pool has been tried.
  room->isChecked = true;
  return getChildMapNode(c, node, joinPoint, room);
}

void MapMaker2::Load(MapNode* node) {
  AssetLoader* l = loader.get();
  if (!l) return;
  forEachPreOrder(Strong<MapNode>(node), [&](const Strong<MapNode>& n) { l->LoadAsset(m_roomPrefabPath + "/" + n->m_mapRoom->m_model); });
}

// Every template is checked before anything is built, since InstantiateRoom would quietly leave
// out a room without one, together with all rooms below it.
void MapMaker2::OnLoadCallBack() {
  for (const auto& n : preOrder())
    if (!roomTemplate(n->m_mapRoom.get())) {
      engine::logError("[MapMaker2] OnLoadCallBack() error: the room template \"" + m_roomPrefabPath + "/" + n->m_mapRoom->m_model +
                       "\" is not loaded; the map is not built");
      report(false);
      return;
    }
  m_listRoomTrans.clear();
  SceneObject* mapRoot = newMapRoot();
  InstantiateRoom(mapRoot, m_nodeRoot.get());
  if (!m_delegateLoadMap) return;  // without a callback the built rooms stay
  // The rooms go before the report, which may destroy this object. The result rests on counts
  // alone, so it does not need them.
  engine::destroy(mapRoot);
  report(IsGenerateSuccess());
}

// Each child is created under its parent's copy, so the scene tree mirrors the node tree.
void MapMaker2::InstantiateRoom(SceneObject* parent, MapNode* node) {
  if (!node) return;
  auto* tpl = static_cast<const engine::Template*>(roomTemplate(node->m_mapRoom.get()));
  if (!tpl) return;
  SceneObject* copy = engine::instantiate(*tpl, parent);
  copy->setPosition(node->m_position);
  copy->setRotation(node->m_rotation);
  Room* room = copy->addComponent<Room>();
  room->m_NodeId = node->m_NodeId;
  room->m_RoomTableId = node->m_RoomTableId;
  node->m_transform = copy;
  node->m_instantiate = copy;
  m_listRoomTrans.emplace_back(node);
  for (const auto& c : node->m_children) InstantiateRoom(copy, c.get());
}

bool MapMaker2::IsGenerateSuccess() const { return m_nodeCount == m_roomCount; }

void MapMaker2::TestByStep() {
  loader = sceneObject()->getComponent<AssetLoader>();
  if (!loader) return;
  Load(m_nodeRoot.get());
  // With the delegate cleared, OnLoadCallBack leaves the rooms in the scene. No growth happens
  // here: the tree already held in m_nodeRoot is built.
  m_delegateLoadMap = nullptr;
  whenBatchDone([this] { OnLoadCallBack(); });
  loader->LoadingAsset();
}

void MapMaker2::LoadMapSerise() {
  for (int i = 0; i < 200; ++i) LoadMap(nullptr);
}

}  // namespace tessar
