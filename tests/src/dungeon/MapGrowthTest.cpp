// Dungeon growth: socket joins and their poses, the overlap rule, the room choice by socket
// count, ChallengeRoom children, the running socket count, restarts, and the tree invariants over
// many layouts drawn one after another from the shared random source.
#include <gtest/gtest.h>

#include <set>

#include "src/dungeon/MapMaker.h"
#include "support/battle/BattleFixture.h"

using namespace tessar;
using engine::Strong;
using engine::Vec3;

namespace {
// Builds rooms from a few sockets and a box, lets the map maker join them into a tree, and checks
// poses, choices and counts. The early tests call single steps, such as GetFirstNode for the root
// followed by getChildMapNode for one join; later ones call Make, which grows the tree until it is
// done or asks for a restart. Candidates sit in m_listMapRoom, which shrinks as rooms are placed,
// so each test builds its own maker and fresh rooms.
struct Socket {
  Vec3 pos;
  float yaw;
};

// Positions and yaws are in the room's own space, yaw in degrees about y. The points get no ids
// here; growth numbers them.
Strong<MapRoom> room(RoomType type, std::vector<Socket> sockets, MapBox box, int id = 0) {
  auto r = engine::makeShared<MapRoom>();
  r->m_RoomType = type;
  r->m_bounds = box;
  r->m_MapRoomId = id;
  for (const Socket& s : sockets) {
    auto p = engine::makeShared<RoomJoinPoint>();
    p->m_position = s.pos;
    p->m_rotation = engine::eulerToQuat(Vec3(0, s.yaw, 0));
    r->m_joinPoints.push_back(p);
  }
  return r;
}

// A 10 x 10 room on a grid with some of its four outward sockets (+x, -x, +z, -z).
Strong<MapRoom> gridRoom(RoomType type, int socketMask, int id = 0) {
  // A yaw of 90 faces +x, so each socket sits on a face and looks outward. Bit i of the mask picks
  // entry i: 0b0101 gives the sockets at +x and +z.
  const Socket all[] = {{Vec3(5, 0, 0), 90}, {Vec3(-5, 0, 0), 270}, {Vec3(0, 0, 5), 0}, {Vec3(0, 0, -5), 180}};
  std::vector<Socket> s;
  for (int i = 0; i < 4; ++i)
    if (socketMask & (1 << i)) s.push_back(all[i]);
  // Joined rooms have centres 10 apart, and a width of 9.8 leaves a gap of 0.2 between their
  // boxes. At a full 10 the faces would touch, which counts as an overlap.
  return room(type, s, MapBox{Vec3(0), Vec3(9.8f, 4, 9.8f)}, id);
}

float yawOf(const engine::Quat& q) { return engine::quatToEuler(q).y; }

class MapGrowthTest : public battle_testing::BattleTest {
 protected:
  // m_roomCount keeps the starting number of rooms while the list shrinks. The empty load callback
  // is what permits a restart; without it resetMap does nothing, which one test relies on.
  MapMaker* maker(std::vector<Strong<MapRoom>> rooms, bool withLoad = true) {
    auto* mm = engine::SceneObject::create("map maker")->addComponent<MapMaker>();
    mm->m_listMapRoom = std::move(rooms);
    mm->m_roomCount = int32_t(mm->m_listMapRoom.size());
    if (withLoad) mm->m_delegateLoadMap = [] {};
    return mm;
  }
};

// The child's yaw is the parent socket's yaw plus 180 minus the child socket's own. In the first
// case 90 + 180 - 270 = 0 and the centre lies at 10 + 8 = 18. In the second 90 + 180 - 180 = 90,
// which turns (0, 0, -6) into (-6, 0, 0), so the centre lies at 10 + 6 = 16.
TEST_F(MapGrowthTest, TheWorkedJoinsPlaceTheChildSocketOnTheParentSocket) {
  struct Case {
    Socket child;
    Vec3 pos;
    float yaw;
  } cases[] = {{{Vec3(-8, 0, 0), 270}, Vec3(18, 0, 0), 0}, {{Vec3(0, 0, -6), 180}, Vec3(16, 0, 0), 90}};
  for (const Case& c : cases) {
    MapMaker* mm = maker({room(RoomType::ReadyRoom, {{Vec3(10, 0, 0), 90}}, {Vec3(0), Vec3(2)}),
                          room(RoomType::NormalRoom, {c.child}, {Vec3(0), Vec3(1)})});
    // The ready room stays in the list after this call, so the child is still entry 1 and one
    // entry remains once it is placed.
    auto root = mm->GetFirstNode();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->m_NodeId, 1001);
    auto child = mm->getChildMapNode(0, root.get(), root->m_mapRoom->m_joinPoints[0], mm->m_listMapRoom[1]);
    ASSERT_TRUE(child);
    EXPECT_NEAR(glm::length(child->m_position - c.pos), 0, 1e-4) << c.pos.x;
    EXPECT_NEAR(yawOf(child->m_rotation), c.yaw, 1e-3);
    // Carries the child's socket into map space, where it must land on the parent's socket at (10,
    // 0, 0).
    Vec3 socketInMap = child->m_position + child->m_rotation * c.child.pos;
    EXPECT_NEAR(glm::length(socketInMap - Vec3(10, 0, 0)), 0, 1e-4);
    EXPECT_EQ(child->m_NodeId, 1002);
    EXPECT_EQ(child->GetParentId(), 1001);
    EXPECT_EQ(mm->m_listMapRoom.size(), 1u) << "the placed room left the candidates";
  }
}

