/*
 * Chases a target until the actor can attack it, and falls back to Idle when the chase cannot go
 * on. doStart takes the target and resetPath starts a search; OnPathComplete stores the points,
 * and doUpdate steers along them until the range check succeeds. Two targets are in play: the
 * state's own m_target is walked to, while the actor's m_target is the one measured for attack
 * range.
 */
#include "src/battle/ActionPursuit.h"

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "src/battle/ActionMrg.h"
#include "src/battle/Actor.h"
#include "src/battle/BattleUtil.h"
#include "src/battle/EntityController.h"
#include "src/battle/LevelBattle.h"
#include "src/core/Util.h"
#include "src/skills/SkillBase.h"
#include "src/units/AnimatorBehaviour.h"
#include "src/units/MonsterController.h"

namespace tessar {

using engine::SceneObject;
using engine::Vec3;

// ---- Pursuit ----

void ActionPursuit::doStart(const engine::ValueArray& param) {
  // A repeated Pursuit request restarts this same object, so the earlier target must not survive a
  // request without one.
  m_target.reset();
  if (!param.empty() && !param[0].isNull()) {
    // Anything but a scene object counts as no target.
    if (auto* obj = dynamic_cast<SceneObject*>(param[0].asObject())) m_target = obj;
    else
      engine::logWarning("[ActionPursuit] the target is not a scene object: '" + param[0].toText() + "'; no target");
  }
  m_IsBeginSearch = false;
  m_IsTargetReached = false;
  if (inAttackRange()) return;  // playAnim attacks
  resetPath();
  CalcHeight();
  if (Actor* a = m_masterActor.get()) SetOnGround(a->sceneObject(), this);
}

bool ActionPursuit::inAttackRange() {
  Actor* a = m_masterActor.get();
  if (!a || !m_target) return false;
  return a->inAttackRange(a->m_target.get());
}

// An entity target can be attacked only if it is of type ET_COMMON_DESTORY_ITEM. After that,
// either the normal skill or the actor's general skill check is enough.
bool ActionPursuit::canAttack() {
  Actor* a = m_masterActor.get();
  if (!a) return false;
  if (SceneObject* t = m_target.get())
    if (auto* e = t->getComponent<EntityController>(); e && e->m_EntityType != ENTITY_TYPE::ET_COMMON_DESTORY_ITEM)
      return false;
  return a->canUseSkill(a->m_normalSkill.get()) || a->canUseSkill();
}

void ActionPursuit::doAttack() {
  if (Actor* a = m_masterActor.get()) a->transSelfAction(ActionType::Attack, a->m_normalSkillId);
}

void ActionPursuit::resetPath() {
  resetTime = 0;
  Actor* a = m_masterActor.get();
  if (!a) return;
  SceneObject* target = m_target.get();
  if (!a->m_target || !target) {
    leaveForIdle();
    return;
  }
  if (auto* monster = dynamic_cast<MonsterController*>(a)) m_destination = monster->getAttackPoint();
  else m_destination = target->position();
  // With the old path dropped, doUpdate takes no step until an answer arrives.
  m_path.reset();
  m_currentWayPoint = 1;
  m_finish = false;
  m_error = false;
  m_IsBeginSearch = true;
  if (!startSearch(m_destination)) leaveForIdle();
}

void ActionPursuit::OnPathComplete(const engine::NavPathPtr& result) {
  if (auto points = pointsOf(result)) m_path = std::move(points);
  else m_error = true;
  m_IsTargetReached = false;
}

// In range but unable to attack, it starts no animation; the next doUpdate then moves on to Idle.
void ActionPursuit::playAnim() {
  if (idleOnStart()) return;
  Actor* a = m_masterActor.get();
  if (!a) return;
  if (!inAttackRange()) {
    if (a->m_animator) a->m_animator->Play("run", -1, 0);
  } else if (canAttack()) {
    doAttack();
  }
}

void ActionPursuit::doUpdate(float tk) {
  Actor* a = m_masterActor.get();
  if (!a) return;
  resetTime += tk;
  CalcHeight();
  // Range is tested before the target and path checks, so an attack does not wait for a pending
  // search.
  if (inAttackRange()) {
    if (canAttack()) doAttack();
    else a->transSelfAction(ActionType::Idle);
    return;
  }
  SceneObject* target = m_target.get();
  if (!target) {
    a->transSelfAction(ActionType::Idle);
    return;
  }
  // A target of the actor's own camp is not chased.
  if (Actor* other = Actor::of(target); other && other->m_actorCamp == a->m_actorCamp) {
    a->transSelfAction(ActionType::Idle);
    return;
  }
  // A monster's end is its attack point, but the re-plan still measures from the target.
  if (resetTime > 1 && glm::length(m_destination - target->position()) > resetDis) {
    // resetPath sets resetTime back to 0, so re-plans made here are more than a second apart.
    resetPath();
    return;
  }
  if (!m_path) return;
  // The index starts at 1, so a path with no points or just one ends here at once, before steer
  // could extend it.
  if (m_currentWayPoint >= int(m_path->size())) {
    m_finish = true;
    if (canAttack()) doAttack();
    else a->transSelfAction(ActionType::Idle);
    return;
  }
  if (!m_IsBeginSearch) return;
  bool near = glm::length(a->sceneObject()->position() - m_destination) < 0.1f;
  if (!canMove() || near || m_IsTargetReached) a->transSelfAction(ActionType::Idle);
  // One more step whether or not Idle took over: the replaced state finishes its call.
  steer(&*m_path);
}

}  // namespace tessar
