#pragma once
// Markers for editing a room's spawn data and a one-room scene for checking it: a spawn marker
// that writes its place back into its record every frame, a typed spawn point, and the one-room
// scene's rescan of the navigation graphs.
#include "engine/core/Component.h"
#include "engine/core/Shared.h"
#include "src/dungeon/MapRecords.h"

namespace tessar {

class Spawn : public engine::Component {
  ENGINE_CLASS(Spawn, engine::Component)

 public:
  static void describe(engine::ClassBuilder<Spawn>& b);
  engine::Strong<DataSpawn> m_dataSpawn;
  int32_t m_PointId = 0;
  // Keeps the record and takes its local place and point id.
  void Load(const engine::Strong<DataSpawn>& dataSpawn);
  // Writes the marker's local place and point id back into the record.
  void Apply();
  void update() override { Apply(); }
};

class SpawnPoint : public engine::Component {
  ENGINE_CLASS(SpawnPoint, engine::Component)

 public:
  enum Type : int32_t { Player = 0, Monster = 1, Count = 2 };
  static void describe(engine::ClassBuilder<SpawnPoint>& b);
  Type m_type = Player;
};

class SceneOneRoom : public engine::Component {
  ENGINE_CLASS(SceneOneRoom, engine::Component)

 public:
  static void describe(engine::ClassBuilder<SceneOneRoom>& b);
  engine::Strong<DataRoom> m_DataRoom;
  // Rescans every graph of the active path-finding instance.
  void AstarScan();
  void SetDataRoom(DataRoom* dr) { m_DataRoom = engine::Strong<DataRoom>(dr); }
};

}  // namespace tessar
