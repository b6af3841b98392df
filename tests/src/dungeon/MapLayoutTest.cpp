// The saved layout (keys by pre-order index, open flags, save-restore-save, stale keys, bad saves)
// and the queries and door operations Lua asks of a built map.
#include <gtest/gtest.h>

#include "src/battle/PlayerController.h"
#include "src/core/MyPlayerPrefs.h"
#include "src/dungeon/DoorManager.h"
#include "src/dungeon/Room.h"
#include "DungeonFixture.h"

using namespace tessar;
using engine::SceneObject;
using engine::Strong;
using engine::Vec3;

namespace {
// The saved layout lives in MyPlayerPrefs, so these tests change prefs between a SaveMap and the
// next load and then look at the tree that comes back.
class MapLayoutTest : public dungeon_testing::DungeonTest {
 protected:
  int getInt(const std::string& key) { return MyPlayerPrefs::GetInt(key); }
  // Loads map 1 again from the saved layout; false when the load never called back.
  bool restore() {
    // The flag has to be in the prefs before load() runs, because it turns the coming load into a
    // restore instead of a fresh growth.
    MyPlayerPrefs::SetInt("IsUseRestoreMap", 1);
    return load(1);
  }
  // Gives the first listed node whose parent also has a parent, so the root and its direct
  // children are passed over; the handle is empty when the tree is only one level deep.
  Strong<MapNode> nodeWithParent() {
    for (auto& n : maker->m_listRoomTrans)
      if (n->m_parentJoin && n->m_parentJoin->m_parent->m_parentJoin) return n;  // two levels down
    return {};
  }
};

// Builds a bare node without a scene object. Sockets get their index as id and as x, so socket 2
// sits at (2, 0, 0).
Strong<MapNode> node(int id, int sockets) {
  auto n = engine::makeShared<MapNode>();
  n->m_NodeId = id;
  n->m_mapRoom = engine::makeShared<MapRoom>();
  for (int i = 0; i < sockets; ++i) {
    auto p = engine::makeShared<RoomJoinPoint>();
    p->m_id = i;
    p->m_position = Vec3(float(i), 0, 0);
    n->m_mapRoom->m_joinPoints.push_back(p);
  }
  return n;
}
// Hangs the child on the parent through the child's socket 0, so a child needs at least one
// socket, and parentSocket must be below the parent's socket count.
void attach(const Strong<MapNode>& parent, const Strong<MapNode>& child, int parentSocket) {
  auto j = engine::makeShared<MapJoin>();
  j->m_parent = parent.get();
  j->m_parentJoinPoint = parent->m_mapRoom->m_joinPoints[size_t(parentSocket)];
  j->m_curjoinPoint = child->m_mapRoom->m_joinPoints[0];
  child->m_parentJoin = j;
  parent->m_children.push_back(child);
}
}  // namespace

