// The map load from Lua's room list to a built floor over the sample content: the style, the
// door templates, the copies, the build (doors, plugs, minimap records, links, yaw, the message),
// and the load's guards (unequal lists, bad assets, superseded loads, restarts, a second build).
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "engine/core/Device.h"
#include "engine/core/Runtime.h"
#include "engine/nav/NavWorld.h"
#include "src/dungeon/AStarNavMesh.h"
#include "src/dungeon/DoorManager.h"
#include "src/dungeon/Room.h"
#include "DungeonFixture.h"

using namespace tessar;
using engine::SceneObject;
using engine::Strong;
using engine::Vec3;

namespace {
// Takes the "InitRoomBounds" message the build sends to the battle controller.
class RoomBoundsProbe : public engine::Component {
  ENGINE_CLASS(RoomBoundsProbe, engine::Component)

 public:
  // Registering take() under the message's name is what lets the build's "InitRoomBounds" message
  // reach it.
  static void describe(engine::ClassBuilder<RoomBoundsProbe>& b) { b.method("InitRoomBounds", &RoomBoundsProbe::take); }
  void take(const engine::Value& v) { root = v.asObjectOf<MapNode>(); }
  MapNode* root = nullptr;
};

// A RoomJoinPoint is matched to its scene object under "Join" by local position, within 1e-4. Null
// when no socket stands there.
SceneObject* socketAt(SceneObject* room, const Vec3& local) {
  for (SceneObject* t : room->findChild("Join")->children())
    if (glm::length(t->localPosition() - local) < 1e-4f) return t;
  return nullptr;
}

// A door or plug is the socket's first child; a null or empty socket gives null.
SceneObject* doorUnder(SceneObject* socket) { return socket && socket->childCount() > 0 ? socket->child(0) : nullptr; }

// Counts the node itself, so a leaf gives 1 and callers take 1 off to get the number of
// descendants.
int subtreeSize(const MapNode* n) {
  int s = 1;
  for (auto& c : n->m_children) s += subtreeSize(c.get());
  return s;
}

class MapLoadTest : public dungeon_testing::DungeonTest {};
}  // namespace

TEST_F(MapLoadTest, TheSmallMapLoadsWholeFromTheSampleContent) {
  // The controller must stand before the load, because the message goes out during the build.
  SceneObject* bc = SceneObject::create("BattleController");
  bc->setTag("BattleController");
  auto* probe = bc->addComponent<RoomBoundsProbe>();
  ASSERT_TRUE(load(1));
  EXPECT_EQ(built, 1);
  EXPECT_EQ(maker->m_MapStyleName, "ForgottenRuins");
  AssetLoader* l = makerObj->getComponent<AssetLoader>();
  // The full path includes the style folder, so this also checks that the style name found above
  // was used for the door templates.
  for (const char* door : {"NormalDoor", "BoxDoor", "BoosDoor", "FeteDoor_1", "FeteDoor_2", "ChallengeDoor", "HideDoor", "ReadyDoor",
                           "BreakDoor"})
    EXPECT_TRUE(l->HasAsset(std::string("Arts/Level/Room/ForgottenRuins/") + door)) << door;
  ASSERT_EQ(maker->m_listRoomTrans.size(), 10u);
  EXPECT_EQ(maker->m_nodeCount, 10);
  EXPECT_TRUE(maker->IsGenerateSuccess());
  SceneObject* map = SceneObject::find("map1");
  ASSERT_TRUE(map);
  EXPECT_EQ(map->childCount(), 10) << "every room sits directly under the map root";
  EXPECT_EQ(probe->root, maker->m_nodeRoot.get());

  // Lua hears of the rooms once, with the list and its length; the start room's monsters come.
  ASSERT_EQ(callCount("Battle.setRoomsTransform"), 1);
  auto args = callArgs("Battle.setRoomsTransform");
  // Argument 0 is the room list and argument 1 its length.
  EXPECT_EQ(args.at(1).asInt(), 10);
  // The snippet returns two values, and [1] picks the second: the node id of the first room in
  // Lua's list.
  EXPECT_EQ(lua("local l = Fake.calls['Battle.setRoomsTransform'][1][1] return #l, l[1].m_NodeId")[1].asInt(), 1001);
  ASSERT_EQ(callCount("Battle.CreateMonster"), 1);
  EXPECT_EQ(callArgs("Battle.CreateMonster").at(0).asObjectOf<Room>()->m_NodeId, 1001);

  // Ids, copies and spawn records.
  std::set<int> ids;
  for (auto& n : maker->m_listRoomTrans) {
    // The set is sorted, so its ends give the range of ids: ten rooms counted from 1001 reach
    // 1010.
    ids.insert(n->m_NodeId);
    Room* room = n->m_instantiate->getComponent<Room>();
    ASSERT_TRUE(room);
    EXPECT_EQ(room->m_NodeId, n->m_NodeId);
    EXPECT_EQ(room->m_RoomTableId, n->m_RoomTableId);
    ASSERT_TRUE(room->m_dataRoom);
    EXPECT_EQ(room->m_DataRoomId, n->m_mapRoom->m_MapRoomId);
    // Room 101 must carry table id 20101. This shows that a room keeps the table id of its own
    // list entry although growth places the rooms in another order.
    EXPECT_EQ(n->m_RoomTableId, 20000 + n->m_mapRoom->m_MapRoomId) << "the table id of the entry";
  }
  EXPECT_EQ(*ids.begin(), 1001);
  EXPECT_EQ(*ids.rbegin(), 1010);
  EXPECT_EQ(MapMaker::GetNodeIdByDataRoomId(101), 1001);
}

