/*
 * Plays two hero skill steps from prefabs that must be loaded before anything can appear.
 * SkillBase::UpdateAction calls OnPlay while m_start is false and then OnUpdate each frame; OnPlay
 * requests the batch, and the load callback goes on to onLoaded only while the play it was made
 * for is still open. OnUpdate runs the clocks and raises m_finish, which tells the skill that a
 * step is over. OnRelease closes the play and destroys the held effects; the hand effect, the pull
 * field and the orbs are not held, so it leaves them alone.
 */
#include "src/skills/SkillActionMove.h"

#include <algorithm>

#include "engine/core/Device.h"
#include "engine/lua/LuaBind.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "src/battle/Actor.h"
#include "src/battle/BattleUtil.h"
#include "src/battle/LevelBattle.h"
#include "src/skills/SkillBase.h"
#include "src/skills/SkillEffect.h"
#include "src/skills/SkillUtil.h"
#include "src/skills/StepBinding.h"

namespace tessar {

using engine::SceneObject;
using engine::Vec3;
using engine::lua::method;

namespace {
const char* kHandBone =
    "Bip001/Bip001 Pelvis/Bip001 Spine/Bip001 Spine1/Bip001 Neck/Bip001 R Clavicle/Bip001 R UpperArm/Bip001 R Forearm/Bip001 R Hand";
}  // namespace

// ---- the slide ----

void SkillActionEffectMove::describe(engine::ClassBuilder<SkillActionEffectMove>& b) {
  using S = SkillActionEffectMove;
  b.field("m_effectTime", &S::m_effectTime, engine::kLua);
  skills::bindStepOps(b);
}

// m_bStart stays false until onLoaded has made the slide, so OnUpdate counts no time while the
// prefabs are still loading. The heading is taken here, once: a caster who turns during the cast
// does not bend the path.
void SkillActionEffectMove::OnPlay() {
  m_start = true;
  m_curTime = 0;
  m_bStart = false;
  m_curDelayTime = 0;
  uint32_t play = beginPlay();
  Actor* a = caster();
  if (!a) return;
  ef1Dir = a->sceneObject()->forward() * 0.09f;
  loadBatch({kSlide, kPull, kHand}, [play](SkillAction& s, Actor& c) {
    auto& self = static_cast<SkillActionEffectMove&>(s);
    if (self.playOpen(play)) self.onLoaded(c);
  });
}

void SkillActionEffectMove::onLoaded(Actor& a) {
  SceneObject* me = a.sceneObject();
  // A replay before the release: the earlier slide goes with it.
  skills::destroyHeld(m_efObj);
  if (SceneObject* slide = skills::instantiateLoaded(kSlide, "SkillActionEffectMove")) {
    slide->setPosition(me->position());
    slide->setRotation(me->rotation());
    if (a.m_scale != 1) battle::scaleEffectParticles(slide, a.m_scale);
    skills::tieToCaster(slide, &a, skillId());
    m_duration = m_effectTime;
    // A slide with a SkillEffect stays hidden for that component's m_delayTime, and OnUpdate turns
    // it on when the delay is over. m_effectTime counts from then: with a delay of 0.5, an effect
    // time of 1 and updates of 0.25 s, updates 2 to 5 move the slide and update 6 places the pull
    // field.
    if (auto* se = slide->getComponent<SkillEffect>()) {
      m_delayTime = se->m_delayTime;
      slide->setActive(false);
    }
    m_efObj = slide;
    m_bStart = true;
  }
  SceneObject* hand = skills::instantiateLoaded(kHand, "SkillActionEffectMove");
  if (auto* se = skills::requireComponent<SkillEffect>(hand, kHand, "SkillActionEffectMove")) {
    skills::parentToBone(hand, a, kHandBone, "SkillActionEffectMove");
    if (a.m_scale != 1) battle::scaleEffectParticles(hand, a.m_scale);
    se->initAttr(&a, skillId());
    se->play();
  }
}

void SkillActionEffectMove::OnUpdate(float deltaTime) {
  if (!m_bStart) return;
  SceneObject* slide = m_efObj.get();
  if (!slide) {
    // Gone before its time: the step ends there, without a pull field.
    m_finish = true;
    return;
  }
  m_curDelayTime += deltaTime;
  if (m_curDelayTime < m_delayTime) return;
  if (!slide->activeSelf()) slide->setActive(true);
  m_curTime += deltaTime;
  if (m_curTime > m_duration) {
    if (Actor* a = caster()) spawnPull(*a);
    m_finish = true;
    return;
  }
  // A blocked step is dropped, not shortened: the slide stays where it is and tries the same
  // offset again on the next update, while its time keeps running.
  Vec3 next = slide->position() + ef1Dir;
  if (LevelBattle::canMove(next)) slide->setPosition(next);
}

// Needs the slide to exist still, because the pull field copies its position and rotation; that is
// why it runs before the step is released.
void SkillActionEffectMove::spawnPull(Actor& a) {
  SceneObject* slide = m_efObj.get();
  SceneObject* pull = skills::instantiateLoaded(kPull, "SkillActionEffectMove");
  auto* attract = skills::requireComponent<SkillAttractMonster>(pull, kPull, "SkillActionEffectMove");
  if (!attract || !slide) return;
  pull->setPosition(slide->position());
  pull->setRotation(slide->rotation());
  if (a.m_scale != 1) battle::scaleEffectParticles(pull, a.m_scale);
  attract->initAttr(&a, skillId());
  attract->play();
}

void SkillActionEffectMove::OnRelease() {
  closePlay();
  skills::destroyHeld(m_efObj);
}

void SkillActionEffectMove::Interrupt() { interruptAndRelease(m_curTime); }

// ---- the mana drain ----

void SkillActionEffectSM::describe(engine::ClassBuilder<SkillActionEffectSM>& b) {
  using S = SkillActionEffectSM;
  constexpr unsigned L = engine::kLua;
  b.field("m_effectName", &S::m_effectName, L);
  b.field("m_effectPoint", &S::m_effectPoint, L);
  b.field("bAttackRole", &S::bAttackRole, L);
  b.field("skillLv", &S::skillLv, L);
  b.field("damage_formula", &S::damage_formula, L);
  b.container("m_effectObjs", &S::m_effectObjs);
  b.lua("SetAnim", method<&S::SetAnim>);
  skills::bindStepOps(b);
}

// With no effect name the step finishes at once and loads nothing, so no orb is sent either.
// Otherwise it lasts 2 s from here, whether or not the load has arrived.
void SkillActionEffectSM::OnPlay() {
  m_start = true;
  m_duration = 2;
  m_curTime = 0;
  uint32_t play = beginPlay();
  if (m_effectName.empty()) {
    m_finish = true;
    return;
  }
  loadBatch({skills::fxPath(m_effectName), kOrb}, [play](SkillAction& s, Actor& c) {
    auto& self = static_cast<SkillActionEffectSM&>(s);
    if (self.playOpen(play)) self.onLoaded(c);
  });
}

void SkillActionEffectSM::onLoaded(Actor& a) {
  SceneObject* me = a.sceneObject();
  std::string name = skills::fxPath(m_effectName);
  if (SceneObject* eff = skills::instantiateLoaded(name.c_str(), "SkillActionEffectSM")) {
    eff->setParent(me, false);
    eff->setLocalPosition(Vec3(0));
    eff->setLocalRotation(skills::kIdentity);
    battle::scaleEffectParticles(eff, a.m_scale);
    battle::speedEffectParticles(eff, battle::atkSpeed(&a));
    skills::tieToCaster(eff, &a, skillId());
    m_effectObjs.emplace_back(eff);
  }
  std::vector<Actor*> targets;
  // An actor with several colliders in the sphere can turn up several times, so m_uniqueId keeps
  // it to one entry and one orb. The list is complete before the first orb starts, because what
  // follows can end actors.
  for (engine::Collider* c : engine::Physics::overlapSphere(me->position(), 5)) {
    Actor* t = Actor::of(c->sceneObject());
    if (!t || t->m_death || t->m_actorCamp == a.m_actorCamp || t->m_actorType == ActorType::Pet) continue;
    if (std::none_of(targets.begin(), targets.end(), [&](Actor* x) { return x->m_uniqueId == t->m_uniqueId; })) targets.push_back(t);
  }
  monsterNum = int32_t(targets.size());
  engine::Handle<Actor> casterHandle(&a);
  int32_t id = skillId();
  for (Actor* t : targets) {
    engine::Handle<Actor> target(t);
    SceneObject* orb = skills::instantiateLoaded(kOrb, "SkillActionEffectSM");
    if (auto* sm = skills::requireComponent<SkillSMEffect>(orb, kOrb, "SkillActionEffectSM")) {
      // The orb goes under the caster's own parent, so the caster's local position is valid for it
      // and later moves of the caster do not carry it along.
      orb->setParent(me->parent(), false);
      orb->setLocalScale(Vec3(1));
      orb->setLocalPosition(me->localPosition());
      sm->m_atk = &a;
      sm->m_def = t;
      sm->damage_formula = damage_formula;
      sm->skillLv = skillLv;
      sm->play();
    }
    // Turning on the caster or the silence may end either of them.
    Actor* c = casterHandle.get();
    t = target.get();
    if (!t) continue;
    if (c && !c->m_death) t->SetTarget(c->sceneObject());
    // Below level 10 there is no roll; from level 10 a roll of 49 does nothing and 50 silences.
    // The target is looked up once more because SetTarget may have ended it.
    if (skillLv >= 10 && engine::Random::range(1, 100) >= 50)
      if (Actor* still = target.get()) still->addBuff(10026, 13, 6, "skillmonster01/Debuff_chenmo", "nil", id);
  }
}

void SkillActionEffectSM::OnUpdate(float deltaTime) {
  m_curTime += deltaTime;
  if (m_curTime >= m_duration) m_finish = true;
}

// Closing the play first keeps a late load from adding effects after the list has been emptied.
void SkillActionEffectSM::OnRelease() {
  closePlay();
  skills::destroyAllHeld(m_effectObjs);
  monsterNum = 0;
}

void SkillActionEffectSM::Interrupt() { interruptAndRelease(m_curTime); }

}  // namespace tessar
