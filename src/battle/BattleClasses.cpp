/*
 * Feeds the battle's classes and enumerations to the engine's registries and puts the battle's
 * static state back to its starting values. registerClasses asks each listed class for its class
 * object, installs the flight hook used by the home base and hands registerEnums to the Lua
 * binding as a registrar. When given a Lua state, registerEnums builds the enumeration
 * descriptions through the describe functions, registers them there and then makes ActionType
 * callable. resetStatics is independent of this: it changes static values and registers nothing.
 */
#include "src/battle/BattleClasses.h"

#include <lua.hpp>

#include "engine/lua/LuaBind.h"
#include "src/battle/ActionAttack.h"
#include "src/battle/ActionIdle.h"
#include "src/battle/ActionMove.h"
#include "src/battle/ActionMrg.h"
#include "src/battle/ActionPoses.h"
#include "src/battle/ActionPursuit.h"
#include "src/battle/BattleCameras.h"
#include "src/battle/EntityController.h"
#include "src/battle/LevelBattle.h"
#include "src/battle/PlayerController.h"
#include "src/battle/PlayerInput.h"
#include "src/battle/PoolMrg.h"
#include "src/dungeon/PrintAStarPath.h"
#include "src/dungeon/AStarNavMesh.h"
#include "src/dungeon/DoorManager.h"
#include "src/dungeon/Room.h"
#include "src/dungeon/RoomOptimizer.h"
#include "src/dungeon/RoomTrigger.h"
#include "src/dungeon/SpawnMarkers.h"
#include "src/dungeon/TestMapUI.h"
#include "src/online/PVXActor.h"
#include "src/home/HomeEntityManager.h"
#include "src/skills/EffectDrops.h"
#include "src/skills/FxComponents.h"
#include "src/skills/FxHelpers.h"
#include "src/skills/SkillActionAnim.h"
#include "src/skills/SkillActionDealDamage.h"
#include "src/skills/SkillActionEffect.h"
#include "src/skills/SkillActionMove.h"
#include "src/skills/SkillBase.h"
#include "src/skills/SkillBullet.h"
#include "src/skills/SkillEffect.h"
#include "src/skills/TimedEffects.h"
#include "src/units/AnimatorBehaviour.h"
#include "src/units/AvatarBehaviour.h"
#include "src/units/BaseAI.h"
#include "src/units/BattleLabelManager.h"
#include "src/units/BehaviourTree.h"
#include "src/units/CSBuffBase.h"
#include "src/units/MonsterController.h"
#include "src/units/PetAI.h"
#include "src/units/TrapController.h"
#include "src/units/CSBuffs.h"
#include "src/units/DropItem.h"
#include "src/units/PetController.h"