// Walks the built tree and compares each scene object with its node: pose, sockets, door, minimap
// records and navigation link.
TEST_F(MapLoadTest, DoorsPlugsMinimapRecordsLinksAndYawFollowTheTree) {
  ASSERT_TRUE(load(1));
  SceneObject* map = SceneObject::find("map1");
  EXPECT_FLOAT_EQ(map->localEulerAngles().y, maker->m_SceneRotationAngle);
  // The yaw is a whole number of degrees, so the floor leaves it unchanged.
  EXPECT_EQ(maker->m_SceneRotationAngle, std::floor(maker->m_SceneRotationAngle));
  // The weight of each room kind, keyed by the RoomType number; it decides below which side of an
  // edge names the door.
  std::map<int, int> weight = {{1, 2}, {2, 4}, {3, 4}, {4, 4}, {5, 3}, {6, 4}, {7, 1}};
  int plugs = 0, sockets = 0;
  for (auto& n : maker->m_listRoomTrans) {
    SceneObject* ro = n->m_instantiate.get();
    // The room stands at its node pose turned with the map.
    EXPECT_LT(glm::length(ro->position() - maker->m_MapQuaternion * n->m_position), 1e-3f);
    SceneObject* join = ro->findChild("Join");
    sockets += join->childCount();
    for (SceneObject* t : join->children())
      if (SceneObject* d = doorUnder(t); d && d->getComponent<DoorManager>()->m_DoorType == DoorType::BreakDoor) {
        ++plugs;
        EXPECT_EQ(t->childCount(), 1) << "one plug per free socket";
        // A plug sits 0.2 along the socket's z, while a real door sits 0.1 up, as checked further
        // down.
        EXPECT_LT(glm::length(d->localPosition() - Vec3(0, 0, 0.2f)), 1e-5f);
      }
    // A node with two leaf children has a subtree of 3 and so 2 records; a leaf has none.
    EXPECT_EQ(int(n->m_minimapData.size()), subtreeSize(n.get()) - 1) << "a node's records cover its whole subtree";
    EXPECT_EQ(n->m_childrenCount, int(n->m_children.size()));
    // The root was entered through no edge, so it has neither a door nor a link and the checks on
    // edges are skipped.
    if (!n->m_parentJoin) {
      EXPECT_FALSE(n->m_DoorManager) << "the root room has no door";
      EXPECT_FALSE(ro->getComponent<AStarNavMeshLink>());
      continue;
    }
    MapNode* parent = n->m_parentJoin->m_parent.get();
    DoorManager* dm = n->m_DoorManager.get();
    ASSERT_TRUE(dm);
    // The door belongs to the child: it carries the child's node id and room id, and the parent
    // only as m_ParentRoomId.
    EXPECT_EQ(dm->m_NodeId, n->m_NodeId);
    EXPECT_EQ(dm->m_ParentRoomId, parent->m_mapRoom->m_MapRoomId);
    EXPECT_EQ(dm->m_RoomId, n->m_mapRoom->m_MapRoomId);
    EXPECT_LT(glm::length(dm->sceneObject()->localPosition() - Vec3(0, 0.1f, 0)), 1e-5f);
    // Although it belongs to the child, the door object hangs under the parent's socket.
    EXPECT_LT(glm::length(dm->sceneObject()->parent()->localPosition() - n->m_parentJoin->m_parentJoinPoint->m_position), 1e-5f);
    // The heavier room gives the door its kind, a tie the child; a FeteRoom's "3" gives FeteDoor_1.
    int p = int(parent->m_mapRoom->m_RoomType), c = int(n->m_mapRoom->m_RoomType);
    // Parent 2 (weight 4) over child 5 (weight 3) gives 2, while parent 2 over child 3, both of
    // weight 4, gives the child's 3.
    int kind = weight[p] <= weight[c] ? c : p;
    // Room and door kinds are compared as plain numbers, so the two enums must stay in step.
    EXPECT_EQ(int(dm->m_DoorType), kind) << p << " -> " << c;
    if (kind == int(RoomType::FeteRoom)) {
      EXPECT_EQ(dm->sceneObject()->name(), "FeteDoor_1(Clone)");
    }
    auto* link = ro->getComponent<AStarNavMeshLink>();
    ASSERT_TRUE(link);
    EXPECT_TRUE(link->endGraph);
    // The link sits on the child room but leads from the parent's graph to the child's.
    EXPECT_EQ(link->startGraph, parent->m_instantiate->getComponentInChildren<AStarNavMeshAdd>(true)->m_graph);
    EXPECT_EQ(link->endGraph, ro->getComponentInChildren<AStarNavMeshAdd>(true)->m_graph);
    // The link point is the child's own socket in world space, found through m_curjoinPoint.
    SceneObject* own = socketAt(ro, n->m_parentJoin->m_curjoinPoint->m_position);
    ASSERT_TRUE(own);
    EXPECT_LT(glm::length(link->linkPoint - own->position()), 1e-4f);
  }
  // Ten rooms in a tree have 9 edges, and each edge uses one socket on both sides, which takes 18
  // from the total.
  EXPECT_EQ(plugs, sockets - 2 * 9) << "every socket not used by an edge is plugged";
  EXPECT_EQ(callArgs("Table.GetRoomInfoById").at(1).asInt(),
            [&] {
              for (auto& n : maker->m_listRoomTrans)
                if (n->m_mapRoom->m_RoomType == RoomType::FeteRoom) return n->m_RoomTableId;
              return -1;
            }())
      << "the FeteRoom's own table id is asked for";
}

