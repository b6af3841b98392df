/*
 * Moves spawn data between records and scene markers, and lets a one-room scene rescan its
 * navigation. Load copies a record onto its marker; from then on the marker is the source, since
 * update calls Apply each frame and overwrites changes made directly to the record's position,
 * rotation or point id.
 */
#include "src/dungeon/SpawnMarkers.h"

#include "engine/core/Log.h"
#include "engine/lua/LuaBind.h"
#include "engine/nav/NavWorld.h"

namespace tessar {

void Spawn::describe(engine::ClassBuilder<Spawn>& b) {
  b.ref("m_dataSpawn", &Spawn::m_dataSpawn);
  b.field("m_PointId", &Spawn::m_PointId);
}

void Spawn::Load(const engine::Strong<DataSpawn>& dataSpawn) {
  m_dataSpawn = dataSpawn;
  // A null record has already replaced the old one here, so the marker stays in place and Apply
  // does nothing.
  if (!dataSpawn) return;
  sceneObject()->setLocalPosition(dataSpawn->m_position);
  sceneObject()->setLocalRotation(dataSpawn->m_rotation);
  m_PointId = dataSpawn->m_PointId;
}

void Spawn::Apply() {
  if (!m_dataSpawn) return;
  m_dataSpawn->m_position = sceneObject()->localPosition();
  m_dataSpawn->m_rotation = sceneObject()->localRotation();
  m_dataSpawn->m_PointId = m_PointId;
}

void SpawnPoint::describe(engine::ClassBuilder<SpawnPoint>& b) { b.field("m_type", &SpawnPoint::m_type); }

void SceneOneRoom::describe(engine::ClassBuilder<SceneOneRoom>& b) {
  b.ref("m_DataRoom", &SceneOneRoom::m_DataRoom);
  b.lua("AstarScan", engine::lua::method<&SceneOneRoom::AstarScan>);
  b.lua("SetDataRoom", engine::lua::method<&SceneOneRoom::SetDataRoom>);
}

void SceneOneRoom::AstarScan() {
  if (engine::NavWorld* nav = engine::NavWorld::active()) nav->scan();
  else engine::logError("SceneOneRoom::AstarScan() error: no path-finding instance");
}

}  // namespace tessar
