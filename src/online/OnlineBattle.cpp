/*
 * Bridges the battle core to the online battle: state is read afresh from the LevelBattle
 * singleton on each query, skills go to the local actor and pick-ups go to Lua.
 */
#include "src/online/OnlineBattle.h"

#include "engine/core/Log.h"
#include "src/battle/LevelBattle.h"
#include "src/core/Util.h"
#include "src/online/PVXActor.h"

namespace tessar {

bool OnlineBattle::running() {
  LevelBattle* lb = LevelBattle::getInstance();
  return lb && lb->PVX_BATTLE;
}

PVXActor* OnlineBattle::masterActor() {
  LevelBattle* lb = LevelBattle::getInstance();
  PVXActor* a = lb ? lb->m_pvxMasterActor.get() : nullptr;
  // An actor already being destroyed counts as absent, so playSkill refuses it just as it refuses
  // a null one.
  return a && !a->destroying() ? a : nullptr;
}

bool OnlineBattle::playSkill(int32_t skillId) {
  PVXActor* a = masterActor();
  if (!a) {
    engine::logError("[OnlineBattle] PlaySkill(" + std::to_string(skillId) + "): no local online actor; no attack");
    return false;
  }
  a->transSelfAction(PVXActionType::Attack, {skillId});
  return true;
}

void OnlineBattle::pickupItems(const std::string& uid, int32_t id, int32_t num) {
  Util::CallMethod("PVXBattleModel", "pickupItems", {uid, id, num});
}

}  // namespace tessar
