/*
 * Turns the map's enumerations into text and back, relates room kinds to weights and door kinds,
 * tests boxes for overlap, and copies and binds the records. The name arrays are indexed by
 * enumerator value, so their order must follow the enumerations in the header. Copies differ in
 * depth: a room layout gets sockets of its own, while a spawn asset's copy shares its records and
 * its getters hand out fresh ones. Each describe function decides what scripts and data assets see
 * of a record.
 */
#include "src/dungeon/MapRecords.h"

#include <array>

#include "engine/core/Log.h"
#include "engine/lua/LuaBind.h"

namespace tessar {

using engine::Strong;
using engine::lua::method;

namespace {
// Entry i is the text of the enumerator with value i: BoosRoom is 3 and stands at index 3. The
// spelling is matched against data, so it has to stay. "Count" is an entry too, so that text
// parses to RoomType::Count and not to nothing.
constexpr std::array<const char*, 10> kRoomTypes = {"None",          "NormalRoom", "BoxRoom",   "BoosRoom", "FeteRoom",
                                                    "ChallengeRoom", "HideRoom",   "ReadyRoom", "Pvproom",  "Count"};
// There is no Count entry here: BreakDoor, value 8, is the last, and 9 gives an empty text.
constexpr std::array<const char*, 9> kDoorTypes = {"None",          "NormalDoor", "BoxDoor",   "BoosDoor", "FeteDoor",
                                                   "ChallengeDoor", "HideDoor",   "ReadyDoor", "BreakDoor"};
constexpr std::array<const char*, 14> kMapStyles = {
    "None",       "ForgottenRuins",       "LavaCity",        "ForgottenRuinsNight", "Special",
    "ForgottenDesert", "IceCity",         "LavaCity01",      "ForgottenDesertNight", "LavaCity01Night",
    "Poisonousfog", "Swamp",              "Pvp",             "Count"};

template <size_t N>
std::string textOf(const std::array<const char*, N>& names, int32_t v) {
  // The sign is tested first, since a negative value cast to size_t would only be caught by its
  // sheer size.
  return v >= 0 && size_t(v) < N ? names[size_t(v)] : "";
}
// The match is exact, including case: "BoxRoom" is found, "boxroom" is not. "None" is a real
// result, different from the nullopt that unknown text gives.
template <class E, size_t N>
std::optional<E> fromText(const std::array<const char*, N>& names, const std::string& s) {
  for (size_t i = 0; i < N; ++i)
    if (s == names[i]) return E(int32_t(i));
  return std::nullopt;
}

struct Kind {
  RoomType room;
  int weight;
  DoorType door;
};
// Weight and door stand in one row, so a room kind cannot have one without the other. BoxRoom, for
// example, gives weight 4 and BoxDoor. A new room kind needs a row here before either lookup knows
// it.
constexpr Kind kKinds[] = {{RoomType::BoosRoom, 4, DoorType::BoosDoor},         {RoomType::BoxRoom, 4, DoorType::BoxDoor},
                           {RoomType::FeteRoom, 4, DoorType::FeteDoor},         {RoomType::HideRoom, 4, DoorType::HideDoor},
                           {RoomType::ChallengeRoom, 3, DoorType::ChallengeDoor}, {RoomType::NormalRoom, 2, DoorType::NormalDoor},
                           {RoomType::ReadyRoom, 1, DoorType::ReadyDoor}};
// The result points into the constant table, so it stays valid for the whole run and nobody has to
// free it.
const Kind* kindOf(RoomType t) {
  for (const Kind& k : kKinds)
    if (k.room == t) return &k;
  return nullptr;
}

// Without a type every record is taken. Empty entries are skipped and the order is kept. The
// caller gets records of its own, so changing them does not reach the asset's list.
std::vector<Strong<DataSpawn>> copies(const std::vector<Strong<DataSpawn>>& list, std::optional<DataSpawn::Type> only) {
  std::vector<Strong<DataSpawn>> out;
  for (const auto& s : list)
    if (s && (!only || s->m_sign == *only)) out.push_back(DataSpawn::Copy(s.get()));
  return out;
}
}  // namespace

std::string roomTypeText(RoomType t) { return textOf(kRoomTypes, int32_t(t)); }
std::string doorTypeText(DoorType t) { return textOf(kDoorTypes, int32_t(t)); }
std::string mapStyleText(MapStyle s) { return textOf(kMapStyles, int32_t(s)); }
std::optional<RoomType> roomTypeFromText(const std::string& s) { return fromText<RoomType>(kRoomTypes, s); }
std::optional<DoorType> doorTypeFromText(const std::string& s) { return fromText<DoorType>(kDoorTypes, s); }
std::optional<MapStyle> mapStyleFromText(const std::string& s) { return fromText<MapStyle>(kMapStyles, s); }

std::optional<int> roomTypeWeight(RoomType t) {
  const Kind* k = kindOf(t);
  return k ? std::optional<int>(k->weight) : std::nullopt;
}
std::optional<DoorType> roomTypeDoor(RoomType t) {
  const Kind* k = kindOf(t);
  return k ? std::optional<DoorType>(k->door) : std::nullopt;
}

// A gap on a single axis is enough to keep boxes apart. On x, centre 1 and size 2 span 0 to 2;
// centre 3 and size 2 span 2 to 4, and as 2 < 2 is false they overlap. Move the second centre to
// 3.5 and it starts at 2.5, which separates them.
bool MapBox::overlaps(const MapBox& o) const {
  engine::Vec3 a0 = min(), a1 = max(), b0 = o.min(), b1 = o.max();
  for (int i = 0; i < 3; ++i)
    if (a1[i] < b0[i] || b1[i] < a0[i]) return false;
  return true;
}

void RoomJoinPoint::describe(engine::ClassBuilder<RoomJoinPoint>& b) {
  using P = RoomJoinPoint;
  // Because of this, scripts name a socket by its owner and index, and the fields below are only
  // marked for data assets.
  b.hiddenFromLua();
  b.field("m_position", &P::m_position, engine::kSerialized);
  b.field("m_rotation", &P::m_rotation, engine::kSerialized);
  b.field("m_scale", &P::m_scale, engine::kSerialized);
  b.field("m_id", &P::m_id, engine::kSerialized);
  b.field("m_is_open", &P::m_is_open, engine::kSerialized);
}

// Copied field by field, so a new field has to be added here as well. The id is kept, so an id
// noted in a MapJoin also finds the socket in a copied room.
Strong<RoomJoinPoint> RoomJoinPoint::clone() const {
  auto p = engine::makeShared<RoomJoinPoint>();
  p->m_position = m_position;
  p->m_rotation = m_rotation;
  p->m_scale = m_scale;
  p->m_id = m_id;
  p->m_is_open = m_is_open;
  return p;
}

void DataSpawn::describe(engine::ClassBuilder<DataSpawn>& b) {
  b.field("m_sign", &DataSpawn::m_sign);
  b.field("m_position", &DataSpawn::m_position);
  b.field("m_rotation", &DataSpawn::m_rotation);
  b.field("m_PointId", &DataSpawn::m_PointId);
  b.field("m_MonsterId", &DataSpawn::m_MonsterId);
  b.lua("Copy", engine::lua::fn<&DataSpawn::Copy>, true);
}

Strong<DataSpawn> DataSpawn::Copy(const DataSpawn* s) {
  if (!s) return {};
  // The constructor takes only sign, position and rotation; the two ids must be set afterwards or
  // they would stay 0.
  auto c = engine::makeShared<DataSpawn>(s->m_sign, s->m_position, s->m_rotation);
  c->m_PointId = s->m_PointId;
  c->m_MonsterId = s->m_MonsterId;
  return c;
}

void MapRoom::describe(engine::ClassBuilder<MapRoom>& b) {
  b.field("m_model", &MapRoom::m_model);
  b.field("m_bounds", &MapRoom::m_bounds, engine::kSerialized);
  b.field("m_joinPoints", &MapRoom::m_joinPoints, engine::kSerialized);
  b.field("isChecked", &MapRoom::isChecked);
  b.field("m_RoomType", &MapRoom::m_RoomType);
  b.field("m_MapStyle", &MapRoom::m_MapStyle);
  b.field("m_MapRoomId", &MapRoom::m_MapRoomId);
}

// Empty sockets are left out, which moves later ones down: in a list of socket, empty, socket, the
// last goes from index 2 to 1. The checked mark is copied too, so a copy of a tried room starts as
// tried.
Strong<MapRoom> MapRoom::clone() const {
  auto c = engine::makeShared<MapRoom>();
  c->m_model = m_model;
  c->m_bounds = m_bounds;
  for (const auto& p : m_joinPoints)
    if (p) c->m_joinPoints.push_back(p->clone());
  c->isChecked = isChecked;
  c->m_RoomType = m_RoomType;
  c->m_MapStyle = m_MapStyle;
  c->m_MapRoomId = m_MapRoomId;
  return c;
}

void DataRoom::describe(engine::ClassBuilder<DataRoom>& b) {
  using D = DataRoom;
  b.field("m_mapRoomPath", &D::m_mapRoomPath);
  b.field("m_DataRoomId", &D::m_DataRoomId);
  b.container("m_spawnPoint", &D::m_spawnPoint, engine::kDefault);
  b.lua("GetPlayerSpawn", method<&D::GetPlayerSpawn>);
  b.lua("GetPlayerSpawnEx", method<&D::GetPlayerSpawnEx>);
  b.lua("GetSpawns", method<&D::GetSpawns>);
  b.lua("GetSpawnsByType", method<&D::GetSpawnsByType>);
  b.lua("GetPvpSpawn", method<&D::GetPvpSpawn>);
}

// Takes the first record whatever its sign, while GetPlayerSpawnEx searches for a Player record.
// With an Enemy first and a Player second, this gives the Enemy and the other the Player.
Strong<DataSpawn> DataRoom::GetPlayerSpawn() const {
  return m_spawnPoint.empty() ? nullptr : DataSpawn::Copy(m_spawnPoint.front().get());
}

Strong<DataSpawn> DataRoom::GetPlayerSpawnEx() const {
  for (const auto& s : m_spawnPoint)
    if (s && s->m_sign == DataSpawn::Player) return DataSpawn::Copy(s.get());
  return {};
}

// The type has no effect here: copies of all records come back. GetSpawnsByType is the one that
// filters.
std::vector<Strong<DataSpawn>> DataRoom::GetSpawns(DataSpawn::Type) const { return copies(m_spawnPoint, std::nullopt); }

std::vector<Strong<DataSpawn>> DataRoom::GetSpawnsByType(DataSpawn::Type type) const { return copies(m_spawnPoint, type); }

// The first Enemy in list order is taken, already as a copy, so the caller may change it.
Strong<DataSpawn> DataRoom::GetPvpSpawn() const {
  auto enemies = GetSpawnsByType(DataSpawn::Enemy);
  return enemies.empty() ? nullptr : enemies.front();
}

Strong<DataRoom> DataRoom::clone() const {
  auto c = engine::makeShared<DataRoom>();
  c->m_mapRoomPath = m_mapRoomPath;
  c->m_DataRoomId = m_DataRoomId;
  // Copies the list but not the records. An entry added to one room stays there, whereas a change
  // to a shared record shows in both.
  c->m_spawnPoint = m_spawnPoint;
  return c;
}

// Scripts see the socket ids but not the two socket objects, whose type is hidden from Lua.
void MapJoin::describe(engine::ClassBuilder<MapJoin>& b) {
  b.ref("m_parent", &MapJoin::m_parent);
  b.field("m_parentJoinPointId", &MapJoin::m_parentJoinPointId);
  b.field("m_curjoinPointId", &MapJoin::m_curjoinPointId);
}

void MinimapData::describe(engine::ClassBuilder<MinimapData>& b) {
  b.field("m_NodeId", &MinimapData::m_NodeId);
  b.field("m_DoorsPos", &MinimapData::m_DoorsPos);
  b.field("m_doorAngle", &MinimapData::m_doorAngle);
  b.field("m_doorType", &MinimapData::m_doorType);
}

void MapNode::describe(engine::ClassBuilder<MapNode>& b) {
  using N = MapNode;
  b.ref("m_parentJoin", &N::m_parentJoin);
  b.container("m_children", &N::m_children);
  b.field("m_childrenCount", &N::m_childrenCount);
  b.container("m_minimapData", &N::m_minimapData);
  b.ref("m_mapRoom", &N::m_mapRoom);
  b.field("m_position", &N::m_position);
  b.field("m_rotation", &N::m_rotation);
  b.ref("m_instantiate", &N::m_instantiate);
  b.field("m_RoomTableId", &N::m_RoomTableId);
  b.field("m_NodeId", &N::m_NodeId);
  b.ref("m_transform", &N::m_transform);
  b.lua("GetRoomId", method<&N::GetRoomId>);
  b.lua("GetParentId", method<&N::GetParentId>);
}

int32_t MapNode::GetRoomId() const {
  if (!m_mapRoom) {
    engine::logError("[MapNode] GetRoomId(): node " + std::to_string(m_NodeId) + " has no room layout");
    // A layout's id is 0 until it is set, so -1 keeps a missing layout apart from an unset id.
    return -1;
  }
  return m_mapRoom->m_MapRoomId;
}

// The parent is held by a handle that does not own it, so a root and a node whose parent is gone
// both give 0. A parent whose own id is 0 looks the same to the caller.
int32_t MapNode::GetParentId() const {
  MapNode* p = m_parentJoin ? m_parentJoin->m_parent.get() : nullptr;
  return p ? p->m_NodeId : 0;
}

}  // namespace tessar
