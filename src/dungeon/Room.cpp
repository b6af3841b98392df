#include "src/dungeon/Room.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/lua/LuaBind.h"
#include "engine/platform/Prefs.h"
#include "src/battle/LevelBattle.h"
#include "src/battle/PlayerController.h"
#include "src/core/MyPlayerPrefs.h"

namespace tessar {

using engine::SceneObject;

void Room::describe(engine::ClassBuilder<Room>& b) { b.field("m_NodeId", &Room::m_NodeId); }

namespace {
engine::Strong<DataSpawn> toWorld(const SceneObject* room, const DataSpawn* s) {
  auto w = DataSpawn::Copy(s);
  w->m_position = room->transformPoint(s->m_position);
  w->m_rotation = room->rotation() * s->m_rotation;
  return w;
}
}  // namespace

engine::Strong<DataSpawn> Room::GetPlayerSpawn() const {
  if (!m_dataRoom || m_dataRoom->m_spawnPoint.empty() || !m_dataRoom->m_spawnPoint.front()) {
    engine::logError("[Room] room " + std::to_string(m_NodeId) + " has no spawn point");
    return {};
  }
  return toWorld(sceneObject(), m_dataRoom->m_spawnPoint.front().get());
}

std::vector<engine::Strong<DataSpawn>> Room::GetSpawns(DataSpawn::Type) const {
  std::vector<engine::Strong<DataSpawn>> out;
  if (m_dataRoom)
    for (auto& s : m_dataRoom->m_spawnPoint)
      if (s) out.push_back(toWorld(sceneObject(), s.get()));
  return out;
}

}  // namespace tessar
