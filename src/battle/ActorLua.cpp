// What Lua sees of the actor.
#include <lua.hpp>

#include "engine/core/Time.h"
#include "engine/lua/LuaBind.h"
#include "engine/lua/LuaContainer.h"
#include "src/battle/ActionBase.h"
#include "src/battle/Actor.h"
#include "src/skills/SkillBase.h"
#include "src/units/AnimatorBehaviour.h"
#include "src/units/BaseAI.h"
#include "src/units/CSBuffs.h"

namespace tessar {

using engine::lua::method;
using engine::lua::overloads;

namespace {
// A free function per argument form gives the binding a plain address to take. transSelfAction is
// called with a value array here and with a skill id below, so its bare member name would not say
// which call is meant.
void transByParams(Actor* a, ActionType t, engine::ValueArray p) { a->transSelfAction(t, p); }
void transBySkill(Actor* a, ActionType t, int32_t id) { a->transSelfAction(t, id); }
// The form without arguments is true as soon as one entry of the skill table passes; canUseOne
// asks about the given skill alone.
bool canUseAny(Actor* a) { return a->canUseSkill(); }
bool canUseOne(Actor* a, SkillBase* s) { return a->canUseSkill(s); }
// Scripts pass no time. One call advances the actor by one fixed step, however long the current
// frame took.
void step(Actor* a) { a->UpdateStep(engine::Time::fixedDeltaTime()); }
// Behind Lua's OnDestroy stands this flag alone: no skill is interrupted, no buff ended and
// nothing freed by the call itself.
void destroyHandler(Actor* a) { a->m_death = true; }
// CopyValue from Lua takes a table or another actor's m_attr.
int luaCopyValue(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 0);
  // The actor is argument 1, as in a Lua colon call, and the source of the copy sits at stack
  // index 2. The actor has to be fetched first because the next line asks it for its class
  // description.
  Actor* a = engine::lua::checkObject<Actor>(L, 1);
  // The field is looked up by its registered name, so this string and the one given to b.container
  // in describe must change together. The result is handed to Lua as the number of returned
  // values.
  return engine::lua::assignContainer(L, a, a->classDesc()->findField("m_attr"), 2);
}
}  // namespace