// The tree is 1001 with children 1002 and 1003, and 1004 under 1002. Keys are numbered by place in
// the walk, not by node id.
TEST_F(MapLayoutTest, NodesAreSavedInPreOrderWithTheirEdges) {
  auto root = node(1001, 3), a = node(1002, 2), b = node(1003, 1), c = node(1004, 1);
  attach(root, a, 0);
  attach(root, b, 1);
  attach(a, c, 1);
  root->m_mapRoom->m_joinPoints[1]->m_is_open = true;
  maker->m_nodeRoot = root;
  maker->m_RoomTableIdList = {7, 8, 9, 10};
  maker->SaveMap();
  // Pre-order goes down before it goes across: 1004 gets index 2 as the child of 1002, and 1003,
  // the root's second child, comes last with index 3.
  int expected[] = {1001, 1002, 1004, 1003};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(getInt("save_node_id" + std::to_string(i)), expected[i]);
  // The key names the node's index and then the child's place, while the value is a node id: child
  // 1 of node 0 is 1003.
  EXPECT_EQ(getInt("save_child_node_id0_1"), 1003);
  EXPECT_EQ(getInt("save_parent_join0"), 0);
  for (int i = 1; i < 4; ++i) EXPECT_EQ(getInt("save_parent_join" + std::to_string(i)), 1);
  // Index 2 is node 1004, which hangs on socket 1 of 1002; both ends of the edge are saved from
  // the child's side.
  EXPECT_EQ(getInt("save_parent_join_parent_node_id2"), 1002);
  EXPECT_EQ(getInt("save_parent_join_parent_join_point2"), 1);
  EXPECT_EQ(getInt("save_mr_jp_is_open0_1"), 1);
  EXPECT_EQ(getInt("save_mr_jp_is_open0_0"), 0);
  EXPECT_EQ(getInt("save_room_total"), 4);
  EXPECT_EQ(getInt("save_room_table_id_list3"), 10);

  // Back: the same tree; only exactly 1 opens a socket, any non-zero checks a room.
  MyPlayerPrefs::SetInt("save_mr_jp_is_open0_0", 2);
  // Index 1 is node 1002, read back below as the root's first child.
  MyPlayerPrefs::SetInt("save_mr_is_checked1", 5);
  Strong<MapNode> back;
  // Cleared first, so the 4 expected below can come only from the restore.
  maker->m_nodeCount = 0;
  ASSERT_TRUE(maker->RestoreMap(back));
  EXPECT_EQ(maker->m_nodeCount, 4) << "the restore sets its own count";
  ASSERT_EQ(back->m_children.size(), 2u);
  EXPECT_EQ(back->m_children[0]->m_children[0]->m_NodeId, 1004);
  EXPECT_EQ(back->m_children[0]->m_children[0]->GetParentId(), 1002);
  EXPECT_TRUE(back->m_mapRoom->m_joinPoints[1]->m_is_open);
  EXPECT_FALSE(back->m_mapRoom->m_joinPoints[0]->m_is_open);
  EXPECT_TRUE(back->m_children[0]->m_mapRoom->isChecked);
}

// A save, a restore and a second save must give the same serialized text, so nothing may drift or
// be drawn anew on the way.
TEST_F(MapLayoutTest, ABuiltMapSavesRestoresAndSavesTheSame) {
  ASSERT_TRUE(load(1));
  Strong<MapNode> target = nodeWithParent();
  ASSERT_TRUE(target);
  // The load already made one Battle.CreateMonster call for the start room; without this the count
  // below would be 2.
  clearCalls();
  maker->SpawnRoomObject(target->m_NodeId);  // opens its door and records it
  EXPECT_TRUE(target->m_DoorManager->m_IsOpen);
  EXPECT_TRUE(target->m_parentJoin->m_parentJoinPoint->m_is_open);
  EXPECT_EQ(callCount("Battle.CreateMonster"), 1);
  // Taken after the door opened, so the text compared at the end includes the open socket.
  std::string saved = MyPlayerPrefs::SerializeSaveKeys();
  float yaw = maker->m_SceneRotationAngle;

  clearCalls();
  ASSERT_TRUE(restore());
  EXPECT_TRUE(maker->m_IsUseRestoreMap);
  EXPECT_EQ(callCount("Battle.CreateMonster"), 0) << "no monsters after a restore";
  EXPECT_EQ(maker->m_SceneRotationAngle, yaw);
  // The restore builds a new tree, so the node is looked up again by its id instead of through the
  // old handle.
  Strong<MapNode> again = maker->GetNodeByNodeId(target->m_NodeId);
  ASSERT_TRUE(again && again->m_DoorManager);
  EXPECT_TRUE(again->m_DoorManager->m_IsOpen) << "the open door opened again";
  maker->SaveMap();
  EXPECT_EQ(MyPlayerPrefs::SerializeSaveKeys(), saved);
}

// The return value says whether a closed socket was newly marked open. It says nothing about the
// save, which happens in the false case too.
TEST_F(MapLayoutTest, OpeningRecordsOnlyAClosedSocketAndAlwaysSaves) {
  ASSERT_TRUE(load(1));
  // With the key gone, finding 10 in it again proves that the call below saved, although it
  // returned false.
  MyPlayerPrefs::DeleteKey("save_room_total");
  EXPECT_FALSE(maker->SetPointOnOpenDoor(1001, Vec3(0))) << "the root has no door";
  EXPECT_EQ(getInt("save_room_total"), 10);
  Strong<MapNode> target = nodeWithParent();
  EXPECT_TRUE(maker->SetPointOnOpenDoor(target->m_NodeId, Vec3(0)));
  EXPECT_FALSE(maker->SetPointOnOpenDoor(target->m_NodeId, Vec3(0))) << "already open";
}

