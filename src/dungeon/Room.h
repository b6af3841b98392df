#pragma once
// The dungeon map's room, spawn and map-maker services the battle calls. The dungeon's generator,
// doors and minimap grow from these.
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Shared.h"
#include "src/dungeon/FogWar.h"
#include "src/dungeon/LevelParts.h"
#include "src/dungeon/MapMaker.h"
#include "src/dungeon/MapRecords.h"

namespace tessar {

class Room : public engine::Component {
  ENGINE_CLASS(Room, engine::Component)

 public:
  static void describe(engine::ClassBuilder<Room>& b);
  int32_t m_NodeId = 0;
  engine::Strong<DataRoom> m_dataRoom;
  int32_t m_RoomTableId = 0;
  int32_t m_DataRoomId = 0;
  std::vector<engine::Strong<DataSpawn>> m_SpawnPoint;

  // Takes the spawn record's id and its spawn points (the record's own, in list order).
  void InitSpawnPoint();
  // Has Lua create the room's monsters ("Battle"."CreateMonster" with this room).
  void CreateObject();

  // World-space copies of the room's spawn points; the first is none (logged) when the room has none.
  engine::Strong<DataSpawn> GetPlayerSpawn() const;
  std::vector<engine::Strong<DataSpawn>> GetSpawns(DataSpawn::Type type) const;
};

}  // namespace tessar