// Only the first number of room_condition counts: 3 gives FeteDoor_1, 4 gives FeteDoor_2, and
// '7,3' a NormalDoor in spite of its 3. An unlisted number is accepted quietly, while a missing
// field is warned about.
TEST_F(MapLoadTest, FeteDoorsFollowTheRoomCondition) {
  struct Case {
    const char* answer;
    const char* door;
    bool warns;
  } cases[] = {{"{ { room_condition = '3,2' } }", "FeteDoor_1(Clone)", false},
               {"{ { room_condition = '4' } }", "FeteDoor_2(Clone)", false},
               {"{ { room_condition = '7,3' } }", "NormalDoor(Clone)", false},
               {"{ { other = 1 } }", "NormalDoor(Clone)", true}};
  for (const Case& c : cases) {
    // Set before the load, since the condition is asked for while the doors are built.
    setReturn("Table.GetRoomInfoById", c.answer);
    log.clear();
    ASSERT_TRUE(load(1)) << c.answer;
    step();  // the earlier map root goes at the end of the frame
    for (auto& n : maker->m_listRoomTrans)
      if (n->m_mapRoom->m_RoomType == RoomType::FeteRoom) {
        EXPECT_EQ(n->m_DoorManager->sceneObject()->name(), c.door) << c.answer;
      }
    EXPECT_EQ(log.contains("has no \"room_condition\""), c.warns) << c.answer;
  }
  // With no answer to be had from Lua at all, the load still completes and just logs it.
  setMissing("Table.GetRoomInfoById");
  log.clear();
  ASSERT_TRUE(load(1));
  EXPECT_TRUE(log.contains("has no table"));
}

// The room kinds are changed in the grown tree and the build is run again on it, so the test needs
// no sample map with such pairs.
TEST_F(MapLoadTest, AWeightlessRoomKindTakesTheOtherKindOrANormalDoor) {
  ASSERT_TRUE(load(1));
  // A Pvproom child under a NormalRoom takes the NormalRoom's door; two weightless rooms a NormalDoor.
  struct Case {
    RoomType parent, child;
    const char* door;
  } cases[] = {{RoomType::NormalRoom, RoomType::Pvproom, "NormalDoor(Clone)"},
               {RoomType::Pvproom, RoomType::BoxRoom, "BoxDoor(Clone)"},
               {RoomType::None, RoomType::Count, "NormalDoor(Clone)"}};
  for (const Case& c : cases) {
    Strong<MapNode> child;
    // Ends on the last room that has a parent, so there is an edge whose door can be checked.
    for (auto& n : maker->m_listRoomTrans)
      if (n->m_parentJoin) child = n;
    child->m_parentJoin->m_parent->m_mapRoom->m_RoomType = c.parent;
    child->m_mapRoom->m_RoomType = c.child;
    log.clear();
    // Builds again from the present tree without growing it, so the kinds set above survive and
    // m_DoorManager then points to the new door.
    maker->OnLoadCallBack();
    EXPECT_EQ(child->m_DoorManager->sceneObject()->name(), c.door);
    EXPECT_TRUE(log.contains(engine::LogKind::Warning, "has no weight")) << c.door;
  }
}