TEST_F(MapLayoutTest, StaleKeysOfALargerLayoutAreIgnored) {
  // Map 2 has 30 rooms, so its keys run up to index 29. Map 1 then rewrites indices 0 to 9 and
  // leaves 10 to 29 behind.
  ASSERT_TRUE(load(2, 2000));
  maker->SaveMap();
  ASSERT_TRUE(MyPlayerPrefs::HasKey("save_node_id29"));
  ASSERT_TRUE(load(1));
  maker->SaveMap();
  EXPECT_TRUE(MyPlayerPrefs::HasKey("save_node_id29")) << "a save deletes nothing";
  // The restore has to go by the saved room total; reading on for as long as keys exist would
  // bring in rooms of map 2.
  ASSERT_TRUE(restore());
  EXPECT_EQ(maker->m_listRoomTrans.size(), 10u);
}

TEST_F(MapLayoutTest, ABadSaveFailsTheRestoreAndGoesBackToTheLobby) {
  ASSERT_TRUE(load(1));
  maker->SaveMap();
  std::string good = MyPlayerPrefs::SerializeSaveKeys();
  // Each spoil changes one key of a good save, and message is a part of the expected error. In
  // pre-order, index 1 is the root's first child, so the fifth case falls to the id at index 2 and
  // makes that node appear in two places.
  struct Case {
    std::function<void()> spoil;
    std::string message;
  } cases[] = {
      {[] { MyPlayerPrefs::DeleteKey("save_room_total"); }, "Restore map error, please connect programmer!!"},
      {[] { MyPlayerPrefs::SetInt("save_room_total", 0); }, "the saved room total is 0"},
      {[] { MyPlayerPrefs::SetInt("save_child_node_id0_0", 4242); }, "names no saved node (4242)"},
      {[] { MyPlayerPrefs::SetInt("save_child_node_id0_0", 1001); }, "listed twice or under itself"},
      {[&] { MyPlayerPrefs::SetInt("save_child_node_id0_0", getInt("save_node_id1") == getInt("save_child_node_id0_0") ? getInt("save_node_id2") : getInt("save_node_id1")); },
       "listed twice"},
      {[] { MyPlayerPrefs::SetString("save_position3", std::string("far")); }, "node 3 has no saved position"},
      {[] { MyPlayerPrefs::SetInt("save_parent_join_parent_node_id4", 4242); }, "error: null == parentNode, node id:4242"},
  };
  for (const Case& c : cases) {
    // Everything is wiped before the good records return, so a key spoiled by the previous case
    // can't carry over.
    MyPlayerPrefs::Clear();
    MyPlayerPrefs::RestoreRecords(good);
    c.spoil();
    // Without this the lobby call of the previous case would end the wait below at once.
    clearCalls();
    log.clear();
    // Set after the wipe above, which would have removed it.
    MyPlayerPrefs::SetInt("IsUseRestoreMap", 1);
    fill(maker, 1);
    // The first load has already raised built, so the check is for no change and not for 0.
    int before = built;
    // Calls LoadMap directly, since success here is the trip to the lobby and the callback must
    // stay silent.
    maker->LoadMap([this] { ++built; });
    ASSERT_TRUE(stepUntil([&] { return callCount("Battle.EnterLobby") > 0; }, 200)) << c.message;
    EXPECT_TRUE(log.contains(engine::LogKind::Error, c.message)) << c.message;
    // A few more frames give a late callback the chance to show itself.
    settleLoad(5);
    EXPECT_EQ(built, before) << c.message;
  }
}

// The hero's place is saved as a position local to a room plus that room's node id, so it stays
// right however the map is turned.
TEST_F(MapLayoutTest, TheHeroGoesBackToHisSavedPlace) {
  ASSERT_TRUE(load(1));
  maker->SaveMap();
  auto* hero = spawn<PlayerController>("hero", Vec3(0), "Player");
  // RestorePlayerPosition reaches the hero through the battle object, so he must be set there
  // first.
  battle->m_playerController = hero;
  ASSERT_TRUE(restore());
  Vec3 start = hero->sceneObject()->position();
  maker->RestorePlayerPosition();
  EXPECT_EQ(hero->sceneObject()->position(), start) << "no saved position: the hero stays";
  Strong<MapNode> room = maker->m_listRoomTrans.back();
  // (1, 0, 2) is in the room's own space; the check below runs it through the room's transform to
  // get the world position.
  MyPlayerPrefs::SetObject("save_player_cur_pos", engine::Value(Vec3(1, 0, 2)));
  MyPlayerPrefs::SetInt("save_player_cur_nodeid", room->m_NodeId);
  maker->RestorePlayerPosition();
  EXPECT_LT(glm::length(hero->sceneObject()->position() - room->m_instantiate->transformPoint(Vec3(1, 0, 2))), 1e-3f);
}

