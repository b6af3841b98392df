/*
 * Runs two steps: one plays the skill's clip on the caster and may move it, the other asks Lua for
 * a pet. The animation step takes its length from the skill at OnPlay, parses the move window, and
 * then OnUpdate advances one clock that drives both the forward movement and the end of the step.
 * Playback speed is state on the caster's animator, raised for normal skills and put back to 1
 * when the step ends or is interrupted. The summon step hands over its data once and finishes on
 * its next update.
 */
#include "src/skills/SkillActionAnim.h"

#include "engine/anim/Animation.h"
#include "engine/core/Log.h"
#include "engine/lua/LuaBind.h"
#include "src/battle/ActionBase.h"
#include "src/battle/Actor.h"
#include "src/battle/BattleUtil.h"
#include "src/battle/LevelBattle.h"
#include "src/core/Util.h"
#include "src/skills/SkillBase.h"
#include "src/skills/SkillUtil.h"
#include "src/skills/StepBinding.h"
#include "src/units/AnimatorBehaviour.h"

namespace tessar {

using engine::SceneObject;
using engine::Vec3;
using engine::lua::method;

namespace {
const char* kBlinkFx = "Arts/FX/Prefab/skillhuman01/human@skill17_01";
bool isBlink(int id) { return id == 1021 || id == 10211; }
bool dropsTarget(int id) { return id == 1015 || id == 10151; }
}  // namespace

void SkillActionPlayAnim::describe(engine::ClassBuilder<SkillActionPlayAnim>& b) {
  using S = SkillActionPlayAnim;
  constexpr unsigned L = engine::kLua;
  b.field("m_animName", &S::m_animName, L);
  b.field("m_moveParam", &S::m_moveParam, L);
  b.field("m_moveSpeed", &S::m_moveSpeed, L);
  b.lua("SetAnim", method<&S::SetAnim>);
  b.lua("OnInit", method<&S::OnInit>);
  skills::bindStepOps<false>(b);
}

bool SkillActionPlayAnim::canMove(const Vec3& pos) { return LevelBattle::canMove(pos); }

void SkillActionPlayAnim::OnPlay() {
  SkillBase* skill = m_skill.get();
  m_length = skill ? skill->GetAnimDuration() : 0;
  m_start = true;
  Actor* a = caster();
  if (!a) return;
  int id = skillId();
  // The blink comes before the turn further down, so the caster faces the target from where it
  // landed.
  if (isBlink(id)) blink(*a);
  a = caster();  // the blink's effect may arrive at once and run scripts
  if (!a) return;
  bool trap = a->m_actorType == ActorType::Trap;
  if (AnimatorBehaviour* anim = a->m_animator.get()) {
    // Traps play through their Animation component, and only if it has the clip, but this branch
    // still requires the actor to have an m_animator.
    if (trap) {
      if (auto* legacy = a->getComponent<engine::Animation>(); legacy && legacy->getClip(m_animName)) legacy->play(m_animName);
    } else {
      // The changed speed stays on the animator after the clip, so each way of ending the step has
      // to set it back to 1, as OnUpdate and Interrupt do.
      if (skill && skill->m_bNormalSkill) anim->SetSpeed(battle::atkSpeed(a));
      anim->Play(m_animName, -1, 0);
    }
  }
  m_startTime = 0;
  if (SceneObject* t = a->m_target.get(); t && !trap) battle::faceByYaw(a->sceneObject(), t->position());
  // Cleared first, so an empty or too short m_moveParam does not inherit the window of an earlier
  // play.
  hasWindow_ = false;
  if (!m_moveParam.empty()) {
    std::vector<float> w = skills::splitNumbers(m_moveParam, false, "SkillActionPlayAnim");
    if (w.size() >= 2) {
      // Frames count at 30 per second and attack speed is not applied: 15 and 30 give a window
      // from 0.5 to 1 second.
      m_startMoveTime = w[0] / 30.f;
      m_endMoveTime = w[1] / 30.f;
      hasWindow_ = true;
    } else {
      engine::logWarning("[SkillActionPlayAnim] m_moveParam '" + m_moveParam + "' needs two frame numbers; no move window");
    }
  }
  // Done last, because the blink and the turn above still need the target.
  if (dropsTarget(id)) {
    a->m_target.reset();
    a->m_BeAtks.clear();
  }
}

// Puts the caster one forward vector behind the target, or in front when the ground behind is not
// walkable. For a target at (0, 0, 5) with forward (0, 0, 1), (0, 0, 4) is tried first, then (0,
// 0, 6). Without a target only the effect is shown, at the caster's position when the asset
// arrives.
void SkillActionPlayAnim::blink(Actor& a) {
  loadAsset(kBlinkFx, [](SkillAction&, Actor& c, engine::Object& asset) {
    SceneObject* fx = skills::instantiate(&asset, "SkillActionPlayAnim");
    if (!fx) return;
    fx->setParent(c.sceneObject()->parent(), false);
    fx->setLocalPosition(c.sceneObject()->localPosition());
    engine::destroy(fx, 2);
  });
  SceneObject* t = a.m_target.get();
  if (!t) return;
  Vec3 behind = t->position() - t->forward();
  Vec3 front = t->position() + t->forward();
  if (canMove(behind)) a.sceneObject()->setPosition(behind);
  else if (canMove(front)) a.sceneObject()->setPosition(front);
  else engine::logWarning("[SkillActionPlayAnim] no walkable ground on either side of " + t->name() + "; the caster stays");
}

void SkillActionPlayAnim::OnUpdate(float deltaTime) {
  m_startTime += deltaTime;
  Actor* a = caster();
  if (a && hasWindow_ && m_startMoveTime <= m_startTime && m_startTime <= m_endMoveTime) {
    SceneObject* me = a->sceneObject();
    Vec3 v = me->forward() * deltaTime * m_moveSpeed;
    // Blocked ground skips the movement of this update only; the next update inside the window
    // tries again.
    if (canMove(me->position() + v)) ActionBase::Move(v, false, me, static_cast<Actor*>(nullptr));
  }
  // The step ends on time even without a caster; only the speed reset needs one.
  if (m_startTime >= m_length) {
    m_finish = true;
    if (a && a->m_animator) a->m_animator->SetSpeed(1);
  }
}

void SkillActionPlayAnim::Interrupt() {
  SkillAction::Interrupt();
  m_startTime = 0;
  m_finish = true;
  // Reads the attacker directly instead of through caster(), so interrupting a step whose caster
  // is gone logs nothing.
  SkillBase* s = m_skill.get();
  Actor* a = s ? s->m_attacker.get() : nullptr;
  if (a && a->m_animator) {
    a->m_animator->SetSpeed(1);
    if (!a->m_death) a->m_animator->Play("idle", -1, 0);
  }
}

void SkillActionSummon::describe(engine::ClassBuilder<SkillActionSummon>& b) {
  using S = SkillActionSummon;
  b.field("_petId", &S::_petId, engine::kLua);
  b.field("_duration", &S::_duration, engine::kLua);
  skills::bindStepOps<false>(b);
}

void SkillActionSummon::OnPlay() {
  m_start = true;
  // The duration goes to Lua and does not hold this step open; a missing caster is passed as null.
  Util::CallMethod("Battle", "callPet", {_petId, _duration, static_cast<engine::Object*>(caster())});
}

void SkillActionSummon::OnUpdate(float) { m_finish = true; }

void SkillActionSummon::Interrupt() {
  SkillAction::Interrupt();
  m_finish = true;
}

}  // namespace tessar