TEST_F(MapGrowthTest, TouchingBoxesOverlapAndTheSecondTryIsTakenOnlyThen) {
  // Parent box [-1, 1] with a socket on its +x face.
  auto parent = [] { return room(RoomType::ReadyRoom, {{Vec3(1, 0, 0), 90}}, {Vec3(0), Vec3(2)}); };
  // The second try turns the child by half a turn about the shared socket. In the third case the
  // first try gives yaw 180 and puts the centre at 0, on the parent; the second gives yaw 0 and
  // centre 2, with a box from 1.05 to 2.95, clear of the parent's face at 1.
  struct Case {
    Socket child;
    float size;
    bool placed;
    Vec3 pos;
    float yaw;
  } cases[] = {
      {{Vec3(-1, 0, 0), 270}, 2, false, {}, 0},             // faces touch at x = 1; the second try sits on the parent
      {{Vec3(-1, 0, 0), 270}, 1.9f, true, Vec3(2, 0, 0), 0}, // the first try, facing sockets
      {{Vec3(-1, 0, 0), 90}, 1.9f, true, Vec3(2, 0, 0), 0},  // the first try overlaps, the second does not
  };
  for (const Case& c : cases) {
    MapMaker* mm = maker({parent(), room(RoomType::NormalRoom, {c.child}, {Vec3(0), Vec3(c.size)})});
    auto root = mm->GetFirstNode();
    mm->m_nodeRoot = root;
    auto child = mm->getChildMapNode(0, root.get(), root->m_mapRoom->m_joinPoints[0], mm->m_listMapRoom[1]);
    EXPECT_EQ(bool(child), c.placed) << c.size << " " << c.child.yaw;
    if (child) {
      EXPECT_NEAR(glm::length(child->m_position - c.pos), 0, 1e-4);
      EXPECT_NEAR(yawOf(child->m_rotation), c.yaw, 1e-3);
    } else {
      EXPECT_EQ(mm->m_listMapRoom.size(), 2u) << "a rejected room stays a candidate";
      // Still the id the next placed room will get, so a rejected room leaves no hole in the
      // numbering.
      EXPECT_EQ(mm->m_NodeIdAdd, 1002) << "no id spent";
    }
  }
}

TEST_F(MapGrowthTest, TheProposedRoomHasTheMostSocketsUntilThoseAreChecked) {
  MapMaker* mm = maker({gridRoom(RoomType::NormalRoom, 0b0011, 1), gridRoom(RoomType::NormalRoom, 0b1111, 2),
                        gridRoom(RoomType::NormalRoom, 0b0111, 3), gridRoom(RoomType::NormalRoom, 0b1111, 4)});
  std::set<int> seen;
  // Ties are broken at random, so repeated draws are needed to see both four-socket rooms; rooms 1
  // and 3 must never appear.
  for (int i = 0; i < 40; ++i) seen.insert(mm->getListMapRoom()->m_MapRoomId);
  EXPECT_EQ(seen, (std::set<int>{2, 4}));
  mm->m_listMapRoom[1]->isChecked = true;
  for (int i = 0; i < 10; ++i) EXPECT_EQ(mm->getListMapRoom()->m_MapRoomId, 4);
  // Every four-socket room checked: four is still the most, so the first candidate is taken.
  mm->m_listMapRoom[3]->isChecked = true;
  // The choice does not move on to room 3 with its three sockets; it falls back to list order.
  EXPECT_EQ(mm->getListMapRoom()->m_MapRoomId, 1);
}

