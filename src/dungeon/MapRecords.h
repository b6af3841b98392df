#pragma once
// The dungeon map's records: room layouts and spawn assets (worked on as copies), door sockets,
// placed nodes and their edges, minimap door records, the room and door enumerations and the two
// tables that relate room kinds to door kinds. Records Lua or several native lists keep are
// shared objects held by `Strong<T>`.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Component.h"
#include "engine/core/Shared.h"

namespace tessar {

class DoorManager;

enum class RoomType : int32_t {
  None = 0, NormalRoom = 1, BoxRoom = 2, BoosRoom = 3, FeteRoom = 4, ChallengeRoom = 5, HideRoom = 6,
  ReadyRoom = 7, Pvproom = 8, Count = 9
};
enum class DoorType : int32_t {
  None = 0, NormalDoor = 1, BoxDoor = 2, BoosDoor = 3, FeteDoor = 4, ChallengeDoor = 5, HideDoor = 6,
  ReadyDoor = 7, BreakDoor = 8
};
enum class MapStyle : int32_t {
  None = 0, ForgottenRuins = 1, LavaCity = 2, ForgottenRuinsNight = 3, Special = 4, ForgottenDesert = 5,
  IceCity = 6, LavaCity01 = 7, ForgottenDesertNight = 8, LavaCity01Night = 9, Poisonousfog = 10, Swamp = 11,
  Pvp = 12, Count = 13
};

// The names are data: door templates are found by a door kind's text, room entry paths start
// with a style's text. Out of range: "".
std::string roomTypeText(RoomType t);
std::string doorTypeText(DoorType t);
std::string mapStyleText(MapStyle s);
std::optional<RoomType> roomTypeFromText(const std::string& s);
std::optional<DoorType> doorTypeFromText(const std::string& s);
std::optional<MapStyle> mapStyleFromText(const std::string& s);

// The door choice tables; kinds without a weight (None, Pvproom, Count) give nullopt.
std::optional<int> roomTypeWeight(RoomType t);
std::optional<DoorType> roomTypeDoor(RoomType t);

// An axis-aligned box by centre and size.
struct MapBox {
  engine::Vec3 center{0};
  engine::Vec3 size{0};
  engine::Vec3 min() const { return center - size * 0.5f; }
  engine::Vec3 max() const { return center + size * 0.5f; }
  // Boxes that only touch overlap too.
  bool overlaps(const MapBox& o) const;
  bool operator==(const MapBox&) const = default;
};

}  // namespace tessar

// A box in a data asset: {"center": [x, y, z], "size": [x, y, z]}.
template <>
struct engine::ValueTraits<tessar::MapBox> {
  static constexpr FieldKind kind = FieldKind::Other;
  static std::vector<std::pair<const char*, FieldKind>> parts() { return {{"center", FieldKind::Vec3}, {"size", FieldKind::Vec3}}; }
  static Value to(const tessar::MapBox& b) { return Value(ValueArray{b.center, b.size}); }
  static tessar::MapBox from(const Value& v) {
    const ValueArray& a = v.asArray();
    return {a.size() > 0 ? a[0].asVec3() : Vec3(0), a.size() > 1 ? a[1].asVec3() : Vec3(0)};
  }
};

namespace tessar {

// One door socket of a room layout, in room-local space.
class RoomJoinPoint : public engine::SharedObject {
  ENGINE_CLASS(RoomJoinPoint, engine::SharedObject)

 public:
  static void describe(engine::ClassBuilder<RoomJoinPoint>& b);
  engine::Vec3 m_position{0};
  engine::Quat m_rotation{1, 0, 0, 0};
  engine::Vec3 m_scale{1};
  int32_t m_id = 0;
  bool m_is_open = false;
  engine::Strong<RoomJoinPoint> clone() const;
};

class DataSpawn : public engine::SharedObject {
  ENGINE_CLASS(DataSpawn, engine::SharedObject)

