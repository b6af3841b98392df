#pragma once
// The dungeon map's room, spawn and map-maker services the battle calls. The dungeon's generator,
// doors and minimap grow from these.
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Shared.h"
#include "src/core/SingleLuaCtrller.h"
#include "src/dungeon/FogWar.h"
#include "src/dungeon/LevelParts.h"
#include "src/dungeon/MapMaker.h"
#include "src/dungeon/MapRecords.h"

namespace tessar {

// Lua drives a room through "Battle.Scene.RoomLua"; its statics are batched once, 0.2 s after it
// first becomes active.
class Room : public SingleLuaCtrller {
  ENGINE_CLASS(Room, SingleLuaCtrller)

 public:
  static void describe(engine::ClassBuilder<Room>& b);
  static constexpr float kBatchDelay = 0.2f;
  int32_t m_NodeId = 0;
  engine::Strong<DataRoom> m_dataRoom;
  int32_t m_RoomTableId = 0;
  int32_t m_DataRoomId = 0;
  std::vector<engine::Strong<DataSpawn>> m_SpawnPoint;

  // Takes the spawn record's id and its spawn points (the record's own, in list order).
  void InitSpawnPoint();
  // Has Lua create the room's monsters ("Battle"."CreateMonster" with this room).
  void CreateObject();

  // World-space copies of the room's spawn points, whatever their sign (the type does not filter).
  // Without a spawn record, or records: none and an empty list, logged.
  engine::Strong<DataSpawn> GetPlayerSpawn() const;
  std::vector<engine::Strong<DataSpawn>> GetSpawns(DataSpawn::Type type) const;
  void StaticBatches();

  void awake() override;
  void start() override;
};

// A dungeon controller's Lua object, through "LuaObjGenerate"."GenerateObj" with its module (a
// missing generator is logged, not thrown), then its awake function.
void awakeDungeonLua(SingleLuaCtrller& c, const char* module);

}  // namespace tessar