TEST_F(MapLoadTest, ASecondBuildReplacesTheFirstRootAndItsGraphs) {
  ASSERT_TRUE(load(1));
  // The same rooms bring the same number of graphs, so an unchanged count after the second build
  // means the first build's graphs were taken out.
  size_t graphs = engine::NavWorld::active()->graphs().size();
  SceneObject* first = SceneObject::find("map1");
  maker->TestByStep();
  // Each build numbers its root, so "map2" appearing marks the second build as done.
  ASSERT_TRUE(stepUntil([&] { return SceneObject::find("map2") != nullptr; }));
  EXPECT_FALSE(SceneObject::find("map1")) << "the earlier root went at once";
  EXPECT_NE(SceneObject::find("map2"), first);
  EXPECT_EQ(SceneObject::find("map2")->childCount(), 10);
  EXPECT_EQ(engine::NavWorld::active()->graphs().size(), graphs) << "the earlier graphs were removed";
  EXPECT_EQ(built, 1) << "a build by step calls no load callback";
}

TEST_F(MapLoadTest, TheBuildChecksEveryTemplateFirst) {
  ASSERT_TRUE(load(1));
  step();
  // The last room gets the bad model, so a build that checked templates while placing them would
  // already have put down the other nine.
  maker->m_listRoomTrans.back()->m_mapRoom->m_model = "ForgottenRuins/NoSuchRoom";
  // The load has called Battle.setRoomsTransform once; the 0 expected below is for the failed
  // build alone.
  clearCalls();
  SceneObject* before = SceneObject::find("map1");
  maker->OnLoadCallBack();
  EXPECT_TRUE(log.contains(engine::LogKind::Error, "\"Arts/Level/Room/ForgottenRuins/NoSuchRoom\", which is not loaded"));
  EXPECT_EQ(SceneObject::find("map1"), before) << "nothing built, nothing torn down";
  EXPECT_EQ(callCount("Battle.setRoomsTransform"), 0);
}

// Each case spoils one list entry after a good fill. Lua counts from 1 and the messages from 0, so
// index 2 in Lua is "entry 1". The last case has a spawn asset that loads, but the layout it names
// is missing, hence the other folder in its message.
TEST_F(MapLoadTest, BadRoomListsStopTheLoadWithTheReason) {
  struct Case {
    std::string lua;
    std::string message;
  } cases[] = {
      {"maker.m_RoomTableIdList = { 1 }", "the room lists differ in length"},
      {"maker.m_GeneraterPointDirctory[2] = 'ForgottenRuins/NormalRoom/Nope'",
       "entry 1 \"Config/Design/Level/Room/ForgottenRuins/NormalRoom/Nope\" is missing"},
      {"maker.m_GeneraterPointDirctory[3] = 'Test/NotASpawn'", "entry 2 \"Config/Design/Level/Room/Test/NotASpawn\" is not a room spawn asset"},
      {"maker.m_GeneraterPointDirctory[4] = 'Test/NoLayout'", "entry 3 \"Config/Level/MapRoom/Test/Nowhere\" is missing"},
  };
  for (const Case& c : cases) {
    fill(maker, 1);
    lua(c.lua);
    log.clear();
    maker->LoadMap([this] { ++built; });
    // No callback comes that could be waited for, so a fixed number of frames has to pass.
    settleLoad(30);
    EXPECT_TRUE(log.contains(engine::LogKind::Error, c.message)) << c.lua;
    EXPECT_EQ(built, 0) << c.lua;
  }
}

TEST_F(MapLoadTest, LayoutCopiesOwnTheirSockets) {
  fill(maker, 2);  // several entries share one layout
  ASSERT_TRUE(load(2, 2000));
  // Inserting a pointer that is already in the set fails, which exposes a socket used twice. The
  // open flag lives on the socket, so a shared one would open in several rooms together.
  std::set<const RoomJoinPoint*> seen;
  for (auto& r : maker->m_listMapRoomTest)
    for (auto& p : r->m_joinPoints) EXPECT_TRUE(seen.insert(p.get()).second) << "a socket shared between copies";
}