TEST_F(MapGrowthTest, TheSocketCountRunsOnAndAOneRoomListEndsAtOnce) {
  MapMaker* one = maker({gridRoom(RoomType::ReadyRoom, 0b0001)});
  ASSERT_TRUE(one->Make());
  EXPECT_TRUE(one->m_growthDone);
  EXPECT_EQ(one->m_nodeCount, 1);

  // Root with one socket, then the three-socket room (rooms remain: 1 + 3 - 2 = 2), then the
  // two-socket room (none remains: 2 + 2 - 1 = 3).
  MapMaker* mm = maker({gridRoom(RoomType::ReadyRoom, 0b0001), gridRoom(RoomType::NormalRoom, 0b0111),
                        gridRoom(RoomType::BoxRoom, 0b0011)});
  auto root = mm->Make();
  ASSERT_TRUE(root);
  EXPECT_TRUE(mm->m_growthDone);
  EXPECT_EQ(mm->m_nodeCount, 3);
  EXPECT_EQ(mm->m_AvailablePoint, 3);
  // The three-socket room is proposed before the two-socket one, so it takes the root's only
  // socket, and the order of the sum above is fixed.
  ASSERT_EQ(root->m_children.size(), 1u);
  EXPECT_EQ(root->m_children[0]->m_mapRoom->m_joinPoints.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(root->m_children[0]->m_mapRoom->m_joinPoints[size_t(i)]->m_id, i);
}

TEST_F(MapGrowthTest, AChallengeRoomTakesOnlyNormalRoomsAsChildren) {
  // Growth draws at random, hence the repeats. Make returns the root even when it asks for a
  // restart, so the tree may be partial; the rule has to hold for whatever was placed.
  for (int run = 0; run < 20; ++run) {
    MapMaker* mm = maker({gridRoom(RoomType::ReadyRoom, 0b0001), gridRoom(RoomType::ChallengeRoom, 0b1111),
                          gridRoom(RoomType::BoxRoom, 0b0011), gridRoom(RoomType::BoosRoom, 0b0011),
                          gridRoom(RoomType::NormalRoom, 0b0011)});
    auto root = mm->Make();
    ASSERT_TRUE(root);
    ASSERT_EQ(root->m_children.size(), 1u);
    const auto& challenge = root->m_children[0];
    // With four sockets the challenge room is the first choice, so it is the root's child in each
    // run.
    ASSERT_EQ(challenge->m_mapRoom->m_RoomType, RoomType::ChallengeRoom);
    for (const auto& c : challenge->m_children) EXPECT_EQ(c->m_mapRoom->m_RoomType, RoomType::NormalRoom);
  }
}

TEST_F(MapGrowthTest, RestartsCountTwoToTenThenOneAndNeedALoad) {
  // Without a load callback the request is dropped whole: no Lua call, no pending restart, and the
  // failure count stays at its starting value of 1.
  MapMaker* idle = maker({}, false);
  idle->resetMap("test");
  EXPECT_EQ(callCount("Battle.resetMapData"), 0);
  EXPECT_FALSE(idle->m_restartPending);
  EXPECT_EQ(idle->m_failedNum, 1);

  MapMaker* mm = maker({});
  std::vector<int64_t> sent;
  for (int i = 0; i < 10; ++i) {
    mm->resetMap("sockets ran out");
    // The count is raised before it is sent, so the first restart reports 2; after 10 it starts
    // over at 1.
    sent.push_back(callArgs("Battle.resetMapData").at(0).asInt());
  }
  EXPECT_EQ(sent, (std::vector<int64_t>{2, 3, 4, 5, 6, 7, 8, 9, 10, 1}));
  EXPECT_TRUE(mm->m_restartPending);
  EXPECT_TRUE(log.contains(engine::LogKind::Log, "==========================================10"));
  EXPECT_TRUE(log.contains(engine::LogKind::Warning, "sockets ran out"));
}

TEST_F(MapGrowthTest, NoCandidatesOrNoReadyRoomStopsTheLoad) {
  MapMaker* empty = maker({});
  EXPECT_FALSE(empty->Make());
  EXPECT_TRUE(log.contains(engine::LogKind::Error, "MapMaker::Make() m_listMapRoom is empty"));
  MapMaker* noReady = maker({gridRoom(RoomType::NormalRoom, 0b0011)});
  EXPECT_FALSE(noReady->Make());
  EXPECT_TRUE(log.contains(engine::LogKind::Error, "Get Ready Room Is NULL"));
  // A load that cannot begin is neither finished nor retried, so both flags stay false.
  EXPECT_FALSE(noReady->m_growthDone);
  EXPECT_FALSE(noReady->m_restartPending);
}

// Many layouts in a row: each growth either places every room or asks for a restart, and a
// finished tree keeps its invariants with no two boxes overlapping.
TEST_F(MapGrowthTest, GrownTreesKeepTheirInvariantsOverManyLayouts) {
  // These masks hold 30 sockets, 31 with the root's one, while the 12 joins of a full tree use 24.
  const int masks[] = {0b0011, 0b0101, 0b1111, 0b0111, 0b1011, 0b1100, 0b0110, 0b1001, 0b1101, 0b0011, 0b1110, 0b0101};
  const RoomType kinds[] = {RoomType::NormalRoom, RoomType::BoxRoom, RoomType::FeteRoom, RoomType::HideRoom,
                            RoomType::BoosRoom, RoomType::ChallengeRoom};
  int grown = 0, restarts = 0;
  for (int run = 0; run < 60; ++run) {
    std::vector<Strong<MapRoom>> rooms{gridRoom(RoomType::ReadyRoom, 0b0001, 100)};
    // Six kinds over twelve rooms gives two of each, and the ids 101 to 112 follow the root's 100.
    for (int i = 0; i < 12; ++i) rooms.push_back(gridRoom(kinds[i % 6], masks[i], 101 + i));
    MapMaker* mm = maker(rooms);
    auto root = mm->Make();
    ASSERT_TRUE(root);
    EXPECT_NE(mm->m_growthDone, mm->m_restartPending) << "exactly one end";
    if (mm->m_restartPending) ++restarts;
    if (mm->m_growthDone) {
      ++grown;
      EXPECT_EQ(mm->m_nodeCount, 13);
      std::vector<const MapNode*> all;
      // A stack of nodes still to visit replaces recursion; each node taken off it is checked and
      // its children are pushed.
      std::vector<const MapNode*> open{root.get()};
      std::set<int> ids;
      // Collects both ends of each join across the whole tree, so a socket used twice fails on its
      // second insert.
      std::set<const RoomJoinPoint*> used;
      while (!open.empty()) {
        const MapNode* n = open.back();
        open.pop_back();
        all.push_back(n);
        EXPECT_TRUE(ids.insert(n->m_NodeId).second) << "unique ids";
        for (const auto& c : n->m_children) {
          ASSERT_TRUE(c->m_parentJoin);
          EXPECT_EQ(c->m_parentJoin->m_parent.get(), n);
          const auto& own = c->m_mapRoom->m_joinPoints;
          const auto& theirs = n->m_mapRoom->m_joinPoints;
          EXPECT_NE(std::find(own.begin(), own.end(), c->m_parentJoin->m_curjoinPoint), own.end());
          EXPECT_NE(std::find(theirs.begin(), theirs.end(), c->m_parentJoin->m_parentJoinPoint), theirs.end());
          EXPECT_TRUE(used.insert(c->m_parentJoin->m_curjoinPoint.get()).second);
          EXPECT_TRUE(used.insert(c->m_parentJoin->m_parentJoinPoint.get()).second) << "a socket serves one edge";
          open.push_back(c.get());
        }
      }
      EXPECT_EQ(all.size(), 13u);
      EXPECT_EQ(*ids.begin(), 1001);
      // Thirteen unique ids ending at 1013 leave no gap, so rejected tries during growth spent
      // none.
      EXPECT_EQ(*ids.rbegin(), 1013);
      // Compares each of the 78 pairs once, including rooms on distant branches that share no
      // join.
      for (size_t i = 0; i < all.size(); ++i)
        for (size_t j = i + 1; j < all.size(); ++j) EXPECT_FALSE(MapMaker::Intersects_p(all[i], all[j]));
    }
  }
  // How many runs restart depends on the draws, so the number is only recorded; at least one
  // finished tree is required, or the checks above would not have run.
  EXPECT_GT(grown, 0);
  RecordProperty("restarts", restarts);
}

}  // namespace
