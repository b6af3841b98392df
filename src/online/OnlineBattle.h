#pragma once
// What the hero's input and the drops hand to the online battle while one runs
// (LevelBattle::PVX_BATTLE): the local online actor's skill request and the pick-up report. The
// online battle grows its own side of these calls; the battle core asks only here.
#include <cstdint>
#include <string>

namespace tessar {

class PVXActor;

class OnlineBattle {
 public:
  // Whether the battle scene runs the online battle.
  static bool running();
  // The local online actor (LevelBattle::m_pvxMasterActor), or null.
  static PVXActor* masterActor();
  // The local online actor's Attack request with the skill; false (logged) without that actor.
  static bool playSkill(int32_t skillId);
  // Reports a picked-up item to the online battle's model in Lua.
  static void pickupItems(const std::string& uid, int32_t id, int32_t num);
};

}  // namespace tessar
