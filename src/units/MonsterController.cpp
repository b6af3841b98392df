/*
 * Runs a monster from spawn to removal and wakes it through a trigger sphere. The trigger sets the
 * target, widens the sphere to the pursuit distance and fetches cooldowns from Lua; doFallback
 * undoes this by dropping the target, going home and narrowing the sphere again. Claims on the
 * places around a hero are kept on both sides, as an index in the monster and a handle in the
 * hero's m_attackPointTarget, so a claim must be released while the old target is still set.
 * Scripted exits run as a chain of delayed calls by name.
 */
#include "src/units/MonsterController.h"

#include "engine/core/Log.h"
#include "engine/lua/LuaBind.h"
#include "engine/physics/Colliders.h"
#include "src/battle/ActionMrg.h"
#include "src/battle/BattleUtil.h"
#include "src/battle/LevelBattle.h"
#include "src/battle/PlayerController.h"
#include "src/core/Util.h"
#include "src/skills/SkillBase.h"
#include "src/skills/TimedEffects.h"
#include "src/units/BaseAI.h"
#include "src/units/CSBuffBase.h"
#include "src/units/UnitsUtil.h"

namespace tessar {

using engine::SceneObject;
using engine::Vec3;
using engine::lua::method;

void MonsterController::describe(engine::ClassBuilder<MonsterController>& b) {
  using M = MonsterController;
  constexpr unsigned L = engine::kLua;
  b.field("m_monsterName", &M::m_monsterName, L);
  b.field("percent", &M::percent);
  b.field("m_attackPointIndex", &M::m_attackPointIndex, L);
  b.field("SpawnPosition", &M::SpawnPosition, L);
  b.field("m_lifeTimeExplode", &M::m_lifeTimeExplode);
  b.field("m_aiParam", &M::m_aiParam);
  // These two are the targets of invoke in the exit chain, so the names must match the strings
  // used there.
  b.method("dismissGameObject", &M::dismissGameObject);
  b.method("onDelete", &M::onDelete);
  b.lua("SetMonsterId", method<&M::SetMonsterId>);
  b.lua("doFallback", method<&M::doFallback>);
  b.lua("updateAttackPoint", method<&M::updateAttackPoint>);
  b.lua("getAttackPoint", method<&M::getAttackPoint>);
  b.lua("ResetToSpwanPosition", method<&M::ResetToSpwanPosition>);
  b.lua("onDisappear", method<&M::onDisappear>);
  b.lua("showBeActiveEffByLeader", method<&M::showBeActiveEffByLeader>);
}

void MonsterController::Init() {
  m_actorCamp = ActorCamp::Monster;
  switch (m_ai_type) {
    case AiType::Normal:
      // A trap of the normal kind runs without an AI, so code that uses m_baseAi has to allow for
      // null.
      if (m_actorType == ActorType::Trap) m_baseAi.reset();
      else m_baseAi = engine::makeShared<BaseAINormal>(this);
      break;
    case AiType::RunAway: m_baseAi = engine::makeShared<ChestMonsterAI>(this); break;
    case AiType::Worm: m_baseAi = engine::makeShared<WormAI>(this); break;
    case AiType::Explode:
    case AiType::Summon:
    case AiType::Captain:
    case AiType::GuideLevelBoss: m_baseAi = engine::makeShared<BaseAINormal>(this); break;
    case AiType::GuildBoss: m_baseAi = engine::makeShared<GuildBossAI>(this); break;
    default: break;  // no AI of its own; whatever Lua gave stays
  }
  // Home is wherever the object stands at this moment, so it must be placed before Init;
  // doFallback brings it back here.
  SpawnPosition = sceneObject()->position();
  Actor::Init();
}

// The id is not used; the call serves to enter the monster in the running battle's list, and does
// nothing without a battle.
void MonsterController::SetMonsterId(int32_t) {
  if (LevelBattle* lb = LevelBattle::getInstance()) lb->addMonster2List(this);
}

// ---- target and attack points ----

PlayerController* MonsterController::heroTarget() const {
  // Null also when the target is an actor other than a player, so points are claimed around heroes
  // alone.
  SceneObject* t = m_target.get();
  return t ? t->getComponent<PlayerController>() : nullptr;
}

// Finds the hero through the current m_target, so it has to run before the target changes. The
// index goes back to -1 even when the hero is gone.
void MonsterController::releaseAttackPoint() {
  if (m_attackPointIndex == -1) return;
  if (PlayerController* hero = heroTarget()) {
    size_t i = size_t(m_attackPointIndex);
    // Only this monster's own claim is cleared.
    if (i < hero->m_attackPointTarget.size() && hero->m_attackPointTarget[i].get() == this)
      hero->m_attackPointTarget[i].reset();
  }
  m_attackPointIndex = -1;
}

void MonsterController::SetTarget(SceneObject* target) {
  // While m_bAttract is set, a call ends with no target, whatever was passed in.
  if (m_bAttract) {
    m_target.reset();
    return;
  }
  if (target) {
    auto* hero = target->getComponent<PlayerController>();
    // In dungeon mode a hero in another room is refused and the present target stays. A null
    // target skips this test, so clearing works in any room.
    if (hero && hero->m_roomId != m_roomId && units::gameMode() == units::kDungeonMode) return;
  }
  // The order matters: release the point at the old hero, switch the target, then claim a point at
  // the new one.
  releaseAttackPoint();
  Actor::SetTarget(target);
  updateAttackPoint();
}

Vec3 MonsterController::updateAttackPoint() {
  // Its own point is freed first, so it competes again with the others and the monster may keep
  // it.
  releaseAttackPoint();
  if (PlayerController* hero = heroTarget()) {
    Vec3 heroPos = hero->sceneObject()->position();
    Vec3 me = sceneObject()->position();
    // Offsets and claims are two separate arrays, so the shorter one bounds the search.
    size_t n = std::min(hero->m_attackPoints.size(), hero->m_attackPointTarget.size());
    int best = -1;
    float bestDist = 0;
    for (size_t i = 0; i < n; ++i) {
      if (hero->m_attackPointTarget[i].get()) continue;
      Vec3 p = heroPos + hero->m_attackPoints[i];
      if (!LevelBattle::canMove(p)) continue;
      float d = glm::length(p - me);
      // For distances 3, 1.5 and 2 with the second point taken, index 2 wins. On a tie the lower
      // index stays, because the comparison is strict.
      if (best == -1 || d < bestDist) {
        best = int(i);
        bestDist = d;
      }
    }
    // With no free walkable point the index remains -1, and getAttackPoint answers with the hero's
    // own position.
    if (best != -1) {
      m_attackPointIndex = best;
      hero->m_attackPointTarget[size_t(best)] = this;
    }
  }
  return getAttackPoint();
}

Vec3 MonsterController::getAttackPoint() {
  SceneObject* t = m_target.get();
  if (!t) return Vec3(0);
  PlayerController* hero = heroTarget();
  if (!hero || m_attackPointIndex < 0 || size_t(m_attackPointIndex) >= hero->m_attackPoints.size()) return t->position();
  // The stored point is an offset, so the result follows the hero as it moves without a new claim.
  return t->position() + hero->m_attackPoints[size_t(m_attackPointIndex)];
}

// ---- home, death and the scripted exits ----

engine::SphereCollider* MonsterController::detectSphere() const {
  SceneObject* d = sceneObject()->findChild("detect");
  return d ? d->getComponent<engine::SphereCollider>() : nullptr;
}

void MonsterController::doFallback() {
  SetTarget(nullptr);
  m_bFirstBeHit = true;
  // Ending a buff may change m_buffs, so the loop walks a copy.
  auto buffs = m_buffs;
  for (auto& b : buffs)
    if (b) b->doEnd();
  Util::CallMethod("Battle", "monsterDoFallCallLua", {engine::Value(this)});
  ResetToSpwanPosition();
  AddHpToMax();
  transSelfAction(ActionType::Idle);
  // Takes back the widening done in onTriggerEnter, so the monster notices enemies at its view
  // distance again.
  if (engine::SphereCollider* s = detectSphere()) s->setRadius(_view_distance);
}

void MonsterController::ResetToSpwanPosition() { sceneObject()->setPosition(SpawnPosition); }

void MonsterController::OnDeath() {
  if (m_ai_type != AiType::GuideLevelBoss) {
    Actor::OnDeath();
    transSelfAction(ActionType::Dead);
    return;
  }
  // The tutorial boss does not die: its last skill plays once, the rest belongs to Lua.
  if (isCastLastSkill) return;
  isCastLastSkill = true;
  // The skill is created before the action that asks for it by number. If Lua supplies none, a
  // warning is logged and the action is still requested.
  Util::CallMethod("Battle", "createSkill", {2056, engine::Value(this)});
  if (!skillById(2056)) engine::logWarning("[MonsterController] OnDeath(): Battle.createSkill gave " + sceneObject()->name() + " no skill 2056");
  transSelfAction(ActionType::Attack, 2056);
}

void MonsterController::rageCheck() {
  if (m_ai_type != AiType::GuideLevelBoss || isCastLastSkill || m_death) return;
  // With percent 0.5 and upper_hp 1000 the rage starts below 500; at exactly 500 it does not.
  if (!(getAttrValue("hp") < getAttrValue("upper_hp") * percent)) return;
  isCastLastSkill = true;
  Util::CallMethod("GuideManager", "onTipShow", {"OnGuideBossCrazy"});
  Util::CallMethod("GuideManager", "GetBoss", {engine::Value(this)});
  // Pauses the boss and sets both fighters idle after Lua has been told, which leaves the scene to
  // the guide.
  if (m_baseAi) m_baseAi->m_bPause = true;
  transSelfAction(ActionType::Idle);
  LevelBattle* lb = LevelBattle::getInstance();
  if (PlayerController* hero = lb ? lb->m_playerController.get() : nullptr) {
    hero->m_bBackCitying = true;
    hero->transSelfAction(ActionType::Idle);
  }
}

void MonsterController::UpdateStep(float dt) {
  // Runs ahead of the base step, so that step already finds the pause and the idle action in
  // place.
  rageCheck();
  Actor::UpdateStep(dt);
}

void MonsterController::onDisappear() {
  // Taken off the battle's list at the start of the exit, whatever the AI kind, while the object
  // itself lives on.
  if (LevelBattle* lb = LevelBattle::getInstance()) lb->removeMonsterList(this);
  if (m_ai_type == AiType::RunAway) {
    _bCanBeHit = false;
    if (auto* chest = dynamic_cast<ChestMonsterAI*>(m_baseAi.get())) {
      // disappear() may lead to m_baseAi being replaced or cleared; the extra reference keeps the
      // AI alive until the call returns.
      engine::Strong<BaseAI> keep = m_baseAi;
      chest->disappear();
    } else {
      engine::logWarning("[MonsterController] onDisappear(): " + sceneObject()->name() + " has no chest AI; it stays");
    }
  } else if (m_ai_type == AiType::Explode) {
    _bCanBeHit = false;
    int32_t skillId = 0;
    if (ActionMrg::attackSkillId({m_aiParam}, skillId)) {
      transSelfAction(ActionType::Attack, skillId);
    } else {
      engine::logWarning("[MonsterController] onDisappear(): m_aiParam '" + m_aiParam + "' of " + sceneObject()->name() +
                         " is no skill id; it vanishes without its blast");
    }
    if (m_baseAi) m_baseAi->m_bPause = true;
    // Starts the timed exit: hidden after 1.5 s, then onDelete 0.5 s later, so 2 s after this
    // call. It is scheduled even when no blast skill was found.
    invoke("dismissGameObject", 1.5f);
  }
}

void MonsterController::dismissGameObject() {
  sceneObject()->setActive(false);
  invoke("onDelete", 0.5f);
}

void MonsterController::onDelete() {
  // Marked dead before OnMonsterDeath, so whatever that call reaches sees the flag set. The health
  // bar goes at once, the body with a delay of 2.
  m_death = true;
  OnMonsterDeath();
  if (SceneObject* bar = m_bloodPrefab.get()) engine::destroy(bar);
  engine::destroy(sceneObject(), 2);
}

void MonsterController::showBeActiveEffByLeader() {
  units::instantiateFor(this, "Arts/FX/Prefab/skillmonster01/buff_faxian", [this](SceneObject* eff) {
    if (!eff) return;
    eff->setParent(sceneObject(), false);
    eff->setLocalPosition(Vec3(0, m_high, 0));
    // The effect removes itself, so no reference to it has to be kept.
    eff->addComponent<DelayDestroy>()->delayTime = 1;
  });
}

// ---- the detection sphere ----

void MonsterDetectArea::describe(engine::ClassBuilder<MonsterDetectArea>& b) {
  b.hiddenFromLua();
  b.field("drawGizmos", &MonsterDetectArea::drawGizmos, engine::kSerialized);
}

void MonsterDetectArea::awake() {
  SceneObject* parent = sceneObject()->parent();
  MonsterController* m = parent ? parent->getComponent<MonsterController>() : nullptr;
  m_controller = m;
  engine::SphereCollider* s = m ? m->detectSphere() : nullptr;
  _sphereCollider = s;
  if (!m || !s) {
    engine::logWarning("[MonsterDetectArea] " + sceneObject()->name() +
                       (m ? ": its monster has no \"detect\" sphere" : ": no monster on the parent") + "; detection is off");
    // Switched off when the monster or the sphere is missing; both trigger handlers test enabled()
    // themselves before doing anything.
    setEnabled(false);
  }
}

void MonsterDetectArea::onTriggerEnter(engine::Collider* other) {
  MonsterController* m = m_controller.get();
  if (!enabled() || !m || !other) return;
  LevelBattle* lb = LevelBattle::getInstance();
  if (lb && lb->PVX_BATTLE) return;
  SceneObject* enemy = other->sceneObject();
  Actor* a = Actor::of(enemy);
  // Scenery without an actor, pets and members of the monster's own camp do not wake it.
  if (!a || a->m_actorType == ActorType::Pet || a->m_actorCamp == m->m_actorCamp) return;
  // The Lua call in pullSkillCooldowns may remove the monster, so the handle is asked again before
  // the captain test.
  engine::Handle<MonsterController> keep(m);
  m->SetTarget(enemy);
  if (engine::SphereCollider* s = _sphereCollider.get()) s->setRadius(m->_pursuit_distance);
  m->m_bFirstActive = true;
  pullSkillCooldowns(*m);
  if (keep && m->m_ai_type == AiType::Captain) roomAlert(*m, enemy);
}

void MonsterDetectArea::pullSkillCooldowns(MonsterController& m) {
  LuaResults r = Util::CallMethod("Battle", "activeMonsterAndGetCd", {m.m_uniqueId});
  std::optional<float> cd = battle::firstNumber(r);
  // Tests for a missing number and not for zero, so a cooldown of 0 from Lua is applied.
  if (!cd) {
    engine::logWarning("[MonsterDetectArea] Battle.activeMonsterAndGetCd(" + m.m_uniqueId +
                       ") gave no number; the cooldowns stay");
    return;
  }
  // The one number goes to every special skill; normal skills keep their own cooldown.
  for (auto& [id, s] : m.m_skill)
    if (s && !s->m_bNormalSkill) s->m_cd = *cd;
}

void MonsterDetectArea::roomAlert(MonsterController& captain, SceneObject* enemy) {
  LevelBattle* lb = LevelBattle::getInstance();
  if (!lb) return;
  // Collected as handles first, since the calls below may change the battle's list or destroy a
  // member of it.
  std::vector<engine::Handle<Actor>> room;
  for (auto& h : lb->m_monsterList) {
    Actor* a = h.get();
    if (a && !a->m_death && a->m_roomId == captain.m_roomId) room.push_back(h);
  }
  for (auto& h : room) {
    auto* a = dynamic_cast<MonsterController*>(h.get());
    bool plain = a && (a->m_actorType == ActorType::Normal_Monster || a->m_actorType == ActorType::Elite_Monster);
    // The alert effect is for monsters that had no target yet, so this pass has to come before the
    // one that gives them the enemy.
    if (plain && a->m_ai_type != AiType::Captain && !a->m_target) a->showBeActiveEffByLeader();
  }
  // The list is not filtered by kind, so a captain that is listed and alive receives the target
  // again as well.
  for (auto& h : room)
    if (Actor* a = h.get()) a->SetTarget(enemy);
}

void MonsterDetectArea::onTriggerStay(engine::Collider*) {
  MonsterController* m = m_controller.get();
  if (!enabled() || !m || m->m_target) return;
  LevelBattle* lb = LevelBattle::getInstance();
  if (lb && lb->PVX_BATTLE) return;
  // Serves a monster that lost its target while something is still inside the sphere, when no new
  // enter event comes. Lua gets twice the view distance: 4 becomes 8.
  Util::CallMethod("Battle", "joyAttackCallLuaAndTarget", {2 * m->_view_distance, engine::Value(m)});
}

}  // namespace tessar
