/*
 * Decides whether one skill can be cast, pays for it, runs its steps and ends it. The expected
 * order is canUseSkill, Reset, UpdateAction each frame until it returns true, then DoEnd. Reset
 * does not repeat the checks, and UpdateAction only reports the end, so the holder has to call
 * DoEnd to release the steps. Scripts and steps can drop the skill or change its list midway, so
 * the cast, update and end methods hold a strong reference to the skill and loop over a copy of
 * the list.
 */
#include "src/skills/SkillBase.h"

#include <cmath>

#include "engine/anim/Animation.h"
#include "engine/anim/AnimationClip.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/lua/LuaBind.h"
#include "src/battle/Actor.h"
#include "src/battle/BattleUtil.h"
#include "src/core/Util.h"
#include "src/units/AnimatorBehaviour.h"

namespace tessar {

using engine::lua::method;

void SkillBase::describe(engine::ClassBuilder<SkillBase>& b) {
  using S = SkillBase;
  constexpr unsigned L = engine::kLua;
  b.field("m_skillID", &S::m_skillID, L);
  b.field("m_maxCd", &S::m_maxCd, L);
  b.field("m_bRequireTarget", &S::m_bRequireTarget, L);
  b.field("m_cd", &S::m_cd, L);
  b.field("m_actionDuration", &S::m_actionDuration, L);
  b.ref("m_attacker", &S::m_attacker, L);
  b.field("m_bNormalSkill", &S::m_bNormalSkill, L);
  b.ref("m_attacked", &S::m_attacked, L);
  b.field("m_isPlaying", &S::m_isPlaying, L);
  b.field("m_bCanMove", &S::m_bCanMove, L);
  b.field("m_trigger_effect", &S::m_trigger_effect, L);
  b.field("m_trigger_value1", &S::m_trigger_value1, L);
  b.field("m_skillType", &S::m_skillType, L);
  b.field("m_moveStartTime", &S::m_moveStartTime, L);
  b.field("m_moveEndTime", &S::m_moveEndTime, L);
  b.field("m_animName", &S::m_animName, L);
  b.container("m_listAction", &S::m_listAction);
  b.field("m_skillLevel", &S::m_skillLevel, L);
  b.field("m_consumeType", &S::m_consumeType, L);
  b.field("m_consumeValue", &S::m_consumeValue, L);
  b.field("m_skillDis", &S::m_skillDis, L);
  b.field("m_startTime", &S::m_startTime, L);
  b.lua("isMagicEnough", method<&S::isMagicEnough>);
  b.lua("canUseSkill", method<&S::canUseSkill>);
  b.lua("isInRange", method<&S::isInRange>);
  b.lua("InterruptSkill", method<&S::InterruptSkill>);
  b.lua("AddAction", method<&S::AddAction>);
  b.lua("Reset", method<&S::Reset>);
  b.lua("GetAnimDuration", method<&S::GetAnimDuration>);
  b.lua("Play", method<&S::Play>);
  b.lua("UpdateAction", method<&S::UpdateAction>);
  b.lua("isSkillEnd", method<&S::isSkillEnd>);
  b.lua("canInterrput", method<&S::canInterrput>);
  b.lua("DoEnd", method<&S::DoEnd>);
}

// A caster whose scene object is gone counts as missing too, so callers may use sceneObject() on
// the result without a check.
Actor* SkillBase::liveCaster(const char* op) {
  Actor* a = m_attacker.get();
  if (a && a->sceneObject()) return a;
  if (!warnedNoCaster_) {
    warnedNoCaster_ = true;
    engine::logWarning("[SkillBase] " + std::string(op) + "(): the caster of skill " + std::to_string(m_skillID) +
                       " is gone or was never set");
  }
  return nullptr;
}

// Returns 0 when the cost can be paid, otherwise a code for the attribute that falls short.
// Consume types outside 1 to 3 are free, even without a caster; for those three a missing caster
// counts as unable to pay.
int32_t SkillBase::isMagicEnough() {
  const char* attr = nullptr;
  int32_t code = 0;
  switch (m_consumeType) {
    case 1: attr = "hp", code = 7; break;
    case 2: attr = "mp", code = 8; break;
    case 3: attr = "energy", code = 9; break;
    default: return 0;
  }
  Actor* a = liveCaster("isMagicEnough");
  if (!a) return code;
  float have = a->getAttrValue(attr);
  // Truncated toward zero: 4.9 "mp" pays no cost of 5.
  double whole = std::trunc(double(have));
  return whole < double(m_consumeValue) ? code : 0;
}

bool SkillBase::canUseSkill() {
  Actor* a = liveCaster("canUseSkill");
  if (!a) return false;
  if (isMagicEnough() != 0) return false;
  if (m_cd > 0) return false;
  if (m_bRequireTarget && !a->m_target) return false;
  return isInRange();
}

// A missing target counts as in range, which is why canUseSkill tests for one itself.
bool SkillBase::isInRange() {
  if (!m_bRequireTarget) return true;
  Actor* a = liveCaster("isInRange");
  if (!a) return false;
  engine::SceneObject* t = a->m_target.get();
  if (!t) return true;
  engine::Vec3 me = a->sceneObject()->position();
  engine::Vec3 there = t->position();
  // Height is left out by moving the target to the caster's level: from (0, 0, 0) to (3, 10, 4)
  // the distance is 5, in range for an m_skillDis of 5 at scale 1. m_scale is the caster's scale
  // as of the last Reset, and 1 before the first.
  engine::Vec3 flat(there.x, me.y, there.z);
  return glm::length(flat - me) <= m_skillDis * m_scale;
}

// Tells the steps only; m_isPlaying and the cooldown are not touched here, so ending the skill
// still takes DoEnd.
void SkillBase::InterruptSkill() {
  auto steps = m_listAction;  // a step's interrupt may change the list
  for (auto& s : steps)
    if (s) s->Interrupt();
}

void SkillBase::AddAction(SkillAction* action) {
  if (!action) {
    engine::logWarning("[SkillBase] AddAction(): no step given to skill " + std::to_string(m_skillID));
    return;
  }
  m_listAction.emplace_back(action);
}

float SkillBase::GetAnimDuration() {
  Actor* a = liveCaster("GetAnimDuration");
  if (!a) return 0.2f;
  engine::Animator* anim = a->m_animator ? a->m_animator->m_animator.get() : nullptr;
  // An Animator with a controller settles the answer: a clip name it lacks gives 0.2 s and the
  // legacy Animation is not asked. Here a normal skill is shortened by attack speed, so a 1.2 s
  // clip at speed 2 lasts 0.6 s, while another skill keeps 1.2 s.
  if (anim && anim->controller()) {
    for (engine::AnimationClip* clip : anim->controller()->animationClips())
      if (clip && clip->name() == m_animName) return m_bNormalSkill ? clip->length / battle::atkSpeed(a) : clip->length;
    return 0.2f;
  }
  if (auto* legacy = a->getComponent<engine::Animation>())
    if (engine::AnimationClip* clip = legacy->getClip(m_animName)) return clip->length;
  return 0.2f;
}

void SkillBase::Reset() {
  Actor* a = liveCaster("Reset");
  if (!a) return;
  engine::Strong<SkillBase> keep(this);  // Lua hears the cast and may drop the skill meanwhile
  m_actionDuration = GetAnimDuration();
  m_scale = a->sceneObject()->localScale().x;
  Play();
  m_isPlaying = true;
  m_cd = m_maxCd;
  // Lua has heard of the cast and may have removed the caster, so the pointer from before Play
  // must not be used. The cooldown has started either way; without a caster only the cost is
  // skipped.
  a = m_attacker.get();
  if (a) {
    switch (m_consumeType) {
      case 3:
        // Energy is emptied whatever the cost: with 130 and a cost of 100, nothing is left. The mp
        // and hp cases take just m_consumeValue and keep the fraction, so 7.9 less 5 gives 2.9.
        a->setAttrValue("energy", 0);
        Util::CallMethod("Battle", "DoWeaponSkill");
        break;
      case 2:
        a->setAttrValue("mp", a->getAttrValue("mp") - float(m_consumeValue));
        Util::CallMethod("Battle", "refreshMp");
        break;
      case 1:
        a->setAttrValue("hp", a->getAttrValue("hp") - float(m_consumeValue));
        Util::CallMethod("Battle", "refreshHp");
        break;
      default: break;
    }
  }
  auto steps = m_listAction;
  for (auto& s : steps)
    if (s) s->OnReset();
}

void SkillBase::Play() {
  Actor* a = liveCaster("Play");
  if (!a) return;
  m_startTime = engine::Time::realtimeSinceStartup();
  m_attacked = a->m_target;
  m_actionDuration = GetAnimDuration();
  Util::CallMethod("Battle", "onUseSkill", {m_skillID, static_cast<engine::Object*>(a)});
}

bool SkillBase::UpdateAction(float deltaTime) {
  // Without a caster nothing can play: the skill counts as finished so its holder ends it.
  if (!liveCaster("UpdateAction")) return true;
  engine::Strong<SkillBase> keep(this);
  auto steps = m_listAction;  // steps live through the frame whatever they do to the list
  size_t finished = 0;
  // Steps run side by side, not in turn: one not yet started is played now and, unless it finished
  // at once, updated in the same frame. A step that finishes inside OnUpdate is counted a frame
  // later, so if the last one finishes in frame 10, frame 11 returns true. Empty entries count as
  // finished, and an empty list ends on the first call.
  for (auto& s : steps) {
    if (!s) {
      ++finished;
      continue;
    }
    if (!s->m_start) s->OnPlay();
    if (s->m_finish) ++finished;
    else s->OnUpdate(deltaTime);
  }
  return finished == steps.size();
}

// While playing, the skill counts as ended once two steps are finished, without waiting for the
// rest. SkillActionEffect steps are left out by exact class name. With only one other step this
// stays false until DoEnd clears m_isPlaying.
bool SkillBase::isSkillEnd() {
  if (!m_isPlaying) return true;
  int count = 0;
  for (auto& s : m_listAction)
    if (s && s->m_finish && s->classDesc()->name != "SkillActionEffect") ++count;
  return count > 1;
}

bool SkillBase::canInterrput(int) const { return m_bNormalSkill || m_skillType == 6; }

// Clears m_isPlaying before the releases, so isSkillEnd is already true while they run, and tells
// the actor last. The steps are released even if the caster is gone.
void SkillBase::DoEnd() {
  engine::Strong<SkillBase> keep(this);
  m_isPlaying = false;
  auto steps = m_listAction;
  for (auto& s : steps)
    if (s) s->OnRelease();
  if (Actor* a = m_attacker.get()) a->onSkillEnd(m_skillID);
}

}  // namespace tessar
