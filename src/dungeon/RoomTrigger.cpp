#include "src/dungeon/RoomTrigger.h"

#include "engine/core/Log.h"
#include "src/battle/LevelBattle.h"
#include "src/battle/PlayerController.h"
#include "src/dungeon/MapMaker.h"
#include "src/core/Util.h"
#include "src/dungeon/LevelParts.h"
#include "src/dungeon/Room.h"

namespace tessar {

void RoomTrigger::describe(engine::ClassBuilder<RoomTrigger>& b) {
  b.field("m_CurNodeId", &RoomTrigger::m_CurNodeId, engine::kLua);
}

void RoomTrigger::onTriggerStay(engine::Collider* other) {
  LevelBattle* lb = LevelBattle::getInstance();
  if ((lb && lb->PVX_BATTLE) || m_CurNodeId != -1 || !countsAsHero(other)) return;
  engine::SceneObject* parent = sceneObject()->parent();
  Room* room = parent ? parent->getComponent<Room>() : nullptr;
  if (!room) {
    // Once per trigger: the hero stays on the volume every physics step.
    if (!reportedNoRoom_) engine::logError("RoomTrigger::OnTriggerStay() error: not find Room Component!");
    reportedNoRoom_ = true;
    return;
  }
  m_CurNodeId = room->m_NodeId;
  // A restored layout's hero learns his room here; without a map maker or hero only Lua hears.
  MapMaker* maker = lb ? lb->m_mapMaker.get() : nullptr;
  PlayerController* hero = lb ? lb->m_playerController.get() : nullptr;
  if (maker && hero && maker->m_IsUseRestoreMap && hero->m_roomId == 0)
    hero->m_roomId = maker->GetDataRoomIdByNodeId(m_CurNodeId);
  Util::CallMethod("Battle", "SetMapNodeId", {m_CurNodeId});
}

void RoomTrigger::onTriggerExit(engine::Collider* other) {
  LevelBattle* lb = LevelBattle::getInstance();
  if ((lb && lb->PVX_BATTLE) || !countsAsHero(other)) return;
  m_CurNodeId = -1;
}

}  // namespace tessar