namespace tessar::battle {
namespace {
// Calls staticClass for its effect alone and discards the result. A new battle class needs its own
// touch line in registerClasses to be included in this pass.
template <class T>
void touch() {
  (void)T::staticClass();
}

// An empty tag type: the enumerations have no C++ class of their own, yet ClassBuilder and
// describeStatic need a type argument. All of them share this one and differ by the name and the
// function passed to describeStatic.
struct Enums {};
// Repeats the values of the C++ enum ActorType by hand. Nothing ties the two lists together, so a
// value added or renumbered there must be changed here as well, or Lua and C++ will disagree about
// an actor's type. The gaps after 14 are part of the numbering.
void describeActorType(engine::ClassBuilder<Enums>& b) {
  const std::pair<const char*, int> v[] = {
      {"Player", 0},          {"Normal_Monster", 1},     {"Elite_Monster", 2},       {"Boss", 3},
      {"NormalDestroy", 4},   {"SkillDestroy", 5},       {"Trap", 6},                {"Box", 7},
      {"SoulBind", 8},        {"DemonPlatform", 9},      {"ItemTraderNpc", 10},      {"DeliveryPlatform", 11},
      {"CrystalTower", 12},   {"Pet", 13},               {"Pvp", 14},                {"Fly_Chest_Monster", 20},
      {"Small_Chest_Monster", 50}, {"Mid_Chest_Monster", 51}, {"Big_Chest_Monster", 52}, {"Guild_Boss", 88}};
  for (auto& [n, x] : v) b.enumValue(n, x);
}
// Same values as the C++ enum ActorCamp, where numbering starts at 1, so 0 names no camp.
void describeActorCamp(engine::ClassBuilder<Enums>& b) { b.enumValue("Camp_A", 1).enumValue("Camp_B", 2).enumValue("Monster", 3); }
void describeActionType(engine::ClassBuilder<Enums>& b) {
  // The order carries the values: each name's position decides its number, so inserting a name in
  // the middle would renumber all the names after it. New names belong at the end, in step with
  // the C++ enum ActionType.
  const char* names[] = {"Idle", "Move", "Pursuit", "Attack", "Dead", "Relive", "Enter", "Out", "Idle2", "Perform", "MoveJoy"};
  // Numbering starts at 1: index 0 gives Idle = 1 and index 10 gives MoveJoy = 11. The bound 11 is
  // written out here and again in actionTypeFromNumber, so a longer list means changing both.
  for (int i = 0; i < 11; ++i) b.enumValue(names[i], i + 1);
}
// The numbers are sparse, so a value can't be derived from a name's position and each one is
// spelled out.
void describeBuffType(engine::ClassBuilder<Enums>& b) {
  b.enumValue("Vertigo", 3).enumValue("Sign", 5).enumValue("Immune", 11).enumValue("Silent", 13);
  b.enumValue("Absorb_Damage", 18).enumValue("Damage", 19).enumValue("Sheep", 21);
}
// Mirrors ENTITY_TYPE from EntityController.h, including the spelling of its names, which Lua
// scripts use as keys. It agrees with ActorType for some numbers but not for others: 14 is
// ET_DIAMOND_CHEST here and Pvp there, so the two must not be mixed.
void describeEntityType(engine::ClassBuilder<Enums>& b) {
  const std::pair<const char*, int> v[] = {
      {"ET_PLAYER", 0},         {"ET_COMMON_MONSTER", 1},  {"ET_INFERNAL_MOBS", 2},   {"ET_BOSS", 3},
      {"ET_COMMON_DESTORY_ITEM", 4}, {"ET_SKILL_DESTORY_ITEM", 5}, {"ET_TRAP", 6}, {"ET_CHEST", 7},
      {"ET_SOUL_BINDING", 8},   {"ET_ENCHANTMENT", 9},     {"ET_ITEM_TRADER", 10},    {"ET_TRANSMIT", 11},
      {"ET_CRYSTAL_TOWER", 12}, {"ET_ITEM_CRYSTAL", 13},   {"ET_DIAMOND_CHEST", 14},  {"ET_GUARD_TOWER", 15},
      {"ET_TRAP_2", 16},        {"ET_TRAP_3", 17},         {"ET_TRAP_4", 18},         {"ET_CHESTROOM_CHEST", 19},
      {"ET_FLY_CHEST", 20},     {"ET_ITEM_TRADER_SPEC", 21}, {"ET_TRAP_5", 22},       {"ET_SUMMON_MONSTER1", 50},
      {"ET_SUMMON_MONSTER2", 51}, {"ET_SUMMON_MONSTER3", 52}};
  for (auto& [n, x] : v) b.enumValue(n, x);
}

// ActionType(n) gives n back when it names a type, nil otherwise.
int actionTypeFromNumber(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 1);
  // The argument sits at index 2 because Lua passes the called table itself as the first argument
  // of __call.
  lua_Number n = engine::lua::checkNumber(L, 2);
  // The range test comes first, so the conversion to int never sees NaN or a number too large for
  // it. The last test rejects fractions: 2.5 becomes 2, which differs, so the result is nil, while
  // 4 comes back as 4.
  if (n >= 1 && n <= 11 && n == lua_Number(int(n))) lua_pushnumber(L, n);
  else lua_pushnil(L);
  // Either branch has pushed exactly one value, which is what the stack check and this return
  // count expect.
  return 1;
}

void describeDoorType(engine::ClassBuilder<Enums>& b) {
  // Names come from doorTypeText, so they follow the C++ side without a second list. The loop
  // includes BreakDoor and stops there; a door type numbered above it would not reach Lua until
  // this bound is moved.
  for (int i = 0; i <= int(DoorType::BreakDoor); ++i) b.enumValue(doorTypeText(DoorType(i)).c_str(), i);
}
// Takes the numbers from DataSpawn itself, so renumbering there carries over; only a new name has
// to be added by hand.
void describeSpawnType(engine::ClassBuilder<Enums>& b) {
  b.enumValue("Player", DataSpawn::Player).enumValue("Monster", DataSpawn::Monster);
  b.enumValue("Enemy", DataSpawn::Enemy).enumValue("Count", DataSpawn::Count);
}

void describeObstacleTarget(engine::ClassBuilder<Enums>& b) {
  b.enumValue("Player", int(ObstacleTarget::Player)).enumValue("Monster", int(ObstacleTarget::Monster));
  b.enumValue("All", int(ObstacleTarget::All));
}

void describeAvatarPartsType(engine::ClassBuilder<Enums>& b) {
  // The numbers jump from 6 to 10 and from 12 to 99, so a loop from the first to the last value
  // would meet numbers without a name.
  const std::pair<const char*, int> v[] = {{"None", 0},  {"Weapon", 1}, {"Helmet", 2}, {"Hand", 3},     {"Body", 4},
                                           {"Shoe", 5},  {"Glove", 6},  {"Face", 10},  {"Hair", 11},    {"Ornament", 12},
                                           {"Hair_Base", 99}};
  for (auto& [n, x] : v) b.enumValue(n, x);
}

void registerEnums(lua_State* L) {
  // The descriptions are function-local statics: each is built on the first call and reused by
  // later ones, so registering into another Lua state repeats only the registerClass calls below.
  // They are held by reference.
  static const engine::ClassDesc& actorType = engine::lua::describeStatic<Enums>("ActorType", describeActorType);
  static const engine::ClassDesc& actorCamp = engine::lua::describeStatic<Enums>("ActorCamp", describeActorCamp);
  static const engine::ClassDesc& actionType = engine::lua::describeStatic<Enums>("ActionType", describeActionType);
  static const engine::ClassDesc& buffType = engine::lua::describeStatic<Enums>("BuffType", describeBuffType);
  static const engine::ClassDesc& entityType = engine::lua::describeStatic<Enums>("ENTITY_TYPE", describeEntityType);
  static const engine::ClassDesc& avatarPartsType =
      engine::lua::describeStatic<Enums>("AvatarPartsType", describeAvatarPartsType);
  static const engine::ClassDesc& doorType = engine::lua::describeStatic<Enums>("DoorType", describeDoorType);
  static const engine::ClassDesc& obstacleTarget =
      engine::lua::describeStatic<Enums>("ObstacleTarget", describeObstacleTarget);
  // Nested in the class table DataSpawn, which its own registration then fills.
  static const engine::ClassDesc& spawnType = engine::lua::describeStatic<Enums>("DataSpawn.Type", describeSpawnType);
  // A description missing from this list is built but never registered, so a new enumeration needs
  // an entry here as well as a static above.
  for (const engine::ClassDesc* d : {&actorType, &actorCamp, &actionType, &buffType, &entityType, &avatarPartsType, &doorType, &spawnType,
                                   &obstacleTarget})
    engine::lua::registerClass(L, *d);
  // Must follow the registration loop, which supplies the ActionType table looked up here.
  lua_getglobal(L, "ActionType");
  // lua_getmetatable pushes nothing when there is no metatable, so the pop inside this block
  // belongs to the success path alone.
  if (lua_getmetatable(L, -1)) {
    lua_pushcfunction(L, actionTypeFromNumber);
    // Consumes the pushed function, leaving the metatable on top of the class table; the two pops
    // that follow remove one each and leave the stack as it was found.
    lua_setfield(L, -2, "__call");
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
}
}  // namespace

// The list is flat and each call stands alone. Base classes such as ActionBase and BTNode are
// listed beside the classes built on them.
void registerClasses() {
  touch<LevelBattle>();
  touch<Actor>();
  touch<PlayerController>();
  touch<PlayerInput>();
  touch<ActionAttack>();
  touch<PetController>();
  touch<MonsterController>();
  touch<EntityController>();
  touch<EntityUIController>();
  touch<PoolMrg>();
  touch<PoolMonsterLb>();
  touch<PoolPlayerLb>();
  touch<PoolPetLb>();
  touch<PoolCritLb>();
  touch<ActionBase>();
  touch<ActionIdle>();
  touch<ActionMoveBase>();
  touch<ActionMove>();
  touch<ActionMoveJoy>();
  touch<ActionPursuit>();
  touch<ActionDead>();
  touch<ActionRelive>();
  touch<ActionTimedPose>();
  touch<ActionEnter>();
  touch<ActionOut>();
  touch<ActionIdle2>();
  touch<ActionPerform>();
  touch<ActionMrg>();
  touch<SkillBase>();
  touch<SkillAction>();
  touch<SkillEffect>();
  touch<SkillActionDealDamage>();
  touch<SkillActionEffect>();
  touch<SkillActionEffectFireWall>();
  touch<SkillActionEffectTarget>();
  touch<SkillActionEffectToad>();
  touch<SkillActionEffectBullet>();
  touch<SkillBullet>();
  touch<SkillActionEffectMove>();
  touch<SkillActionEffectSM>();
  touch<SkillActionPlayAnim>();
  touch<SkillActionSummon>();
  touch<SkillAttractMonster>();
  touch<SkillEffectAttract>();
  touch<SkillEffectFireWall>();
  touch<SkillSMEffect>();
  touch<DrawTool>();
  touch<IngnoreTimeScale>();
  touch<RealTimeParticle>();
  touch<PlayParticleOnEnable>();
  touch<ReplayEffectOnEnable>();
  touch<PlayParticleOnAniEvent>();
  touch<ParticleMatAdd>();
  touch<RendererQueue>();
  touch<EffectAdjustScreen>();
  touch<FX2Target>();
  touch<ResetCapBox>();
  touch<FlatShading>();
  touch<EffectMoveTexture>();
  touch<EffectArrowRotateToTarget>();
  touch<UvScrollAnimation>();
  touch<DelayDestroy>();
  touch<DestroySelfDelayTime>();
  touch<Delay>();
  touch<DelayActiveObjects>();
  touch<TimeScale>();
  touch<CameraGray>();
  touch<AnimatorBehaviour>();
  touch<AnimationEventLisiener>();
  touch<HurtColor>();
  touch<CSBuffBase>();
  touch<BaseAI>();
  touch<BaseAINormal>();
  touch<ChestMonsterAI>();
  touch<WormAI>();
  touch<GuildBossAI>();
  touch<MonsterController>();
  touch<MonsterDetectArea>();
  touch<TrapController>();
  touch<TrapDetectArea>();
  touch<PvpController>();
  touch<PetAI>();
  touch<GuidePetAI>();
  touch<PvpAI>();
  touch<FSMActor>();
  touch<BattleLabelManager>();
  touch<BattleLabelObj>();
  touch<CSBuffTimed>();
  touch<CSBuffVertigo>();
  touch<CSBuffSign>();
  touch<CSBuffImmune>();
  touch<CSBuffSilent>();
  touch<CSBuffAbsorb>();
  touch<CSBuffDamage>();
  touch<CSBuffSheep>();
  touch<CameraShake>();
  touch<FollowCamera>();
  touch<TurnCamera>();
  touch<PlayerSign>();
  touch<Room>();
  touch<MapNode>();
  touch<MapJoin>();
  touch<MapRoom>();
  touch<DataRoom>();
  touch<DataSpawn>();
  touch<MinimapData>();
  touch<RoomJoinPoint>();
  touch<MapMakerBase>();
  touch<MapMaker>();
  touch<MapMaker2>();
  touch<TestMapUI>();
  touch<DoorManager>();
  touch<DoorTrigger>();
  touch<DoorUIInfo>();
  touch<AStarNavMeshAdd>();
  touch<AStarNavMeshLink>();
  touch<FogWar>();
  touch<Obstacles>();
  touch<LevelChange>();
  touch<ObstructTransparent>();
  touch<MinimapCamera>();
  touch<RoomOptimizer>();
  touch<RoomTrigger>();
  touch<Spawn>();
  touch<SpawnPoint>();
  touch<SceneOneRoom>();
  touch<SphereIdent>();
  touch<PrintAStarPath>();
  touch<PVXActor>();
  touch<BTAction>();
  touch<BTAI>();
  touch<BTNode>();
  touch<BTDecision>();
  touch<BTNodeLine>();
  touch<BTNodeParallel>();
  touch<BTNodeReset>();
  touch<BTNodePriority>();
  touch<BTNodeSelector>();
  touch<BTNodeSequence>();
  touch<AvatarParts>();
  touch<AvatarBehaviour>();
  touch<AvatarClothCapsule>();
  touch<ReplaceModel>();
  touch<DropItemBase>();
  touch<DropItem>();
  touch<DieDropItem>();
  touch<EffectDropAndFly>();
  touch<EffectDropAndMoveToTarget>();
  // The home base's drops fly with the battle's coin flight.
  HomeEntityManager::playDropAndFly = [](engine::SceneObject* piece, engine::SceneObject* target) {
    // A null piece is ignored, while the target is passed on unchecked. getOrAddComponent reuses a
    // flight component already on the piece, so replaying does not stack a second one.
    if (piece) piece->getOrAddComponent<EffectDropAndFly>()->play(target, false);
  };
  // Only the function is handed over here; the enumerations are built when it is called with a Lua
  // state.
  engine::lua::addRegistrar(registerEnums);
  // The same reset runs in resetStatics, so the first run and later runs begin with the same
  // action states.
  ActionMrg::resetStates();
}

// Covers statics that outlive a battle's scene objects. A new static that changes during play has
// to be reset here or in one of the called functions, or its value carries over into the next run.
void resetStatics() {
  LevelBattle::resetStatics();
  PlayerInput::resetStatics();
  PoolMrg::resetStatics();
  ActionBase::resetStatics();
  ActionMrg::resetStates();
  // These two are plain values without a reset function of their own, so their starting values are
  // written out here and must match their definitions.
  Obstacles::Offset = 0.1f;
  PrintAStarPath::m_IsPrintPath = true;
}

}  // namespace tessar::battle