// All doors but one are opened, so each answer depends on a single door and the hero's distance to
// it.
TEST_F(MapLayoutTest, CanOpenRoomMeasuresToTheClosedDoorsItMayOpen) {
  ASSERT_TRUE(load(1));
  auto* hero = spawn<PlayerController>("hero", Vec3(0, 100, 0), "Player");
  battle->m_playerController = hero;
  // Every door shut but one NormalDoor-kind door, the hero placed by it.
  DoorManager* door = nullptr;
  for (auto& n : maker->m_listRoomTrans)
    if (DoorManager* dm = n->m_DoorManager.get()) {
      // Takes the first door that is neither a BoxDoor nor a FeteDoor. Its kind is overwritten in
      // each case, so what it was before doesn't matter.
      if (!door && dm->m_DoorType != DoorType::BoxDoor && dm->m_DoorType != DoorType::FeteDoor) door = dm;
      else dm->m_IsOpen = true;
    }
  ASSERT_TRUE(door);
  // The distance is measured to the door's m_Door object, not to the object that carries the
  // DoorManager.
  Vec3 leaf = door->m_Door->position();
  // The reach of 2.0 is inclusive: 2.0 opens and 2.01 does not. The other kinds are tried at 1.0,
  // well within reach, so only the kind can refuse them.
  struct Case {
    float distance;
    DoorType type;
    bool open;
  } cases[] = {{2.0f, DoorType::NormalDoor, true}, {2.01f, DoorType::NormalDoor, false}, {1.0f, DoorType::BoxDoor, false},
               {1.0f, DoorType::FeteDoor, false}, {1.0f, DoorType::BreakDoor, false}};
  for (const Case& c : cases) {
    door->m_DoorType = c.type;
    hero->sceneObject()->setPosition(leaf + Vec3(c.distance, 0, 0));
    EXPECT_EQ(maker->CanOpenRoom(), c.open) << c.distance << " " << int(c.type);
  }
  door->m_DoorType = DoorType::NormalDoor;
  // The hero still stands 1.0 away from the last case and the kind is NormalDoor again, so the
  // open flag alone turns the answer.
  door->m_IsOpen = true;
  EXPECT_FALSE(maker->CanOpenRoom()) << "an open door";
  battle->m_playerController = nullptr;
  EXPECT_FALSE(maker->CanOpenRoom()) << "no hero";
}

// CloseRoomDoor shuts the room's own door and the doors to its children, and keeps a handle to the
// own door under "handle_close_door_obj".
TEST_F(MapLayoutTest, CloseRoomDoorClosesTheWayInAndTheWaysOut) {
  ASSERT_TRUE(load(1));
  // Everything is opened first, so a shut door afterwards is the work of CloseRoomDoor.
  for (auto& n : maker->m_listRoomTrans)
    if (n->m_DoorManager) n->m_DoorManager->OpenDoor();
  Strong<MapNode> root = maker->m_nodeRoot;
  maker->CloseRoomDoor(root->m_NodeId);
  for (auto& c : root->m_children) EXPECT_FALSE(c->m_DoorManager->m_IsOpen);
  EXPECT_FALSE(MyPlayerPrefs::HasKey("handle_close_door_obj")) << "the root has no door in";

  // Ends on the last room that has both a door in and rooms below it, so both sides of the closing
  // can be seen.
  Strong<MapNode> mid;
  for (auto& n : maker->m_listRoomTrans)
    if (n->m_parentJoin && !n->m_children.empty()) mid = n;
  ASSERT_TRUE(mid);
  maker->CloseRoomDoor(mid->m_NodeId);
  EXPECT_FALSE(mid->m_DoorManager->m_IsOpen);
  // Closing changes the DoorManager but not the socket flag, and the flag is what SaveMap writes.
  EXPECT_TRUE(mid->m_parentJoin->m_parentJoinPoint->m_is_open) << "the saved layout still counts it open";
  for (auto& c : mid->m_children) EXPECT_FALSE(c->m_DoorManager->m_IsOpen);
  // The handle is to the room's own door, not to one of the doors leading out.
  engine::Value held = MyPlayerPrefs::GetObject("handle_close_door_obj");
  EXPECT_EQ(held.asObjectOf<DoorManager>(), mid->m_DoorManager.get());
  // A door never opened: the handle stays, the doors out still close.
  Strong<MapNode> leafNode;
  for (auto& n : maker->m_listRoomTrans)
    if (n->m_parentJoin && n != mid && !n->m_parentJoin->m_parentJoinPoint->m_is_open) leafNode = n;
  // There may be no such room, because the doors were all opened above; the check then has nothing
  // to run on.
  if (leafNode) {
    maker->CloseRoomDoor(leafNode->m_NodeId);
    EXPECT_EQ(MyPlayerPrefs::GetObject("handle_close_door_obj").asObjectOf<DoorManager>(), mid->m_DoorManager.get());
  }
  // The handle reads null once the door goes.
  engine::destroyImmediate(mid->m_DoorManager->sceneObject());
  EXPECT_EQ(MyPlayerPrefs::GetObject("handle_close_door_obj").asObject(), nullptr);
  log.clear();
  maker->CloseRoomDoor(4242);
  EXPECT_TRUE(log.contains(engine::LogKind::Error, "CloseRoomDoor() can not find the room, node id:4242"));
}