TEST_F(MapLoadTest, AnOlderLoadsCallbacksAreDropped) {
  fill(maker, 1);
  int first = 0, second = 0;
  maker->LoadMap([&] { ++first; });
  maker->LoadMap([&] { ++second; });  // before the first load's batch completed
  ASSERT_TRUE(stepUntil([&] { return second > 0; }));
  // The dropped callback gets 20 more frames in which it could still turn up.
  settleLoad(20);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  // Ten rooms and not twenty: the older load added nothing to the floor.
  EXPECT_EQ(SceneObject::find("map1")->childCount(), 10);
}

TEST_F(MapLoadTest, AHeldBatchCompletesAtOnceAndTheTimerWaits) {
  ASSERT_TRUE(load(1));
  int again = 0;
  // The number goes up by one with each LoadMap, so it shows whether a new load has begun.
  int number = maker->loadNumber();
  maker->LoadMap([&] { ++again; });
  // Spawn assets, layouts and growth ran inside the call; the door batch too, then the 0.05 s wait.
  EXPECT_EQ(maker->loadNumber(), number + 1);
  EXPECT_EQ(maker->m_nodeCount, 10);
  // Even with all assets already held, the callback doesn't run inside LoadMap, so a caller can
  // finish its own setup first.
  EXPECT_EQ(again, 0);
  ASSERT_TRUE(stepUntil([&] { return again > 0; }));
}

// A failed growth asks for a restart, which loads again on a later frame, until 50 restarts send
// the player to the lobby.
TEST_F(MapLoadTest, ARestartRunsOnTheNextFrameAndStopsAfterFifty) {
  fill(maker, 1);
  // Every socket of the only growing room is blocked: each load restarts.
  lua("maker.m_GeneraterPointDirctory = { 'ForgottenRuins/ReadyRoom/Room01_1', 'ForgottenRuins/BoxRoom/Room01_1', "
      "'ForgottenRuins/HideRoom/Room01_1' } maker.m_GeneraterRoomStyleIdList = { 1, 2, 3 } maker.m_RoomTableIdList = { 1, 2, 3 }");
  maker->LoadMap([this] { ++built; });
  settleLoad(10);
  int loads = maker->loadNumber();
  EXPECT_GT(callCount("Battle.resetMapData"), 0);
  EXPECT_TRUE(log.contains(engine::LogKind::Warning, "growth restarts: the sockets ran out; 2 of 3 rooms placed, 0 sockets left"));
  // One restart per frame, never nested in the growth that asked for it.
  maker->m_restartPending = false;
  int before = maker->loadNumber();
  maker->resetMap("a test");
  // resetMap only notes the request; the number rises after the next frame, by exactly one.
  EXPECT_EQ(maker->loadNumber(), before);
  step();
  EXPECT_EQ(maker->loadNumber(), before + 1);
  ASSERT_TRUE(stepUntil([&] { return callCount("Battle.EnterLobby") > 0; }, 200));
  EXPECT_TRUE(log.contains(engine::LogKind::Error, "did not grow in 50 restarts"));
  EXPECT_EQ(maker->m_restartsSinceLuaLoad, 50);
  // Five more frames show that the restarts have stopped and the lobby is not entered twice.
  settleLoad(5);
  EXPECT_EQ(callCount("Battle.EnterLobby"), 1);
  EXPECT_EQ(built, 0);
  EXPECT_GT(maker->loadNumber(), loads);
}

TEST_F(MapLoadTest, OneSeedOneLayout) {
  auto layout = [&] {
    // Seeding inside the lambda gives both runs the same starting state; seeding once outside
    // would let the second run continue the sequence.
    engine::Random::seed(77);
    EXPECT_TRUE(load(2, 2000));
    std::vector<std::pair<int, Vec3>> out;
    for (auto& n : maker->m_listRoomTrans) out.emplace_back(n->m_NodeId, n->m_position);
    // The yaw is added as an extra entry under id -1, so the loop below compares it like a
    // position.
    out.emplace_back(-1, Vec3(maker->m_SceneRotationAngle));
    return out;
  };
  auto a = layout();
  auto b = layout();
  // Thirty rooms and the yaw entry make 31.
  ASSERT_EQ(a.size(), 31u);
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].first, b[i].first);
    // Compared without a tolerance, since the same draws must lead to the very same floats.
    EXPECT_EQ(a[i].second, b[i].second);
  }
}