 public:
  enum Type : int32_t { Player = 0, Monster = 1, Enemy = 2, Count = 3 };
  static void describe(engine::ClassBuilder<DataSpawn>& b);
  DataSpawn() = default;
  DataSpawn(Type sign, engine::Vec3 pos, engine::Quat rot = {1, 0, 0, 0}) : m_sign(sign), m_position(pos), m_rotation(rot) {}
  Type m_sign = Player;
  engine::Vec3 m_position{0};
  engine::Quat m_rotation{1, 0, 0, 0};
  int32_t m_PointId = 0;
  int32_t m_MonsterId = 0;
  static engine::Strong<DataSpawn> Copy(const DataSpawn* spawn);
};

// A room layout (copies made per room entry).
class MapRoom : public engine::SharedObject {
  ENGINE_CLASS(MapRoom, engine::SharedObject)

 public:
  static void describe(engine::ClassBuilder<MapRoom>& b);
  std::string m_model;
  MapBox m_bounds;
  std::vector<engine::Strong<RoomJoinPoint>> m_joinPoints;
  bool isChecked = false;
  RoomType m_RoomType = RoomType::None;
  MapStyle m_MapStyle = MapStyle::None;
  int32_t m_MapRoomId = 0;
  // A copy with sockets of its own (same ids), so an open flag set on one room stays with it.
  engine::Strong<MapRoom> clone() const;
};

// A room spawn asset (copies made per room entry; a copy shares the asset's spawn list).
class DataRoom : public engine::SharedObject {
  ENGINE_CLASS(DataRoom, engine::SharedObject)

 public:
  static void describe(engine::ClassBuilder<DataRoom>& b);
  std::string m_mapRoomPath;
  int32_t m_DataRoomId = 0;
  std::vector<engine::Strong<DataSpawn>> m_spawnPoint;

  engine::Strong<DataSpawn> GetPlayerSpawn() const;
  engine::Strong<DataSpawn> GetPlayerSpawnEx() const;
  std::vector<engine::Strong<DataSpawn>> GetSpawns(DataSpawn::Type type) const;
  std::vector<engine::Strong<DataSpawn>> GetSpawnsByType(DataSpawn::Type type) const;
  // None when the room has no Enemy record.
  engine::Strong<DataSpawn> GetPvpSpawn() const;
  engine::Strong<DataRoom> clone() const;
};

class MapNode;

// The edge from a node to its parent.
class MapJoin : public engine::SharedObject {
  ENGINE_CLASS(MapJoin, engine::SharedObject)

 public:
  static void describe(engine::ClassBuilder<MapJoin>& b);
  engine::Handle<MapNode> m_parent;  // the parent owns its children, not the other way round
  engine::Strong<RoomJoinPoint> m_parentJoinPoint;
  engine::Strong<RoomJoinPoint> m_curjoinPoint;
  int32_t m_parentJoinPointId = 0;
  int32_t m_curjoinPointId = 0;
};

// One door as the minimap sees it.
class MinimapData : public engine::SharedObject {
  ENGINE_CLASS(MinimapData, engine::SharedObject)

 public:
  static void describe(engine::ClassBuilder<MinimapData>& b);
  int32_t m_NodeId = 0;
  engine::Vec3 m_DoorsPos{0};
  int32_t m_doorAngle = 0;
  int32_t m_doorType = 0;
};

// One placed room of the map maker's tree.
class MapNode : public engine::SharedObject {
  ENGINE_CLASS(MapNode, engine::SharedObject)

 public:
  static void describe(engine::ClassBuilder<MapNode>& b);
  engine::Strong<MapJoin> m_parentJoin;
  std::vector<engine::Strong<MapNode>> m_children;
  int32_t m_childrenCount = 0;
  std::vector<engine::Strong<MinimapData>> m_minimapData;
  engine::Strong<MapRoom> m_mapRoom;
  engine::Vec3 m_position{0};
  engine::Quat m_rotation{1, 0, 0, 0};
  MapBox m_bounds;
  engine::Handle<engine::SceneObject> m_instantiate;
  int32_t m_RoomTableId = 0;
  int32_t m_NodeId = 0;
  engine::Handle<DoorManager> m_DoorManager;
  engine::Handle<engine::SceneObject> m_transform;

  // The layout's id; -1 (logged) without a layout.
  int32_t GetRoomId() const;
  int32_t GetParentId() const;
};

}  // namespace tessar
