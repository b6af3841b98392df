/*
 * Runs an actor's death, its revival and the scripted poses. Each state does its bookkeeping in
 * doStart and its visible part in playAnim, which the action manager calls in that order. The
 * timed poses count up to the clip's length in doUpdate and then request their next state. They
 * share the actor's _bCanBeHit flag, turned off at the start and, depending on the pose, back on
 * in doEnd.
 */
#include "src/battle/ActionPoses.h"

#include "engine/anim/Animation.h"
#include "engine/anim/Animator.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "src/battle/Actor.h"
#include "src/battle/LevelBattle.h"
#include "src/battle/PlayerController.h"
#include "src/core/TimerManager.h"
#include "src/core/Util.h"
#include "src/skills/TimedEffects.h"
#include "src/units/AnimatorBehaviour.h"
#include "src/units/UnitsUtil.h"

namespace tessar {

using engine::SceneObject;

namespace {
bool heroOrDuel(const Actor& a) { return a.m_actorType == ActorType::Player || a.m_actorType == ActorType::Pvp; }
// The actor's animator wrapper when it drives a model; the poses keep their default lengths
// without one.
AnimatorBehaviour* modelOf(Actor* a) {
  // The wrapper, its animator and the controller can each be absent; any gap gives null.
  AnimatorBehaviour* w = a ? a->m_animator.get() : nullptr;
  engine::Animator* m = w ? w->m_animator.get() : nullptr;
  return m && m->controller() ? w : nullptr;
}
}  // namespace

// ---- Dead ----

void ActionDead::doStart(const engine::ValueArray&) {
  Actor* a = m_masterActor.get();
  if (!a) return;
  a->cleanSkill();
  a->SetTarget(nullptr);
  Util::CallMethod("Battle", "actionDeadCallLua", {static_cast<engine::Object*>(a)});
  LevelBattle* lb = LevelBattle::getInstance();
  SceneObject* obj = a->sceneObject();
  if (a->m_actorType == ActorType::Trap) {
    if (lb) lb->removeMonsterList(a);
    // The trap stays in the scene for the delay, while playAnim runs its "die" clip.
    engine::destroy(obj, 2);  // by handle: nothing for an object gone before
    return;
  }
  // The hero and duel actors are neither hidden nor destroyed here, so Relive can still bring them
  // back.
  if (heroOrDuel(*a)) return;
  if (lb)
    if (Actor* hero = lb->m_playerController.get()) hero->m_target.reset();
  obj->setActive(false);
  auto* timers = QAV::TimerManager::self;
  if (!timers) {
    engine::logWarning("[ActionDead] no timer manager; " + obj->name() + " stays hidden in the battle");
    return;
  }
  // The actor may be gone before the 2.5 seconds are over, so the timer keeps a handle and checks
  // it instead of holding a pointer.
  engine::Handle<Actor> gone(a);
  timers->AddOneTimer(2.5f, [gone](const engine::ValueArray&) {
    Actor* dead = gone.get();
    if (!dead || dead->destroying()) return;
    if (LevelBattle* battle = LevelBattle::getInstance()) battle->removeMonsterList(dead);
    engine::destroy(dead->sceneObject());
  });
}

// Has work only for hero, duel and trap actors; the others were already hidden by doStart.
void ActionDead::playAnim() {
  Actor* a = m_masterActor.get();
  if (!a) return;
  if (heroOrDuel(*a)) {
    if (a->m_animator) a->m_animator->Play("die", -1, 0);
    if (a->m_actorType != ActorType::Player || units::gameMode() != units::kDungeonMode) return;
    Util::CallMethod("Battle", "ShowDieItems");
    engine::Handle<Actor> hero(a);
    units::instantiateFor(a, "Arts/FX/Prefab/skillhuman01/Tx_siwang", [hero](SceneObject* eff) {
      eff->setPosition(hero->sceneObject()->position());
      eff->addComponent<DestroySelfDelayTime>()->delayTime = 4;
    });
    return;
  }
  if (a->m_actorType == ActorType::Trap)
    if (auto* anim = a->getComponent<engine::Animation>(); anim && anim->getClip("die")) anim->play("die");
}

// ---- Relive ----

void ActionRelive::playAnim() {
  Actor* a = m_masterActor.get();
  if (!a) return;
  if (a->m_animator) a->m_animator->CrossFade("idle", 0.2f);
  a->setAttrValue("hp", a->getAttrValue("upper_hp"));
  a->setAttrValue("mp", a->getAttrValue("upper_mp"));
  a->m_death = false;
  a->m_target.reset();
  // Idle is requested at once, so Relive does not wait for m_delayTime. The calls after this use
  // only the local actor, not this state's fields.
  a->transSelfAction(ActionType::Idle);
  a->resetAllSkillId();
  Util::CallMethod("Battle", "actionReliveCallLua", {static_cast<engine::Object*>(a)});
}

// ---- the timed poses ----

void ActionTimedPose::doStart(const engine::ValueArray&) {
  if (Actor* a = m_masterActor.get()) a->_bCanBeHit = false;
}

void ActionTimedPose::playAnim() {
  AnimatorBehaviour* anim = modelOf(m_masterActor.get());
  if (!anim) return;
  // Replaces the default length. Without a model the default stays: 2 for Enter and Out, 1 for
  // Perform.
  _maxTime = anim->GetAnimLen(clip_);
  anim->Play(clip_, -1, 0);
}

// With a length of 2 and steps of 0.5, the fourth update reaches 2 and requests the next state.
void ActionTimedPose::doUpdate(float tk) {
  _curTime += tk;
  if (_curTime < _maxTime) return;
  if (Actor* a = m_masterActor.get()) a->transSelfAction(next_);
}

// Also runs when another state cuts the pose short, so Enter and Perform do not leave the actor
// unhittable.
void ActionTimedPose::doEnd() {
  if (Actor* a = m_masterActor.get(); a && hittableAtEnd_) a->_bCanBeHit = true;
}

// ---- Idle2 ----

void ActionIdle2::doStart(const engine::ValueArray&) {
  if (Actor* a = m_masterActor.get()) a->_bCanBeHit = false;
}

void ActionIdle2::playAnim() {
  Actor* a = m_masterActor.get();
  if (a && a->m_animator) a->m_animator->Play("idle02", -1, 0);
}

void ActionIdle2::doEnd() {
  // Also lifts the protection that Out left on when it led here.
  if (Actor* a = m_masterActor.get()) a->_bCanBeHit = true;
}

}  // namespace tessar
