/*
 * Decides what an actor does next and mostly asks for it through action requests on the actor. The
 * base supplies the points to walk to, the start of an attack and the think timer, and each kind's
 * doUpdate combines them. In the ordinary monster and the guild boss a decision ends the step, so
 * the order of the checks is the priority of the actions. Those two wait for the think timer,
 * while the chest monster and the worm can act on every step.
 */
#include "src/units/BaseAI.h"

#include "engine/core/Device.h"
#include "engine/core/Log.h"
#include "src/battle/Actor.h"
#include "src/battle/LevelBattle.h"
#include "src/battle/PlayerController.h"
#include "src/core/Util.h"
#include "src/skills/SkillBase.h"
#include "src/units/MonsterController.h"
#include "src/units/UnitsUtil.h"

namespace tessar {

using engine::SceneObject;
using engine::Vec3;

namespace ai {
engine::ValueArray movePoint(const Vec3& p) { return {p.x, p.y, p.z}; }

Actor* targetActor(const Actor& a) { return Actor::of(a.m_target.get()); }
}  // namespace ai

BaseAI::BaseAI(Actor* actor) : m_masterActor(actor) {}

void BaseAI::moveTo(const Vec3& p) {
  if (Actor* a = actor()) a->transSelfAction(ActionType::Move, ai::movePoint(p));
}

void BaseAI::doPursuit() {
  if (Actor* a = actor()) a->transSelfAction(ActionType::Pursuit, engine::ValueArray{engine::Value(a->m_target.get())});
}

void BaseAI::doPatrol() { moveTo(getRandomPos()); }

Vec3 BaseAI::getRandomPos() {
  Actor* a = actor();
  if (!a) return Vec3(0);
  Vec3 me = a->sceneObject()->position();
  // Up to 60 draws. From (5, 0, 5), x = -2 and z = 1 give (3, 0, 6), which is returned if it can
  // be walked on.
  for (int i = 0; i < 60; ++i) {
    int x = engine::Random::range(-2, 2);
    int z = engine::Random::range(-2, 2);
    Vec3 p = me + Vec3(float(x), 0, float(z));
    if (LevelBattle::canMove(p)) return p;
  }
  return me;
}

Vec3 BaseAI::randPos(float radius, const Vec3& p) {
  float angle = float(engine::Random::range(0, 360));
  return Vec3(p.x + radius * std::cos(angle), p.y, p.z + radius * std::sin(angle));
}

Vec3 BaseAI::getPlayerRadiusPos(float radius, const Vec3& p) {
  for (int i = 0; i < 31; ++i) {
    Vec3 c = randPos(radius, p);
    if (LevelBattle::canMove(c)) return c;
  }
  // After 31 blocked draws the centre itself is returned, so moveFarPlayer still has a
  // destination.
  return p;
}

void BaseAI::moveFarPlayer(float radius, const Vec3& p) { moveTo(getPlayerRadiusPos(radius, p)); }

void BaseAI::doAttack(int32_t skillId) {
  Actor* a = actor();
  if (!a) return;
  if (skillId == 0) {
    a->transSelfAction(ActionType::Attack, a->m_normalSkillId);
    return;
  }
  if (a->m_bSkillWarning) return;  // tried again at the next decision
  a->showSkillWarning(skillId);
}

void BaseAI::doFallback() {
  if (auto* m = dynamic_cast<MonsterController*>(actor())) m->doFallback();
}

bool BaseAI::canUseSkill() { return actor() && actor()->canUseSkill(); }
bool BaseAI::canUseNormalSkill() { return actor() && actor()->canUseNormalSkill(); }
bool BaseAI::inAttackRange() { return actor() && actor()->isInRange(); }

bool BaseAI::sheepStep(float tk) {
  Actor* a = actor();
  if (!a || !a->isSheepBuff()) return false;
  _curSheepTime += tk;
  // Before the 2 seconds are up nothing is started, but the result is already true, so the caller
  // makes no other decision.
  if (_curSheepTime >= 2) doPatrol();
  return true;
}

bool BaseAI::thinkDue(float tk) {
  m_curTime += tk;
  if (m_curTime < m_thinkTime) return false;
  // The excess is dropped: with a think time of 0.5 and steps of 0.2, a decision falls due at 0.6
  // and the count restarts from 0, not 0.1.
  m_curTime = 0;
  return true;
}

// ---- the ordinary monster ----

void BaseAINormal::doUpdate(float tk) {
  Actor* a = actor();
  // These checks come before the timer, so time spent in other actions does not bring the next
  // decision closer.
  if (!a || m_bPause || !a->IsIdle() || a->m_bAttract) return;
  if (sheepStep(tk)) return;
  if (!thinkDue(tk)) return;
  SceneObject* t = a->m_target.get();
  Actor* ta = ai::targetActor(*a);
  if (!ta || ta->m_death) return;
  if (ta->m_actorCamp == a->m_actorCamp) {
    a->SetTarget(nullptr);
    return;
  }
  // The draw is 0 to 99, so a chance of 30 passes for 30 values in 100. If no skill is ready, the
  // step goes on to the distance checks.
  if (engine::Random::range(0, 100) < a->m_skill_chance) {
    a->m_think_skillId = a->getCanUseRandomSkillId();
    if (a->m_think_skillId != 0) {
      doAttack(a->m_think_skillId);
      return;
    }
  }
  float d = glm::length(t->position() - a->sceneObject()->position());
  // Standing too close comes before attacking: at scale 2 the limit is 0.7, and the monster steps
  // to a point 1.2 from its target. When it is in range but the normal skill is not ready, it
  // waits.
  if (d <= 0.35f * a->m_scale) moveFarPlayer(1.2f, t->position());
  else if (a->canUseNormalSkill()) doAttack(0);
  else if (!a->isInRange()) doPursuit();
}

// ---- the chest monster ----

ChestMonsterAI::ChestMonsterAI(Actor* actor) : BaseAI(actor), m_master(actor) {}

void ChestMonsterAI::doUpdate(float tk) {
  Actor* a = actor();
  if (!a || !a->m_bFirstActive) return;
  a->m_surviveTime -= tk;
  // There is no think timer here, so a new walk is asked for at each idle step. When the time is
  // up the wandering just stops.
  if (a->m_surviveTime > 0 && a->IsIdle()) randomMove();
}

void ChestMonsterAI::randomMove() { moveTo(getRandomPos()); }

void ChestMonsterAI::disappear() {
  // Hides first, then deletes: the object is still there for the effect's position and the target
  // check.
  onDisappear();
  onDelete();
}

void ChestMonsterAI::onDisappear() {
  Actor* a = actor();
  if (!a) return;
  if (SceneObject* bar = a->m_bloodPrefab.get()) bar->setActive(false);
  SceneObject* go = a->sceneObject();
  go->setActive(false);
  LevelBattle* lb = LevelBattle::getInstance();
  if (PlayerController* hero = lb ? lb->m_playerController.get() : nullptr)
    if (hero->m_target.get() == go) hero->SetTarget(nullptr);
  m_bDisappear = true;
  units::spawnEffectAt("Arts/FX/Prefab/skillmonster01/skillmonster_chuchang_01", go->position(), go->rotation(), 1);
}

void ChestMonsterAI::onDelete() {
  Actor* a = actor();
  if (!a) return;
  a->OnMonsterDeath();
  if (SceneObject* bar = a->m_bloodPrefab.get()) engine::destroy(bar);
  engine::destroy(a->sceneObject(), 2);
}

// ---- the worm ----

void WormAI::doUpdate(float) {
  Actor* a = actor();
  if (!a) return;
  Actor* ta = ai::targetActor(*a);
  bool live = ta && !ta->m_death;
  switch (a->getCurStatusType()) {
    case ActionType::Idle:
      if (!live) {
        a->transSelfAction(ActionType::Out);
      } else if (ta->m_actorCamp == a->m_actorCamp) {
        a->SetTarget(nullptr);
      } else if (int32_t s = canAttack()) {
        a->transSelfAction(ActionType::Attack, s);
      }
      break;
    case ActionType::Idle2:
      // Only life is checked here. A target of the worm's own camp also brings it up; Idle then
      // drops that target, and the next idle step sends it down again.
      if (live) a->transSelfAction(ActionType::Enter);
      break;
    default: break;
  }
}

int32_t WormAI::canAttack() {
  Actor* a = actor();
  if (!a || !ai::targetActor(*a)) return 0;
  auto skills = a->m_skill;
  for (auto& [id, s] : skills)
    if (s && s->canUseSkill()) return s->m_skillID;
  return 0;
}

// ---- the guild boss ----

void GuildBossAI::doUpdate(float tk) {
  Actor* a = actor();
  if (!a) return;
  Actor* ta = ai::targetActor(*a);
  if (!ta || ta->m_death) return;
  // Only the hero carries the kill timer; any other target counts as none.
  auto* hero = dynamic_cast<PlayerController*>(ta);
  if (!hero) return;
  // The time is kept on the hero and counted before the idle check, so it also runs while the boss
  // is busy.
  hero->m_iGuildBossTime += tk;
  if (hero->m_iGuildBossTime > 30) {
    a->m_bPriority = true;
    // Buffs are cleared before the new one is added, or that one would be wiped too.
    a->cleanBuff();
    Util::CallMethod("Battle", "addBuff", {engine::Value(a), engine::Value(), 10029, false, 2057});
    killTarget();
    // Going back to 26 instead of 0 makes the next kill skill due after just over 4 seconds more
    // with this hero as target.
    hero->m_iGuildBossTime = 26;
    return;
  }
  if (!a->IsIdle()) return;
  if (!thinkDue(tk)) return;
  Vec3 me = a->sceneObject()->position();
  Vec3 h = hero->sceneObject()->position();
  // The hero's height is replaced by the boss's, so only the flat distance counts: a hero 1 away
  // and 3 higher is at distance 1.
  if (glm::length(Vec3(h.x, me.y, h.z) - me) <= 2) {
    a->m_think_skillId = a->getCanUseRandomSkillId();
    if (a->m_think_skillId != 0) {
      doAttack(a->m_think_skillId);
      return;
    }
  }
  doPursuit();
}

void GuildBossAI::killTarget() {
  // Asks for the attack directly instead of through doAttack, so no skill warning is shown and
  // none can hold it back.
  if (Actor* a = actor()) a->transSelfAction(ActionType::Attack, 2057);
}

}  // namespace tessar