// Registers the actor's members under string names, in two parts: data members and a few methods
// for the class description, then the functions scripts call. The strings are the contract:
// renaming a C++ member is harmless as long as its string stays, while changing a string breaks
// whoever looks it up.
void Actor::describe(engine::ClassBuilder<Actor>& b) {
  using A = Actor;
  // Members given L carry the engine::kLua flag; the others are registered without it. Leaving it
  // off a new member therefore compiles but registers it differently.
  constexpr unsigned L = engine::kLua;
  // ref is used for members that lead to another object, such as m_target or m_normalSkill, field
  // for plain values such as ids and flags, and container for the lists and tables.
  b.ref("m_animator", &A::m_animator, L);
  b.ref("m_fsm", &A::m_fsm, L);
  b.field("m_destination", &A::m_destination, L);
  b.ref("m_target", &A::m_target, L);
  b.container("m_petList", &A::m_petList);
  b.field("m_bColliderMove", &A::m_bColliderMove);
  b.ref("m_bloodPrefab", &A::m_bloodPrefab, L);
  b.field("m_actorType", &A::m_actorType);
  b.field("m_monsterId", &A::m_monsterId);
  b.field("m_uniqueId", &A::m_uniqueId);
  b.field("m_curSkillId", &A::m_curSkillId);
  // The table maps a skill id to a strong reference, so an entry keeps its skill alive until it is
  // erased or replaced.
  b.container("m_skill", &A::m_skill);
  b.ref("m_normalSkill", &A::m_normalSkill, L);
  // luaCopyValue finds this entry by name.
  b.container("m_attr", &A::m_attr);
  b.field("m_actorCamp", &A::m_actorCamp);
  b.field("m_normalSkillId", &A::m_normalSkillId);
  b.field("m_energySkillId", &A::m_energySkillId);
  b.field("m_death", &A::m_death, L);
  b.field("m_high", &A::m_high);
  b.field("m_bloodLabelHigh", &A::m_bloodLabelHigh);
  b.field("m_scale", &A::m_scale);
  b.field("m_bBehead", &A::m_bBehead);
  b.field("m_bFirstActive", &A::m_bFirstActive);
  b.field("m_bFirstBeHit", &A::m_bFirstBeHit);
  b.field("m_surviveTime", &A::m_surviveTime);
  b.field("m_KillNum", &A::m_KillNum, L);
  b.ref("m_curAction", &A::m_curAction, L);
  b.ref("m_baseAi", &A::m_baseAi, L);
  b.field("m_skill_chance", &A::m_skill_chance);
  b.field("m_think_skillId", &A::m_think_skillId, L);
  b.field("m_ai_type", &A::m_ai_type);
  b.field("m_roomId", &A::m_roomId);
  b.container("m_buffs", &A::m_buffs);
  b.field("m_bAttract", &A::m_bAttract, L);
  b.field("m_bBackCitying", &A::m_bBackCitying, L);
  b.field("_pursuit_distance", &A::_pursuit_distance);
  b.field("_view_distance", &A::_view_distance);
  b.field("_bCanBeHit", &A::_bCanBeHit, L);
  b.field("m_beHitCount", &A::m_beHitCount, L);
  b.field("m_bPriority", &A::m_bPriority);
  b.container("m_BeAtks", &A::m_BeAtks);
  // True from showSkillWarning until the wind-up runs out in updateSkillWarningPos or is cut by
  // interruptSkillWarning.
  b.field("m_bSkillWarning", &A::m_bSkillWarning, L);
  b.field("m_bInNormalDungeon", &A::m_bInNormalDungeon);
  b.ref("m_uSkillWarning", &A::m_uSkillWarning, L);
  b.field("m_bOpenMinimap", &A::m_bOpenMinimap, L);
  b.field("m_ground_height", &A::m_ground_height);
  b.field("m_behit_soundId", &A::m_behit_soundId);
  b.field("m_die_soundId", &A::m_die_soundId);
  b.field("m_bGuildBossFin", &A::m_bGuildBossFin, L);
  b.field("_bCommonBattle", &A::_bCommonBattle);
  // Names a skill meant for a single use: once it ends, UpdateSkill erases it from m_skill and
  // sets this back to 0.
  b.field("m_luaAISkillId", &A::m_luaAISkillId, L);
  b.field("m_bAutoOpenDoor", &A::m_bAutoOpenDoor, L);
  b.method("FootStepCallBack1", &A::FootStepCallBack1);
  b.method("FootStepCallBack2", &A::FootStepCallBack2);
  // dismissBloodBar is registered twice, here by member pointer and below as a Lua function, so a
  // change of name has to reach both.
  b.method("dismissBloodBar", &A::dismissBloodBar);

  // method<> makes a Lua entry point out of a member function, or out of a free function whose
  // first parameter is the actor. luaCopyValue is already such an entry point and is passed as it
  // is.
  b.lua("setAttrValue", method<&A::setAttrValue>);
  b.lua("getAttrValue", method<&A::getAttrValue>);
  b.lua("CopyValue", luaCopyValue);
  b.lua("AddHpToMax", method<&A::AddHpToMax>);
  b.lua("loadActionEffect", method<&A::loadActionEffect>);
  b.lua("showActionEffect", method<&A::showActionEffect>);
  b.lua("showSkillWarning", method<&A::showSkillWarning>);
  b.lua("interruptSkillWarning", method<&A::interruptSkillWarning>);
  b.lua("ShowShadow", method<&A::ShowShadow>);
  b.lua("setAIPause", method<&A::setAIPause>);
  b.lua("UpdateStep", method<&step>);
  b.lua("AddSkill", method<&A::AddSkill>);
  b.lua("UpdateSkill", method<&A::UpdateSkill>);
  b.lua("resetSkillCd", method<&A::resetSkillCd>);
  b.lua("resetAllSkillId", method<&A::resetAllSkillId>);
  b.lua("Init", method<&A::Init>);
  b.lua("InitAttr", method<&A::InitAttr>);
  b.lua("showEffect", method<&A::showEffect>);
  b.lua("OnDestroy", method<&destroyHandler>);
  b.lua("cleanBuff", method<&A::cleanBuff>);
  b.lua("OnDamage", method<&A::OnDamage>);
  b.lua("OnDeath", method<&A::OnDeath>);
  b.lua("DealDamage", method<&A::DealDamage>);
  b.lua("showBeheadLabel", method<&A::showBeheadLabel>);
  b.lua("showLoseBloodLabel", method<&A::showLoseBloodLabel>);
  b.lua("showAddMagicLabel", method<&A::showAddMagicLabel>);
  b.lua("showAddBloodLabel", method<&A::showAddBloodLabel>);
  b.lua("showAddPlayerBloodLabel", method<&A::showAddPlayerBloodLabel>);
  b.lua("OnMonsterDeath", method<&A::OnMonsterDeath>);
  b.lua("showLabel", method<&A::showLabel>);
  b.lua("RefreshBloodBar", method<&A::RefreshBloodBar>);
  b.lua("dismissBloodBar", method<&A::dismissBloodBar>);
  // The buff type arrives as a plain integer; addBuff logs and ignores a number that is no known
  // type.
  b.lua("addBuff", method<&A::addBuff>);
  b.lua("isAbsorbBuff", method<&A::isAbsorbBuff>);
  b.lua("SetDestination", method<&A::SetDestination>);
  b.lua("SetTarget", method<&A::SetTarget>);
  b.lua("CreateCurSkill", method<&A::CreateCurSkill>);
  b.lua("canUseSkill", overloads<&canUseAny, &canUseOne>);
  b.lua("canUseNormalSkill", method<&A::canUseNormalSkill>);
  b.lua("isInRange", method<&A::isInRange>);
  b.lua("canMove2Target", method<&A::canMove2Target>);
  b.lua("SwitchState", method<&A::SwitchState>);
  b.lua("transSelfAction", overloads<&transBySkill, &transByParams>);
  b.lua("playSkill", method<&A::playSkill>);
  b.lua("interruptCurSkill", method<&A::interruptCurSkill>);
  b.lua("getRoomTransformById", method<&A::getRoomTransformById>);
  b.lua("sendEnterRoom2Server", method<&A::sendEnterRoom2Server>);
  b.lua("getPlayerPosByServer", method<&A::getPlayerPosByServer>);
  // Scripts must use this exact spelling, as they must for IsChagingPos below.
  b.lua("getPlayerLoaclPos", method<&A::getPlayerLoaclPos>);
  b.lua("getCurStatusType", method<&A::getCurStatusType>);
  b.lua("canMove", method<&A::canMove>);
  b.lua("canAttack", method<&A::canAttack>);
  b.lua("canPursuit", method<&A::canPursuit>);
  b.lua("canBeHit", method<&A::canBeHit>);
  // For an actor that is not a player, 0 means that no skill can be used now. A player gets its
  // normal skill id without that check.
  b.lua("getCanUseSkillId", method<&A::getCanUseSkillId>);
  b.lua("getCanUseRandomSkillId", method<&A::getCanUseRandomSkillId>);
  b.lua("inAttackRange", method<&A::inAttackRange>);
  b.lua("cleanSkill", method<&A::cleanSkill>);
  b.lua("updateNormalSkill", method<&A::updateNormalSkill>);
  b.lua("removeEnergySkill", method<&A::removeEnergySkill>);
  b.lua("updateEnergySkill", method<&A::updateEnergySkill>);
  b.lua("isVertigoBuff", method<&A::isVertigoBuff>);
  b.lua("isSheepBuff", method<&A::isSheepBuff>);
  b.lua("isSilentBuff", method<&A::isSilentBuff>);
  b.lua("isImmuneBuff", method<&A::isImmuneBuff>);
  b.lua("isSignBuff", method<&A::isSignBuff>);
  b.lua("onSkillEnd", method<&A::onSkillEnd>);
  b.lua("SetPet", method<&A::SetPet>);
  // The list may hold null entries, so a script has to test each pet before using it.
  b.lua("GetPet", method<&A::GetPet>);
  b.lua("backCityStatus", method<&A::backCityStatus>);
  b.lua("moveToTargetMinimap", method<&A::moveToTargetMinimap>);
  b.lua("setChildEffPos", method<&A::setChildEffPos>);
  b.lua("IsMove", method<&A::IsMove>);
  b.lua("IsChagingPos", method<&A::IsChagingPos>);
  b.lua("IsIdle", method<&A::IsIdle>);
}

}  // namespace tessar
