#pragma once
// The enumerations shared by the battle core, the combat units and the skills.
#include <cstdint>

namespace tessar {

enum class ActorType : int32_t {
  Player = 0,
  Normal_Monster = 1,
  Elite_Monster = 2,
  Boss = 3,
  NormalDestroy = 4,
  SkillDestroy = 5,
  Trap = 6,
  Box = 7,
  SoulBind = 8,
  DemonPlatform = 9,
  ItemTraderNpc = 10,
  DeliveryPlatform = 11,
  CrystalTower = 12,
  Pet = 13,
  Pvp = 14,
  Fly_Chest_Monster = 20,
  Small_Chest_Monster = 50,
  Mid_Chest_Monster = 51,
  Big_Chest_Monster = 52,
  Guild_Boss = 88,
};

enum class ActorCamp : int32_t { Camp_A = 1, Camp_B = 2, Monster = 3 };

enum class ActionType : int32_t {
  Idle = 1,
  Move = 2,
  Pursuit = 3,
  Attack = 4,
  Dead = 5,
  Relive = 6,
  Enter = 7,
  Out = 8,
  Idle2 = 9,
  Perform = 10,
  MoveJoy = 11,
};

// The AI kinds an actor's m_ai_type holds.
namespace AiType {
constexpr int Normal = 1, RunAway = 2, Worm = 3, Explode = 4, Summon = 7, Captain = 8, GuideLevelBoss = 9,
              GuildBoss = 10;
}

}  // namespace tessar
