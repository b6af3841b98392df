/*
 * Plays one skill and returns the actor to Idle. doStart finds the skill, asking Lua to create it
 * if the actor lacks it, and copies its timing into the state; doUpdate then runs on those copies,
 * advancing a clock and walking towards m_destination inside the move window. A start without a
 * usable skill ends through leaveForIdle.
 */
#include "src/battle/ActionAttack.h"

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "src/battle/ActionMrg.h"
#include "src/battle/Actor.h"
#include "src/battle/BattleUtil.h"
#include "src/battle/LevelBattle.h"
#include "src/core/Util.h"
#include "src/skills/SkillBase.h"

namespace tessar {

using engine::SceneObject;
using engine::Vec3;

void ActionAttack::doStart(const engine::ValueArray& param) {
  m_IsBeginSearch = false;
  m_IsTargetReached = false;
  Actor* a = m_masterActor.get();
  if (!a) return;
  int32_t id = 0;
  if (!ActionMrg::attackSkillId(param, id)) {
    engine::logWarning("[ActionAttack] " + a->sceneObject()->name() + ": the skill id is not a whole number; idle");
    leaveForIdle();
    return;
  }
  m_skillId = id;
  // The Lua call is expected to attach the skill to the actor, so success is judged by looking it
  // up again.
  if (!a->skillById(id)) Util::CallMethod("Battle", "createSkill", {id, static_cast<engine::Object*>(a)});
  SkillBase* s = a->skillById(id);
  if (!s) {
    engine::logWarning("[ActionAttack] Battle.createSkill(" + std::to_string(id) + ") added no skill to " +
                       a->sceneObject()->name() + "; idle");
    leaveForIdle();
    return;
  }
  // Keeps the skill alive across playSkill, since its fields are still read afterwards.
  engine::Strong<SkillBase> keep(s);
  m_bNormalSkill = s->m_bNormalSkill;
  m_actionDur = a->playSkill(id);
  m_curTime = 0;
  m_bCanMove = s->m_bCanMove;
  m_moveStartTime = s->m_moveStartTime;
  m_moveEndTime = s->m_moveEndTime;
  a->m_bAutoOpenDoor = false;
}

void ActionAttack::doUpdate(float tk) {
  Actor* a = m_masterActor.get();
  if (!a) return;
  CalcHeight();
  m_curTime += tk;
  if (a->m_actorType == ActorType::Player && (m_skillId == 10151 || m_skillId == 1015)) {
    a->SetTarget(nullptr);
    a->m_BeAtks.clear();
  }
  if (m_curTime >= m_actionDur) {
    a->transSelfAction(ActionType::Idle);
    return;
  }
  // A zero vector means no destination, so the state then just waits out its duration.
  if (!m_bCanMove || m_destination == Vec3(0)) return;
  if (m_curTime < m_moveStartTime) return;
  if (m_curTime > m_moveEndTime) {
    m_destination = Vec3(0);
    return;
  }
  SceneObject* obj = a->sceneObject();
  battle::faceByYaw(obj, m_destination);
  // Displacement for this frame: speed 5 and tk 0.02 give 0.1 units. The walkable test is made on
  // the position after this step.
  Vec3 disp = obj->forward() * tk * a->getAttrValue("speed");
  if (canMove(obj->position() + disp) && glm::length(obj->position() - m_destination) > 0.2f) {
    SetOnGround(obj, this);
    Move(disp, true, obj, this);
    return;
  }
  m_destination = Vec3(0);  // reached, or off the walkable ground: dropped for the rest of the skill
}

bool ActionAttack::canMove(const Vec3& targetPos) { return LevelBattle::canMove(targetPos); }

}  // namespace tessar
