/*
 * Ties a room object to its Lua object, its spawn record and its static batch. awake has Lua build
 * the controller, and start sets a one-shot timer for the batching. InitSpawnPoint copies values
 * out of m_dataRoom into the room's own fields, while GetPlayerSpawn and GetSpawns read m_dataRoom
 * directly, so they need the record but not that call.
 */
#include "src/dungeon/Room.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/lua/LuaBind.h"
#include "engine/platform/Prefs.h"
#include "src/battle/LevelBattle.h"
#include "src/battle/PlayerController.h"
#include "src/core/MyPlayerPrefs.h"
#include "src/core/LuaPair.h"
#include "src/core/TimerManager.h"
#include "src/core/Util.h"
#include "src/dungeon/RoomBatching.h"

namespace tessar {

using engine::SceneObject;

void Room::describe(engine::ClassBuilder<Room>& b) {
  using engine::lua::method;
  b.field("m_NodeId", &Room::m_NodeId);
  b.ref("m_dataRoom", &Room::m_dataRoom, engine::kLua);
  b.field("m_RoomTableId", &Room::m_RoomTableId);
  b.field("m_DataRoomId", &Room::m_DataRoomId);
  b.container("m_SpawnPoint", &Room::m_SpawnPoint);
  b.lua("InitSpawnPoint", method<&Room::InitSpawnPoint>);
  b.lua("CreateObject", method<&Room::CreateObject>);
  b.lua("GetPlayerSpawn", method<&Room::GetPlayerSpawn>);
  b.lua("GetSpawns", method<&Room::GetSpawns>);
}

// The module name is stored before GenerateObj runs because the call passes it on. m_AwakeFunc is
// read afterwards, so a function set on the controller during that call is the one invoked.
void awakeDungeonLua(SingleLuaCtrller& c, const char* module) {
  c.m_LuaFileName = module;
  Util::CallMethod("LuaObjGenerate", "GenerateObj", {engine::Value(c.m_LuaFileName), engine::Value(&c)});
  callIfSet(c.m_AwakeFunc, {engine::Value(static_cast<engine::Object*>(c.sceneObject()))});
}

void Room::awake() { awakeDungeonLua(*this, "Battle.Scene.RoomLua"); }

void Room::start() {
  SingleLuaCtrller::start();
  // Without a timer manager at this point the room does not get batched, as nothing here tries
  // again.
  if (!QAV::TimerManager::self) return;
  engine::Handle<Room> self(this);
  QAV::TimerManager::self->AddOneTimer(kBatchDelay, [self](const engine::ValueArray&) {
    if (Room* r = self.get()) r->StaticBatches();
  });
}

void Room::StaticBatches() { batchRoomStatics(sceneObject()); }

void Room::InitSpawnPoint() {
  m_DataRoomId = m_dataRoom ? m_dataRoom->m_DataRoomId : 0;
  m_SpawnPoint = m_dataRoom ? m_dataRoom->m_spawnPoint : std::vector<engine::Strong<DataSpawn>>{};
}

void Room::CreateObject() { Util::CallMethod("Battle", "CreateMonster", {engine::Value(this)}); }

namespace {
// Works on a copy, so the record stays room-local and repeated calls do not transform it twice.
// The room's rotation stands on the left: a room turned 90 degrees about Y and a spawn turned 30
// about Y give 120. The spawn must not be null.
engine::Strong<DataSpawn> toWorld(const SceneObject* room, const DataSpawn* s) {
  auto w = DataSpawn::Copy(s);
  w->m_position = room->transformPoint(s->m_position);
  w->m_rotation = room->rotation() * s->m_rotation;
  return w;
}
}  // namespace

engine::Strong<DataSpawn> Room::GetPlayerSpawn() const {
  // The first entry alone decides: if it is null the result is empty, even when later entries are
  // set.
  if (!m_dataRoom || m_dataRoom->m_spawnPoint.empty() || !m_dataRoom->m_spawnPoint.front()) {
    engine::logError("[Room] room " + std::to_string(m_NodeId) + " has no spawn point");
    return {};
  }
  return toWorld(sceneObject(), m_dataRoom->m_spawnPoint.front().get());
}

std::vector<engine::Strong<DataSpawn>> Room::GetSpawns(DataSpawn::Type) const {
  std::vector<engine::Strong<DataSpawn>> out;
  if (!m_dataRoom || m_dataRoom->m_spawnPoint.empty()) {
    engine::logError("[Room] room " + std::to_string(m_NodeId) + " has no spawn points");
    return out;
  }
  // Null entries are skipped, so an index in the result need not match the index in the record's
  // list.
  for (auto& s : m_dataRoom->m_spawnPoint)
    if (s) out.push_back(toWorld(sceneObject(), s.get()));
  return out;
}

}  // namespace tessar
