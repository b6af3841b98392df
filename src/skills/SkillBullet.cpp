/*
 * Shows a cast effect on the caster and sends a projectile at the caster's target, which then
 * flies, hits and ends by its own rules. The step's OnPlay loads the effects, onLoaded sets up the
 * first two, and the third is kept for the projectile's impact. In SkillBullet, update steers and
 * limits the flight, while onTriggerEnter picks victims and passes them to CalDamage in Lua; both
 * can end it through destroy. The step finishes when its own timer runs out or its projectile
 * ends, whichever comes first, and OnRelease does not destroy the projectile.
 */
#include "src/skills/SkillBullet.h"

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/lua/LuaBind.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Colliders.h"
#include "src/battle/Actor.h"
#include "src/battle/BattleUtil.h"
#include "src/battle/EntityController.h"
#include "src/core/Util.h"
#include "src/resources/AssetLoader.h"
#include "src/skills/SkillBase.h"
#include "src/skills/SkillEffect.h"
#include "src/skills/SkillUtil.h"
#include "src/skills/StepBinding.h"
#include "src/skills/TimedEffects.h"

namespace tessar {

using engine::SceneObject;
using engine::Vec3;
using engine::lua::method;

namespace {
const char* kStep = "SkillActionEffectBullet";
}  // namespace

// ---- the step ----

void SkillActionEffectBullet::describe(engine::ClassBuilder<SkillActionEffectBullet>& b) {
  using S = SkillActionEffectBullet;
  constexpr unsigned L = engine::kLua;
  b.field("m_effectName1", &S::m_effectName1, L);
  b.field("m_effectName2", &S::m_effectName2, L);
  b.field("m_effectName3", &S::m_effectName3, L);
  b.field("m_effectName1Time", &S::m_effectName1Time, L);
  b.field("m_effectName2Time", &S::m_effectName2Time, L);
  b.field("m_effectName3Time", &S::m_effectName3Time, L);
  b.field("m_pointName1", &S::m_pointName1, L);
  b.field("m_effType", &S::m_effType, L);
  b.field("m_trackType", &S::m_trackType, L);
  b.field("m_effSpeed", &S::m_effSpeed, L);
  b.field("m_effTime", &S::m_effTime, L);
  b.field("m_damageFunc", &S::m_damageFunc, L);
  b.field("m_oriHeight", &S::m_oriHeight, L);
  skills::bindStepOps(b);
}

void SkillActionEffectBullet::OnPlay() {
  m_start = true;
  m_curTime = 0;
  uint32_t play = beginPlay();
  std::vector<std::string> names;
  // The impact effect is fetched with the others because showImpact creates it from what is
  // already loaded.
  for (const std::string* n : {&m_effectName1, &m_effectName2, &m_effectName3})
    if (!n->empty()) names.push_back(skills::fxPath(*n));
  loadBatch(names, [play](SkillAction& s, Actor& a) {
    auto& self = static_cast<SkillActionEffectBullet&>(s);
    if (self.playOpen(play)) self.onLoaded(play, a);
  });
}

void SkillActionEffectBullet::onLoaded(uint32_t play, Actor& a) {
  AssetLoader* loader = battle::battleLoader();
  if (!loader) return;
  if (!m_effectName1.empty()) showCastEffect(a, loader->GetAsset(skills::fxPath(m_effectName1)));
  // Without a target nothing is launched, but the cast effect still plays.
  if (!m_effectName2.empty() && a.m_target) launch(a, loader->GetAsset(skills::fxPath(m_effectName2)), play);
}

void SkillActionEffectBullet::showCastEffect(Actor& a, engine::Object* asset) {
  SceneObject* eff = skills::instantiate(asset, kStep);
  if (!eff) return;
  SceneObject* me = a.sceneObject();
  m_efObj1 = eff;
  if (!m_pointName1.empty()) {
    skills::parentToBone(eff, a, m_pointName1, kStep);
    eff->setLocalScale(Vec3(1));
  } else {
    a.setChildEffPos(eff, 2, me->position());
    eff->setRotation(me->rotation());
    battle::scaleEffectLocal(eff, me->localScale().x);
  }
  eff->addComponent<DelayDestroy>()->delayTime = m_effectName1Time;
  float speed = battle::atkSpeed(&a);
  if (speed != 1) battle::speedEffectParticles(eff, speed);
  // The step's timer gets the same length as the cast effect's DelayDestroy, so the step does not
  // end on time with its effect still due to show.
  m_duration = m_effectName1Time;
  skills::tieToCaster(eff, &a, skillId());
}

void SkillActionEffectBullet::launch(Actor& a, engine::Object* asset, uint32_t) {
  SceneObject* me = a.sceneObject();
  SceneObject* p = skills::instantiate(asset, kStep);
  if (!p) return;
  // Hits arrive as trigger contacts, so a prefab without a box is turned down before it is placed
  // or given a SkillBullet.
  auto* box = skills::requireComponent<engine::BoxCollider>(p, "the projectile " + m_effectName2, kStep, "it is not launched");
  if (!box) return;
  p->setPosition(me->position() + Vec3(0, m_oriHeight, 0));
  p->setRotation(me->rotation());
  box->setCenter(Vec3(0.02f, 0.31f, -0.05f));
  m_efObj2 = p;
  auto* bullet = p->addComponent<SkillBullet>();
  bullet->m_target = a.m_target;
  bullet->m_delayTime = skills::launchDelay(p);
  bullet->m_trackType = m_trackType;
  // startRun reads m_target and the projectile's position, so both must be set by now; that
  // position becomes the origin of the 10-unit range in update.
  bullet->startRun(m_effectName3, m_effType, m_effTime, m_effSpeed, this, m_damageFunc, m_oriHeight);
  float speed = battle::atkSpeed(&a);
  if (speed != 1) battle::speedEffectParticles(p, speed);
  battle::scaleEffectLocal(p, me->localScale().x);
  skills::tieToCaster(p, &a, skillId());
}

void SkillActionEffectBullet::OnUpdate(float deltaTime) {
  m_curTime += deltaTime;
  if (m_curTime >= m_duration) m_finish = true;
}

void SkillActionEffectBullet::OnRelease() {
  closePlay();
  skills::destroyHeld(m_efObj1);
}

void SkillActionEffectBullet::Interrupt() { interruptAndRelease(m_curTime); }

// ---- the projectile ----

void SkillBullet::startRun(const std::string& name, int32_t type, float time, float speed, SkillActionEffectBullet* bullet,
                           const std::string& damageFunc, float oriHeight) {
  // Copies what the flight needs, since the step can be played again and the caster removed before
  // the hit: play_ tells this cast from a later one, and camp_ still sorts friend from enemy. The
  // strong reference keeps the step alive for destroy to use. m_AtkOriPos gets the same height as
  // the launch point, so the line for a lost target starts there.
  m_collEffectName = name;
  m_effType = type;
  m_duration = time;
  m_speed = speed;
  m_bullet = engine::Strong<SkillActionEffectBullet>(bullet);
  m_damageFunc = damageFunc;
  m_oriPos = sceneObject()->position();
  Actor* a = bullet ? bullet->caster() : nullptr;
  caster_ = a;
  play_ = bullet ? bullet->currentPlay() : 0;
  skillId_ = bullet ? bullet->skillId() : 0;
  if (a) {
    m_AtkOriPos = a->sceneObject()->position() + Vec3(0, oriHeight, 0);
    camp_ = a->m_actorCamp;
  }
  // Where the target stands now: a target lost before the first frame still gives a line.
  if (SceneObject* t = m_target.get()) m_tarPos = t->position();
  else m_tarPos = m_AtkOriPos + sceneObject()->forward();
  skills::tieToCaster(sceneObject(), a, skillId_);
}

void SkillBullet::destroy() {
  // ended_ lets the ending run once and makes update and onTriggerEnter ignore calls that still
  // come. The play is compared so that a projectile from play 3, ending while the step is on play
  // 4, does not finish the newer cast.
  if (ended_) return;
  ended_ = true;
  if (m_bullet && m_bullet->currentPlay() == play_) m_bullet->m_finish = true;
  engine::destroy(sceneObject());
}

void SkillBullet::showImpact(SceneObject* at) {
  if (m_collEffectName.empty()) return;
  SceneObject* eff = skills::instantiateLoaded(skills::fxPath(m_collEffectName), "SkillBullet");
  if (!eff) return;
  // With no object given, the impact appears at the projectile itself. No handle to it is kept, so
  // the step's release does not remove it.
  eff->setPosition((at ? at : sceneObject())->position());
  eff->setRotation(skills::kIdentity);
  eff->addComponent<SkillEffect>()->play();
}

void SkillBullet::update() {
  if (ended_) return;
  SceneObject* me = sceneObject();
  // Refreshed during the delay as well, so a target that vanishes still leaves its last position
  // to steer by.
  if (SceneObject* t = m_target.get()) m_tarPos = t->position();
  float dt = engine::Time::deltaTime();
  m_curTume += dt;
  // The clock includes the delay: with a delay of 0.5 and a type 2 duration of 2, the projectile
  // moves for about 1.5 s.
  if (m_curTume <= m_delayTime) return;
  if (m_effType == 2) {
    if (m_curTume >= m_duration) {
      m_curTume = 0;
      showImpact(me);
      destroy();
      return;
    }
  } else if (m_effType == 1 && glm::length(me->position() - m_oriPos) > 10) {
    // Type 1 ends without an impact once it is more than 10 units from its launch point. Within
    // that range it still falls under the kMaxFlight limit below, as do the other types except 2.
    destroy();
    return;
  } else if (m_curTume >= kMaxFlight) {
    engine::logWarning("[SkillBullet] " + me->name() + " flew " + std::to_string(int(kMaxFlight)) + " s without ending; a miss");
    destroy();
    return;
  }
  Vec3 pos = me->position();
  Vec3 to;
  // Track type 2 flies along its own forward and ignores the target. The others chase a living
  // target; once it is dead or gone they go on in the direction from the launch point to its last
  // known position, and use forward if those two points coincide.
  if (m_trackType == 2) {
    to = pos + me->forward();
  } else if (Actor* t = Actor::of(m_target.get()); t && !t->m_death) {
    m_tarPos = t->sceneObject()->position();
    to = m_tarPos;
  } else {
    to = pos + engine::safeNormalize(m_tarPos - m_AtkOriPos, me->forward());
  }
  // The move stops at the aimed point instead of passing it: at speed 12 and 0.05 s it can cover
  // 0.6, but with 0.4 left it covers 0.4.
  me->setPosition(engine::moveTowards(pos, to, m_speed * dt));
}

void SkillBullet::onTriggerEnter(engine::Collider* other) {
  if (ended_ || !other) return;
  if (m_effType == 1 && m_bColl) return;
  // A dead caster's bolt still counts; a removed caster's bolt still lands (its impact, its end)
  // but there is nobody left to credit with the damage or to take its attack from.
  Actor* atk = caster_.get();
  SceneObject* o = other->sceneObject();
  engine::ValueArray list;
  if (Actor* a = o->getComponent<Actor>()) {
    // Only living actors of another camp that are not pets count, judged by the camp stored at
    // launch, so this works after the caster is gone.
    if (Actor::of(o) && !a->m_death && a->m_actorCamp != camp_ && a->m_actorType != ActorType::Pet) {
      m_bColl = true;
      list.emplace_back(static_cast<engine::Object*>(o));
    }
  } else if (camp_ == ActorCamp::Camp_A && o->getComponent<EntityController>()) {
    // An object with an EntityController and no Actor can be hit only by a projectile of camp A.
    m_bColl = true;
    list.emplace_back(static_cast<engine::Object*>(o));
  }
  // Until the first valid hit, contact with anything else is ignored and the projectile flies on.
  if (!m_bColl) return;
  if (atk)
    Util::CallMethod("Battle", "CalDamage", {static_cast<engine::Object*>(atk), engine::Value(std::move(list)), skillId_});
  // Type 1 is spent on its first hit. Other types fly on and can hit more targets; type 2 shows
  // its impact in update, when its time is up.
  if (m_effType == 1) {
    showImpact(o);
    destroy();
  }
}

}  // namespace tessar