TEST_F(MapLayoutTest, LookupsByIdAndTheirDefaults) {
  ASSERT_TRUE(load(1));
  // Entry 3 is a room below the root, so it has the door that the switch checks need.
  Strong<MapNode> n = maker->m_listRoomTrans[3];
  EXPECT_EQ(maker->GetNodeByNodeId(n->m_NodeId), n);
  EXPECT_FALSE(maker->GetNodeByNodeId(4242));
  EXPECT_EQ(maker->GetDataRoomIdByNodeId(n->m_NodeId), n->m_mapRoom->m_MapRoomId);
  EXPECT_EQ(maker->GetDataRoomTableIdByNodeId(n->m_NodeId), n->m_RoomTableId);
  log.clear();
  EXPECT_EQ(maker->GetDataRoomIdByNodeId(4242), 0);
  EXPECT_EQ(maker->GetDataRoomTableIdByNodeId(4242), 0);
  // Both lookups log a line and fall back to 0, which makes two lines.
  EXPECT_EQ(log.count("can not find the node , id:4242"), 2);
  // Two rooms with one room id: the first under "map1" answers.
  SceneObject* map = SceneObject::find("map1");
  // Child 5 is marked before child 2, so the answer shows that the order under the map root
  // decides and not the order of marking.
  map->child(5)->getComponent<Room>()->m_dataRoom->m_DataRoomId = 4711;
  map->child(2)->getComponent<Room>()->m_dataRoom->m_DataRoomId = 4711;
  EXPECT_EQ(MapMaker::GetNodeIdByDataRoomId(4711), map->child(2)->getComponent<Room>()->m_NodeId);
  // A missing room id gives -1 here, unlike the 0 of the two lookups above.
  EXPECT_EQ(MapMaker::GetNodeIdByDataRoomId(999), -1);
  // Door switches: only the door's own node id switches it.
  DoorManager* dm = n->m_DoorManager.get();
  ASSERT_TRUE(dm);
  // An id one too high must leave the door shut; the matching id then opens it.
  maker->ChangeDoorState(true, dm, n->m_NodeId + 1);
  EXPECT_FALSE(dm->m_IsOpen);
  maker->ChangeDoorState(true, dm, n->m_NodeId);
  EXPECT_TRUE(dm->m_IsOpen);
  maker->ChangeDoorState(true, nullptr, 1);
  EXPECT_TRUE(log.contains("ChangeDoorState() error: DoorManager is null!"));
  // Lua's time: its first result as text, "" without one.
  lua("Fake.systemTime = 12.5");
  EXPECT_EQ(maker->GetLuaTime(), "12.5");
  lua("Fake.systemTime = nil");
  EXPECT_EQ(maker->GetLuaTime(), "");
  maker->ChangeLevel();
  EXPECT_EQ(callCount("EntitySpawn.OnChangeLevel"), 1);
}
