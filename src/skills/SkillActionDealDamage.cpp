/*
 * Turns the hit frames of a skill into timed hits, each of which finds its defenders and reports
 * them to Lua. OnPlay converts hit and shake frames to seconds with one attack speed; OnUpdate
 * compares them with the step's clock and starts a routine for a hit that is due. A sector hit is
 * centred on the object of m_effectAction, so that effect has to exist by the time of the hit. The
 * routine shares shakeParams with the step: after a short wait it takes out the shake that belongs
 * to its hit time.
 */
#include "src/skills/SkillActionDealDamage.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/core/Routine.h"
#include "engine/data/Layers.h"
#include "engine/lua/LuaBind.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "src/battle/Actor.h"
#include "src/battle/BattleUtil.h"
#include "src/battle/BattleCameras.h"
#include "src/battle/EntityController.h"
#include "src/battle/LevelBattle.h"
#include "src/core/Util.h"
#include "src/skills/FxHelpers.h"
#include "src/skills/SkillActionEffect.h"
#include "src/skills/SkillBase.h"
#include "src/skills/SkillUtil.h"
#include "src/skills/StepBinding.h"

namespace tessar {

using engine::SceneObject;
using engine::Vec3;
using engine::lua::method;

void SkillActionDealDamage::describe(engine::ClassBuilder<SkillActionDealDamage>& b) {
  using S = SkillActionDealDamage;
  constexpr unsigned L = engine::kLua;
  b.field("m_hitFrame", &S::m_hitFrame, L);
  b.field("m_aoeType", &S::m_aoeType, L);
  b.field("m_aoeRange", &S::m_aoeRange, L);
  b.ref("m_effectAction", &S::m_effectAction, L);
  b.field("damageType", &S::damageType, L);
  b.field("m_damageFunc", &S::m_damageFunc, L);
  b.field("bAttackRole", &S::bAttackRole, L);
  b.field("bShowRange", &S::bShowRange, L);
  b.field("skill_casttype", &S::skill_casttype, L);
  b.lua("addShakeParam", method<&S::addShakeParam>);
  skills::bindStepOps<false>(b);
}

namespace {
const char* kOwner = "SkillActionDealDamage";

// The main effect of the step a sector hit is centred on; null (logged) when it is no effect step.
SkillActionEffect* effectStep(SkillAction* s, int skillId) {
  // The cast gives null both for an unset step and for one of another type, so both are reported
  // the same way.
  auto* e = dynamic_cast<SkillActionEffect*>(s);
  if (!e)
    engine::logError(std::string("[SkillActionDealDamage] skill ") + std::to_string(skillId) +
                     ": a sector hit needs m_effectAction set to an effect step (" + (s ? s->classDesc()->name : "none") + ")");
  return e;
}

// Whether the turn from the rotation looking along `d` to the attacker's is within `angle` degrees.
bool withinAngle(const Vec3& d, const engine::Quat& attacker, float angle) {
  // The angle counts to either side: 45 accepts turns up to 45 degrees left or right, a sector of
  // 90. The direction keeps its vertical part, so a height difference between centre and collider
  // uses up some of the angle.
  return engine::angleBetween(engine::lookRotation(d), attacker) <= angle;
}

void shakeMainCamera(float x, float y, float time) {
  engine::Camera* cam = engine::Camera::main();
  if (CameraShake* s = cam ? cam->getComponent<CameraShake>() : nullptr) s->Shake(x, y, time);
}

// What a started hit carries through its wait. The share keeps the step and its shake list alive,
// while attacker and skill are handles that can expire and are tested before use. The time t is
// also the key that finds the matching shake.
struct Hit {
  engine::Strong<SkillActionDealDamage> step;
  engine::Handle<Actor> attacker;
  engine::Handle<SkillBase> skill;
  float t = 0;
};

engine::Routine hitRoutine(Hit h) {
  // The coroutine keeps its own copy of h, so this reference stays valid across the wait.
  SkillActionDealDamage& s = *h.step;
  Actor* atk = h.attacker.get();
  if (!atk) co_return;
  int skillId = h.skill ? h.skill->m_skillID : 0;
  std::vector<engine::Handle<Actor>> defenders;
  if (s.m_aoeType != 0) {
    SkillActionEffect* eff = effectStep(s.m_effectAction.get(), skillId);
    if (!eff) co_return;
    // Without an effect object the defender list stays empty, yet the hit still goes on to Lua;
    // only a wrong or unset effect step ends it early.
    if (SceneObject* centre = eff->m_effectObj.get()) {
      Vec3 c = centre->position();
      float radius = s.attackDis * s.m_scale;
      engine::Quat atkRot = atk->sceneObject()->rotation();
      for (engine::Collider* col : engine::Physics::overlapSphere(c, radius)) {
        Actor* a = Actor::of(col->sceneObject());
        if (!a || a->m_death || a->m_actorCamp == atk->m_actorCamp || a->m_actorType == ActorType::Pet) continue;
        if (!withinAngle(col->sceneObject()->position() - c, atkRot, s.attackAngle)) continue;
        // An actor with several colliders comes up once for each of them; comparing ids lists it
        // once, so Lua does not get it twice.
        bool listed = std::any_of(defenders.begin(), defenders.end(),
                                  [&](auto& d) { return d && d->m_uniqueId == a->m_uniqueId; });
        if (!listed) defenders.emplace_back(a);
      }
      uint32_t entityMask = engine::Layers::mask({"Entity"});
      if (atk->m_actorType == ActorType::Player && entityMask) {
        std::vector<std::string> handled;
        for (engine::Collider* col : engine::Physics::overlapSphere(c, radius, entityMask)) {
          if (!withinAngle(col->sceneObject()->position() - c, atkRot, s.attackAngle)) continue;
          auto* ec = col->sceneObject()->getComponent<EntityController>();
          if (!ec || std::find(handled.begin(), handled.end(), ec->m_uniqueId) != handled.end()) continue;
          // Recorded before the type test, so a second collider of the same entity cannot damage
          // it again.
          handled.push_back(ec->m_uniqueId);
          if (ec->iObjectType == 4 || (ec->iObjectType == 5 && skillId == ec->beAtkSkillId)) ec->OnDamage();
        }
      }
    }
  } else {
    SceneObject* o = h.skill ? h.skill->m_attacked.get() : nullptr;
    if (o) {
      if (auto* ec = o->getComponent<EntityController>()) {
        // A scene entity takes its damage here and ends the hit: Lua is not called and no shake
        // follows.
        ec->OnDamage();
        co_return;
      }
      if (Actor* a = Actor::of(o); a && !a->m_death) defenders.emplace_back(a);
    }
  }
  // Taken before the wait, since the handles may expire during it and a shake with key 1 depends
  // on what was found at the moment of the hit.
  bool hit = !defenders.empty();
  engine::ValueArray list;
  for (auto& d : defenders)
    if (d) list.emplace_back(static_cast<engine::Object*>(d.get()));
  Util::CallMethod("Battle", "calSkillDamage", {static_cast<engine::Object*>(atk), engine::Value(std::move(list)), skillId});
  co_await engine::seconds(0.04f);
  // Exact comparison of floats works because OnPlay passes both lists through frameToSeconds with
  // the same speed, so equal frame numbers give equal times.
  auto it = std::find_if(s.shakeParams.begin(), s.shakeParams.end(), [&](auto& p) { return p.frame == h.t; });
  if (it == s.shakeParams.end()) co_return;
  // Copied first, because erasing invalidates the iterator. The entry is used up even when key 1
  // then suppresses the shake.
  SkillActionDealDamage::shakeParam p = *it;
  s.shakeParams.erase(it);
  if (p.key == 1 && !hit) co_return;
  shakeMainCamera(p.x, p.y, p.time);
}
}  // namespace

float SkillActionDealDamage::frameToSeconds(float frame, float atkSpeed) const {
  return skills::frameSeconds(frame, bAttackRole ? atkSpeed : 1.f);
}

void SkillActionDealDamage::addShakeParam(int32_t key, float frame, float x, float y, float time) {
  // Entries add up over the step's life, and one added after OnPlay counts from the next play,
  // because OnPlay works on a copy.
  shakeParams2.push_back({key, frame, x, y, time});
}

void SkillActionDealDamage::OnPlay() {
  m_start = true;
  Actor* a = caster();
  m_scale = a ? a->sceneObject()->localScale().x : 1.f;
  m_curTime = 0;
  float speed = bAttackRole ? battle::atkSpeed(a) : 1.f;
  // Both lists start afresh: hits an earlier play never reached do not fire in this one.
  shakeParams = shakeParams2;
  for (auto& p : shakeParams) p.frame = frameToSeconds(p.frame, speed);
  m_hitTime.clear();
  for (float f : skills::splitNumbers(m_hitFrame, true, kOwner)) m_hitTime.push_back(frameToSeconds(f, speed));
  // An empty or too short range leaves the radius and angle of the previous play in force.
  if (!m_aoeRange.empty()) {
    std::vector<float> r = skills::splitNumbers(m_aoeRange, false, kOwner);
    if (r.size() >= 2) {
      attackDis = r[0] * m_scale;
      attackAngle = r[1] * m_scale;
    } else {
      engine::logWarning(std::string("[") + kOwner + "] m_aoeRange '" + m_aoeRange + "' needs a radius and an angle");
    }
  }
  // The outline is drawn once, so it appears only if the effect object already exists when this
  // step starts. The angle is doubled because attackAngle counts to either side.
  if (bShowRange) {
    auto* eff = dynamic_cast<SkillActionEffect*>(m_effectAction.get());
    if (SceneObject* c = eff ? eff->m_effectObj.get() : nullptr)
      DrawTool::DrawSector(c, c->position(), attackAngle * 2, attackDis * m_scale);
  }
}

void SkillActionDealDamage::OnUpdate(float deltaTime) {
  m_curTime += deltaTime;
  // One hit at most starts per update. With times 0.2 and 0.3 and a clock that jumps to 0.35, the
  // first starts now and the second on the next update, which also finishes the step. An empty
  // list finishes at the first update.
  auto it = std::find_if(m_hitTime.begin(), m_hitTime.end(), [&](float t) { return t <= m_curTime; });
  if (it != m_hitTime.end()) {
    float t = *it;
    m_hitTime.erase(it);
    startHit(t);
  }
  if (m_hitTime.empty()) m_finish = true;
}

void SkillActionDealDamage::Interrupt() {
  SkillAction::Interrupt();
  m_curTime = 0;
  // Drops only the hits that have not started; a routine already running on its host carries on.
  m_hitTime.clear();
}

void SkillActionDealDamage::startHit(float t) {
  Actor* a = caster();
  // The time is already off m_hitTime, so a hit without a caster is lost, not retried.
  if (!a) return;
  Hit h{engine::Strong<SkillActionDealDamage>(this), a, m_skill, t};
  // The battle object hosts hits: they outlive the step, the skill's end and the caster's state.
  engine::Component* host = LevelBattle::getInstance();
  if (!host) host = a;
  host->startRoutine(hitRoutine(std::move(h)));
}

}  // namespace tessar
