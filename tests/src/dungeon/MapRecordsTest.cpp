// The dungeon map's records as scripts and the map maker see them: spawn accessors, the
// room/door enumerations and their tables, layout copies, parent ids and box overlap.
#include <gtest/gtest.h>

#include "src/dungeon/MapRecords.h"
#include "support/battle/BattleFixture.h"

using namespace tessar;
using engine::Vec3;

namespace {
// Builds rooms, spawns, nodes and boxes by hand and compares what their accessors return with
// values worked out in advance. Most tests run a Lua chunk that leaves its objects in globals,
// then read them back through short return statements, so later statements depend on earlier
// chunks in the same test. The enumeration, layout and box tests call the C++ types directly. Two
// rules recur: a copy shares no changeable state with its source, and a missing item gives nil, an
// empty list or a fixed number instead of an error.
class MapRecordsTest : public battle_testing::BattleTest {};

// A room whose spawn list starts with a Monster: Monster 1, Player 2, Enemy 3, Player 4, Monster 5.
constexpr const char* kMixedRoom = R"(
  room = DataRoom.New()
  room.m_DataRoomId = 7
  local signs = {DataSpawn.Type.Monster, DataSpawn.Type.Player, DataSpawn.Type.Enemy,
                 DataSpawn.Type.Player, DataSpawn.Type.Monster}
  for i, sign in ipairs(signs) do
    local s = DataSpawn.New()
    s.m_sign = sign
    s.m_PointId = i
    s.m_MonsterId = 100 + i
    s.m_position = Vector3.New(i, 0, -i)
    room.m_spawnPoint[#room.m_spawnPoint + 1] = s
  end
  local function ids(list)
    local t = {}
    for _, s in ipairs(list) do t[#t + 1] = s.m_PointId end
    return table.concat(t, ",")
  end
  _G.ids = ids
)";

// The room's signs run Monster, Player, Enemy, Player, Monster, with ids 1 to 5, so each
// accessor's choice shows in the id it returns. GetPlayerSpawn gives 1 although that record is a
// Monster, while GetPlayerSpawnEx skips on to 2. GetSpawns ignores its argument, so callers who
// need one kind must use GetSpawnsByType.
TEST_F(MapRecordsTest, SpawnAccessorsCopyInListOrderAndFilterOnlyByType) {
  lua(kMixedRoom);
  struct Case {
    const char* expr;
    const char* want;
  } cases[] = {
      {"room:GetPlayerSpawn().m_PointId", "1"},     // the first record, whatever its sign
      {"room:GetPlayerSpawnEx().m_PointId", "2"},   // the first Player
      {"ids(room:GetSpawns(DataSpawn.Type.Enemy))", "1,2,3,4,5"},  // the type does not filter
      {"ids(room:GetSpawnsByType(DataSpawn.Type.Monster))", "1,5"},
      {"ids(room:GetSpawnsByType(DataSpawn.Type.Player))", "2,4"},
      {"room:GetPvpSpawn().m_PointId", "3"},
      {"room:GetPvpSpawn().m_MonsterId", "103"},
      {"tostring(room:GetSpawns(0)[5].m_position == Vector3.New(5, 0, -5))", "true"},
  };
  // Every result goes through tostring, so numbers and booleans can share one table of expected
  // texts.
  for (const Case& c : cases) EXPECT_EQ(lua(std::string("return tostring(") + c.expr + ")")[0].toText(), c.want) << c.expr;

  // Copies: changing one changes neither the room's record nor another copy.
  lua("local c = room:GetPlayerSpawnEx(); c.m_PointId = 99; c.m_position = Vector3.New(9, 9, 9)");
  // Record 2 is the one GetPlayerSpawnEx copied. Had it returned the record itself, this would
  // read 99.
  EXPECT_EQ(lua("return room.m_spawnPoint[2].m_PointId")[0].asInt(), 2);
  lua("local c = DataSpawn.Copy(room.m_spawnPoint[3]); assert(c ~= room.m_spawnPoint[3]); copied = c");
  // Index 0 picks the first returned value, the sign of record 3, which is Enemy and so the number
  // 2. The id 103 comes from 100 + 3.
  EXPECT_EQ(lua("return copied.m_sign, copied.m_PointId, copied.m_MonsterId")[0].asInt(), 2);
  EXPECT_EQ(lua("return copied.m_MonsterId")[0].asInt(), 103);
}

TEST_F(MapRecordsTest, RoomsWithoutTheAskedKindGiveNone) {
  lua(R"(
    empty = DataRoom.New()
    monsters = DataRoom.New()
    local s = DataSpawn.New(); s.m_sign = DataSpawn.Type.Monster
    monsters.m_spawnPoint[1] = s
  )");
  // The comparison with nil runs inside Lua, so what is tested is what a script sees. A room with
  // records but no match must give the same nil as a room with no records.
  for (const char* expr : {"empty:GetPlayerSpawn()", "empty:GetPlayerSpawnEx()", "empty:GetPvpSpawn()",
                           "monsters:GetPlayerSpawnEx()", "monsters:GetPvpSpawn()"})
    EXPECT_TRUE(lua(std::string("return ") + expr + " == nil")[0].asBool()) << expr;
  // The length operator would raise an error on nil, so both accessors have to return a list even
  // when it is empty.
  EXPECT_EQ(lua("return #empty:GetSpawns(0), #monsters:GetSpawnsByType(DataSpawn.Type.Enemy)")[0].asInt(), 0);
  // The same room that gave nil for GetPlayerSpawnEx still gives its Monster here, sign 1, because
  // GetPlayerSpawn takes the first record.
  EXPECT_EQ(lua("return monsters:GetPlayerSpawn().m_sign")[0].asInt(), 1);
}

TEST_F(MapRecordsTest, EnumerationTextsAndTheDoorChoiceTables) {
  // The round trip fails if two values share a text or one has none. Value 8 becomes "BreakDoor"
  // and must come back as 8. A new enumerator needs its text added and the upper bound of its loop
  // raised.
  for (int i = 0; i <= 8; ++i) EXPECT_EQ(doorTypeFromText(doorTypeText(DoorType(i))), DoorType(i));
  for (int i = 0; i <= 9; ++i) EXPECT_EQ(roomTypeFromText(roomTypeText(RoomType(i))), RoomType(i));
  for (int i = 0; i <= 13; ++i) EXPECT_EQ(mapStyleFromText(mapStyleText(MapStyle(i))), MapStyle(i));
  EXPECT_EQ(doorTypeText(DoorType::BreakDoor), "BreakDoor");
  EXPECT_EQ(doorTypeText(DoorType::FeteDoor), "FeteDoor");
  EXPECT_EQ(mapStyleText(MapStyle::ForgottenRuins), "ForgottenRuins");
  EXPECT_EQ(mapStyleText(MapStyle::Poisonousfog), "Poisonousfog");
  EXPECT_EQ(roomTypeText(RoomType::BoosRoom), "BoosRoom");
  // One past the last door kind: an out-of-range value gives an empty text, and the opposite
  // direction gives nullopt for an unknown name.
  EXPECT_EQ(doorTypeText(DoorType(9)), "");
  EXPECT_EQ(doorTypeFromText("normaldoor"), std::nullopt);  // names are matched exactly
  EXPECT_EQ(mapStyleFromText(""), std::nullopt);

  // Expected weight and door for each room kind. Four kinds share weight 4 yet have different
  // doors, so the door cannot be derived from the weight. Empty optionals mark kinds that have
  // neither.
  struct Row {
    RoomType room;
    std::optional<int> weight;
    std::optional<DoorType> door;
  } rows[] = {{RoomType::BoosRoom, 4, DoorType::BoosDoor},       {RoomType::BoxRoom, 4, DoorType::BoxDoor},
              {RoomType::FeteRoom, 4, DoorType::FeteDoor},       {RoomType::HideRoom, 4, DoorType::HideDoor},
              {RoomType::ChallengeRoom, 3, DoorType::ChallengeDoor}, {RoomType::NormalRoom, 2, DoorType::NormalDoor},
              {RoomType::ReadyRoom, 1, DoorType::ReadyDoor},     {RoomType::None, {}, {}},
              {RoomType::Pvproom, {}, {}},                       {RoomType::Count, {}, {}}};
  for (const Row& r : rows) {
    // An empty optional is not equal to 0, so a kind without a weight must report none, not zero.
    EXPECT_EQ(roomTypeWeight(r.room), r.weight) << roomTypeText(r.room);
    EXPECT_EQ(roomTypeDoor(r.room), r.door) << roomTypeText(r.room);
  }

  // Lua sees the door kinds and the spawn signs as tables of numbers.
  EXPECT_EQ(lua("return DoorType.BreakDoor")[0].asInt(), 8);
  EXPECT_EQ(lua("return DoorType.NormalDoor")[0].asInt(), 1);
  EXPECT_EQ(lua("return DataSpawn.Type.Enemy")[0].asInt(), 2);
  EXPECT_EQ(lua("return DataSpawn.Type.Count")[0].asInt(), 3);
}

// The sockets are held by shared pointers, so a clone that copied only the pointers would let a
// door opened in one room appear open in every room made from the same layout.
TEST_F(MapRecordsTest, LayoutCopiesOwnTheirSockets) {
  auto asset = engine::makeShared<MapRoom>();
  asset->m_model = "Room_A";
  asset->m_RoomType = RoomType::BoxRoom;
  for (int i = 0; i < 2; ++i) {
    auto p = engine::makeShared<RoomJoinPoint>();
    p->m_position = Vec3(float(i), 0, 5);
    asset->m_joinPoints.push_back(p);
  }
  auto a = asset->clone(), b = asset->clone();
  // Ids are given after cloning, by position in each copy's own list: 0 and 1.
  for (auto* copy : {a.get(), b.get()})
    for (size_t i = 0; i < copy->m_joinPoints.size(); ++i) copy->m_joinPoints[i]->m_id = int32_t(i);
  // Only copy a is changed. The other copy and the source layout must both still read closed.
  a->m_joinPoints[1]->m_is_open = true;
  EXPECT_FALSE(b->m_joinPoints[1]->m_is_open) << "an open door stays with its own room";
  EXPECT_FALSE(asset->m_joinPoints[1]->m_is_open);
  EXPECT_EQ(b->m_joinPoints[1]->m_id, 1);
  EXPECT_EQ(b->m_joinPoints[1]->m_position, Vec3(1, 0, 5));
  EXPECT_EQ(b->m_model, "Room_A");
  EXPECT_EQ(b->m_RoomType, RoomType::BoxRoom);
}

// The root has no parent edge, the child has an edge to node 1001, and the orphan has an edge
// whose parent was left unset. All are globals, which keeps them alive between chunks.
TEST_F(MapRecordsTest, NodesGiveTheirRoomAndParentIds) {
  lua(R"(
    root = MapNode.New(); root.m_NodeId = 1001
    child = MapNode.New(); child.m_NodeId = 1002
    local j = MapJoin.New(); j.m_parent = root; j.m_parentJoinPointId = 2
    child.m_parentJoin = j
    root.m_children[1] = child
    child.m_mapRoom = MapRoom.New(); child.m_mapRoom.m_MapRoomId = 30001
    orphan = MapNode.New(); orphan.m_parentJoin = MapJoin.New()
  )");
  // 0 stands for "no parent", whether the edge is absent, was never given a parent, or has lost
  // it.
  EXPECT_EQ(lua("return root:GetParentId()")[0].asInt(), 0);
  EXPECT_EQ(lua("return child:GetParentId()")[0].asInt(), 1001);
  EXPECT_EQ(lua("return orphan:GetParentId()")[0].asInt(), 0) << "an edge without a parent";
  EXPECT_EQ(lua("return child:GetRoomId()")[0].asInt(), 30001);
  EXPECT_EQ(lua("return root.m_children[1].m_parentJoin.m_parentJoinPointId")[0].asInt(), 2);
  // A missing layout is treated as an error, unlike a missing parent: the id is -1 and the node's
  // id goes to the log.
  EXPECT_EQ(lua("return root:GetRoomId()")[0].asInt(), -1);
  EXPECT_TRUE(log.contains(engine::LogKind::Error, "node 1001 has no room layout"));
  // The edge refers back weakly (the parent owns its children): once the root goes, no parent.
  lua("root = nil; collectgarbage(); collectgarbage()");
  // The child itself is still held by its global. If its edge held the parent strongly, this would
  // still read 1001.
  EXPECT_EQ(lua("return child:GetParentId()")[0].asInt(), 0);
}

TEST_F(MapRecordsTest, BoxesThatOnlyTouchOverlap) {
  // Size is the full extent, so this box runs from -1 to 1 on each axis.
  MapBox a{Vec3(0), Vec3(2)};
  // A box of size 2 centred at x = 2 runs from 1 to 3 and meets the first one at 1, which counts.
  // At 2.01 it starts at 1.01 and misses. At z = -3 with depth 4 it runs from -5 to -1 and
  // touches, where a depth of 2 would end at -2 and miss.
  struct Case {
    Vec3 center, size;
    bool overlaps;
  } cases[] = {{Vec3(2, 0, 0), Vec3(2), true},        // faces touch
               {Vec3(2, 2, 2), Vec3(2), true},        // corners touch
               {Vec3(2.01f, 0, 0), Vec3(2), false},   // a gap on one axis is enough
               {Vec3(0, 0, -3), Vec3(2, 2, 4), true}, // size counts per axis
               {Vec3(0), Vec3(0.5f), true}};          // inside
  for (const Case& c : cases) {
    MapBox b{c.center, c.size};
    // Overlap must not depend on which box asks, which matters most when one lies inside the
    // other.
    EXPECT_EQ(a.overlaps(b), c.overlaps) << c.center.x << "," << c.center.y << "," << c.center.z;
    EXPECT_EQ(b.overlaps(a), c.overlaps);
  }
}

}  // namespace
