/*
 * Drives the objects that skills leave in the world. The area components collect actors with a
 * sphere overlap around themselves, drop repeats by unique id, then either hand the rest to Lua
 * `Battle` functions or pull them to the centre. Lua supplies the pull chance and the mana amount
 * and is called to deal damage, while targeting, timing and movement are decided here. Work runs
 * from `update()` and from `invoke()` timers. Actors are held as handles and looked up again
 * before use, because they may be gone by a later frame.
 */
#include "src/skills/SkillEffect.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Device.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Colliders.h"
#include "engine/physics/Physics.h"
#include "src/battle/Actor.h"
#include "src/battle/BattleUtil.h"
#include "src/battle/EntityController.h"
#include "src/battle/LevelBattle.h"
#include "src/battle/PlayerController.h"
#include "src/core/Util.h"
#include "src/resources/AssetLoader.h"
#include "src/skills/SkillUtil.h"

namespace tessar {

using engine::SceneObject;
using engine::Vec3;

namespace {
// False when there is no battle instance at all, so the components also run outside a battle.
bool onlineBattle() {
  LevelBattle* lb = LevelBattle::getInstance();
  return lb && lb->PVX_BATTLE;
}

// The full x size, which most callers use directly as a sphere radius: a box 3 wide reaches 3
// units from the centre, not 1.5.
float boxSizeX(const engine::Component& c) {
  auto* box = c.getComponent<engine::BoxCollider>();
  return box ? box->size().x : 1.f;
}

template <class List>
bool hasUniqueId(const List& list, const std::string& id) {
  // Handles whose actor is gone are passed over, so they match no id.
  return std::any_of(list.begin(), list.end(), [&](auto& h) { return h && h->m_uniqueId == id; });
}

// Pulled: no target of its own, walking to `to` until released.
void pull(Actor& a, const Vec3& to) {
  // Stays set until `releasePulled()` clears it, so whoever pulls an actor must keep its handle
  // for the release.
  a.m_bAttract = true;
  a.m_target.reset();
  a.transSelfAction(ActionType::Move, engine::ValueArray{to.x, to.y, to.z});
}

// Gone and dead actors are skipped. With `idle` false only the mark is cleared and the actor's
// current action is left alone.
void releasePulled(std::vector<engine::Handle<Actor>>& actors, bool idle) {
  for (auto& h : actors) {
    Actor* a = h.get();
    if (!a || a->m_death) continue;
    a->m_bAttract = false;
    if (idle) a->transSelfAction(ActionType::Idle);
  }
}

// A Lua result as a number, 0 (logged) when Lua gave none.
float luaNumber(const char* fn, const std::optional<engine::ValueArray>& r) {
  std::optional<float> v = battle::firstNumber(r);
  // NaN and infinity count as no number, which keeps them out of the pull rate and the mana sum.
  if (!v || !std::isfinite(*v)) {
    engine::logError(std::string("[SkillEffect] Battle.") + fn + " gave no number; 0 used");
    return 0;
  }
  return *v;
}
}  // namespace

// ---- SkillEffect ----

void SkillEffect::describe(engine::ClassBuilder<SkillEffect>& b) {
  constexpr unsigned T = engine::kSerialized;
  b.field("damageFrame", &SkillEffect::damageFrame, T);
  b.field("damage_formula", &SkillEffect::damage_formula, T);
  b.field("buffIds", &SkillEffect::buffIds, T);
  b.field("m_delayTime", &SkillEffect::m_delayTime, T);
  b.field("m_iTargetNum", &SkillEffect::m_iTargetNum, T);
  // `play()` schedules these two by name through `invoke()`, so the strings here and there must
  // stay the same.
  b.method("destroy", &SkillEffect::destroy);
  b.method("delayToShow", &SkillEffect::delayToShow);
}

void SkillEffect::initAttr(Actor* atk, int32_t skillId) {
  m_atk = atk;
  m_skillId = skillId;
}

// Removes only the component, not the object it sits on, so the visual remains. Callers must
// return at once when this is true.
bool SkillEffect::removedOnline() {
  if (!onlineBattle()) return false;
  engine::destroy(this);
  return true;
}

void SkillEffect::start() {
  if (removedOnline()) return;
  // `play()` may already have been called by the spawner; a second call would append every hit
  // time again and set both timers twice.
  if (!m_bPlayed) play();
}

float SkillEffect::areaSize() const { return boxSizeX(*this); }

void SkillEffect::play() {
  m_bPlayed = true;
  // Frame numbers become seconds at 30 per second: "10,20" gives about 0.33 and 0.67.
  for (float f : skills::splitNumbers(damageFrame, true, "SkillEffect")) m_hitTime.push_back(skills::frameSeconds(f));
  m_curTime = 0;
  sceneObject()->setActive(false);
  // Both timers start now, so the delay eats into the visible time: a particle time of 2 with a
  // delay of 0.5 leaves 1.5 seconds on screen.
  invoke("destroy", skills::particleTime(sceneObject()));
  invoke("delayToShow", m_delayTime);
}

void SkillEffect::destroy() { engine::destroy(sceneObject()); }

void SkillEffect::delayToShow() { sceneObject()->setActive(true); }

void SkillEffect::update() {
  m_curTime += engine::Time::deltaTime();
  // At most one due hit is taken per update. Two equal times, as from "10,10", therefore both
  // land, on successive updates.
  auto it = std::find_if(m_hitTime.begin(), m_hitTime.end(), [&](float t) { return t <= m_curTime; });
  if (it == m_hitTime.end()) return;
  m_hitTime.erase(it);
  damageFrameNow();
}

void SkillEffect::damageFrameNow() {
  Actor* atk = m_atk.get();
  if (!atk) {
    engine::logError("[SkillEffect] " + sceneObject()->name() + ": a damage frame without a caster; skipped");
    return;
  }
  // Only players and pets also hit objects that carry an `EntityController`; for other casters
  // those are ignored.
  bool entities = atk->m_actorType == ActorType::Player || atk->m_actorType == ActorType::Pet;
  std::vector<engine::Handle<Actor>> actors;
  std::vector<std::string> entityIds;
  engine::ValueArray hits;
  for (engine::Collider* c : engine::Physics::overlapSphere(sceneObject()->position(), areaSize())) {
    SceneObject* o = c->sceneObject();
    // Each object once, whatever number of colliders it has in the area.
    if (Actor* a = o->getComponent<Actor>()) {
      if (Actor::of(o) && !a->m_death && a->m_actorCamp != atk->m_actorCamp && a->m_actorType != ActorType::Pet &&
          !hasUniqueId(actors, a->m_uniqueId)) {
        actors.emplace_back(a);
        // Lua receives the scene object here, whereas the fire wall passes the actor component.
        hits.emplace_back(static_cast<engine::Object*>(o));
        // Buffs are added while targets are still being collected, so they are in place before
        // `CalDamage` runs for this frame.
        for (int32_t id : buffIds)
          Util::CallMethod("Battle", "addBuff", {static_cast<engine::Object*>(atk), static_cast<engine::Object*>(a), id, false});
      }
    } else if (auto* ec = entities ? o->getComponent<EntityController>() : nullptr) {
      if (std::find(entityIds.begin(), entityIds.end(), ec->m_uniqueId) == entityIds.end()) {
        entityIds.push_back(ec->m_uniqueId);
        hits.emplace_back(static_cast<engine::Object*>(o));
      }
    }
    // -1 means no limit. With 3 the search ends at the third hit, actors and entities counted
    // together, in the order the overlap returned them.
    if (m_iTargetNum != -1 && int(hits.size()) >= m_iTargetNum) break;
  }
  // Called even when nothing was hit, with an empty list.
  Util::CallMethod("Battle", "CalDamage",
                   {static_cast<engine::Object*>(atk), engine::Value(std::move(hits)), m_skillId, damage_formula});
}

// ---- SkillAttractMonster ----

void SkillAttractMonster::describe(engine::ClassBuilder<SkillAttractMonster>& b) {
  b.field("resetTime", &SkillAttractMonster::resetTime, engine::kSerialized);
  b.method("resetMonsterStatus", &SkillAttractMonster::resetMonsterStatus);
}

// The pull happens at once, without waiting for `m_delayTime`, and only for actors in the area at
// this moment. Without a caster the camp check is skipped, so actors of either camp are pulled.
void SkillAttractMonster::play() {
  SkillEffect::play();
  Actor* atk = m_atk.get();
  Vec3 here = sceneObject()->position();
  for (engine::Collider* c : engine::Physics::overlapSphere(here, areaSize())) {
    Actor* a = Actor::of(c->sceneObject());
    if (!a || a->m_death || a->m_actorType == ActorType::Pet) continue;
    if (atk && a->m_actorCamp == atk->m_actorCamp) continue;
    if (hasUniqueId(m_actors, a->m_uniqueId)) continue;
    pull(*a, here);
    m_actors.emplace_back(a);
  }
  invoke("resetMonsterStatus", resetTime);
}

void SkillAttractMonster::resetMonsterStatus() {
  // Set so that `onDestroy()` does not release a second time, which could clear the mark of a
  // later pull by another effect.
  released_ = true;
  releasePulled(m_actors, false);
}

void SkillAttractMonster::onDestroy() {
  // Destroyed before its time: nobody stays pulled for ever.
  if (!released_) resetMonsterStatus();
}

// ---- SkillEffectAttract ----

void SkillEffectAttract::describe(engine::ClassBuilder<SkillEffectAttract>& b) {
  constexpr unsigned T = engine::kSerialized;
  b.field("resetTime", &SkillEffectAttract::resetTime, T);
  b.field("attractNumFormula", &SkillEffectAttract::attractNumFormula, T);
  b.field("skillId", &SkillEffectAttract::skillId, T);
  b.method("resetMonsterStatus", &SkillEffectAttract::resetMonsterStatus);
}

void SkillEffectAttract::start() {
  if (onlineBattle()) {
    engine::destroy(this);
    return;
  }
  // Lua gives a fraction and the draw in `gather()` is in percent: 0.25 becomes 25, so draws up to
  // 25 pull. A missing number gives 0, which pulls nobody.
  _rate = luaNumber("getAttractNum", Util::CallMethod("Battle", "getAttractNum", {skillId, attractNumFormula})) * 100;
  running_ = true;
  gather();
  invoke("resetMonsterStatus", resetTime);
}

void SkillEffectAttract::update() {
  if (!running_) return;
  float dt = engine::Time::deltaTime();
  m_curTime += dt;
  m_interTime += dt;
  // The first gather is made in `start()`, later ones about every 0.2 seconds until `resetTime`.
  // The timer restarts from 0, so a long frame causes one gather, not several.
  if (m_interTime >= 0.2f && m_curTime < resetTime) {
    m_interTime = 0;
    gather();
  }
}

void SkillEffectAttract::gather() {
  LevelBattle* lb = LevelBattle::getInstance();
  PlayerController* hero = lb ? lb->m_playerController.get() : nullptr;
  if (!hero) return;  // the hero's camp decides who is an enemy
  Vec3 here = sceneObject()->position();
  for (engine::Collider* c : engine::Physics::overlapSphere(here, boxSizeX(*this))) {
    Actor* a = Actor::of(c->sceneObject());
    if (!a || a->m_death || a->m_actorCamp == hero->m_actorCamp) continue;
    // Drawn anew for each collider on each gather, so an enemy that escaped one draw can be caught
    // by a later one.
    int draw = engine::Random::range(1, 100);
    // An actor already in the list is not ordered to move again.
    if (_rate >= float(draw) && !hasUniqueId(m_actors, a->m_uniqueId)) {
      pull(*a, here);
      m_actors.emplace_back(a);
    }
  }
}

// Stops gathering before the release, so nobody is pulled again afterwards. The released actors go
// idle, and the emptied list leaves `onDestroy()` nothing to do.
void SkillEffectAttract::resetMonsterStatus() {
  running_ = false;
  releasePulled(m_actors, true);
  m_actors.clear();
}

void SkillEffectAttract::onDestroy() {
  // Covers destruction before the timer has fired; the actors lose their mark but are not switched
  // to idle.
  releasePulled(m_actors, false);
  m_actors.clear();
}

// ---- SkillEffectFireWall ----

void SkillEffectFireWall::describe(engine::ClassBuilder<SkillEffectFireWall>& b) {
  constexpr unsigned T = engine::kSerialized;
  b.field("damage_formula", &SkillEffectFireWall::damage_formula, T);
  b.field("interval", &SkillEffectFireWall::interval, T);
  b.field("duration", &SkillEffectFireWall::duration, T);
  b.method("destroy", &SkillEffectFireWall::destroy);
}

void SkillEffectFireWall::start() {
  if (onlineBattle()) engine::destroy(this);
}

// Must be called for the wall to work: it starts both the lifetime and the burning. The camp is
// copied so that `burn()` can still tell enemies apart once the caster is gone.
void SkillEffectFireWall::initAttr(Actor* atkActor, int32_t skillId1, bool player) {
  atk = atkActor;
  skillId = skillId1;
  bPlayer = player;
  if (atkActor) eActorCamp = atkActor->m_actorCamp;
  invoke("destroy", duration);
  bStartDamage = true;
}

void SkillEffectFireWall::update() {
  if (!bStartDamage || destroying()) return;
  curTime += engine::Time::deltaTime();
  if (curTime >= interval) {
    // Time beyond the interval is dropped, so there is at most one burn per update.
    curTime = 0;
    burn();
  }
}

void SkillEffectFireWall::burn() {
  std::vector<engine::Handle<Actor>> actors;
  engine::ValueArray list;
  // Half the box size here, so a box 4 wide burns within 2 units; without a box the radius is 0.5.
  for (engine::Collider* c : engine::Physics::overlapSphere(sceneObject()->position(), boxSizeX(*this) / 2)) {
    Actor* a = Actor::of(c->sceneObject());
    if (!a || a->m_death || a->m_actorCamp == eActorCamp || hasUniqueId(actors, a->m_uniqueId)) continue;
    actors.emplace_back(a);
    list.emplace_back(static_cast<engine::Object*>(a));
  }
  Util::CallMethod("Battle", "calSkillDamage", {static_cast<engine::Object*>(atk.get()), engine::Value(std::move(list)), skillId});
}

void SkillEffectFireWall::destroy() { engine::destroy(sceneObject()); }

// ---- SkillSMEffect ----

void SkillSMEffect::describe(engine::ClassBuilder<SkillSMEffect>& b) {
  constexpr unsigned T = engine::kSerialized;
  b.field("speed", &SkillSMEffect::speed, T);
  b.field("speed2", &SkillSMEffect::speed2, T);
}

void SkillSMEffect::play() {
  if (onlineBattle()) {
    engine::destroy(this);
    return;
  }
  bPlay = true;
}

// Flies out to the target, then home. `bBack` is never cleared here, so once the orb has turned it
// keeps heading for the caster even if the target moves.
void SkillSMEffect::update() {
  if (!bPlay || destroying()) return;
  SceneObject* me = sceneObject();
  Actor* atk = m_atk.get();
  if (!atk) {
    // Nobody to bring the mana back to.
    engine::destroy(me);
    bPlay = false;
    return;
  }
  Actor* def = m_def.get();
  // A missing or dead target turns the orb round early, and the mana is still restored. This also
  // guarantees `def` is set in the outward move below.
  if (!def || def->m_death) bBack = true;
  else if (glm::length(def->sceneObject()->position() - me->position()) <= 0.1f) bBack = true;
  // Distance per update: the defaults give 10 * 0.01 = 0.1 units.
  float stepLen = speed * speed2;
  if (!bBack) {
    me->setPosition(engine::moveTowards(me->position(), def->sceneObject()->position(), stepLen));
    return;
  }
  Vec3 home = atk->sceneObject()->position();
  me->setPosition(engine::moveTowards(me->position(), home, stepLen));
  if (glm::length(home - me->position()) <= 0.1f) {
    bPlay = false;
    restoreMana(*atk);
    engine::destroy(me);
  }
}

void SkillSMEffect::restoreMana(Actor& atk) {
  // The fraction is cut off and the sum capped: with 90 of 100 mana, 15.7 becomes 15 and the
  // result is 100. The label still gets the uncapped 15, negated.
  float x = std::trunc(luaNumber("executionFormula", Util::CallMethod("Battle", "executionFormula", {damage_formula, 1, skillLv})));
  atk.setAttrValue("mp", std::min(atk.getAttrValue("mp") + x, atk.getAttrValue("upper_mp")));
  Util::CallMethod("Battle", "refreshMp");
  atk.showAddMagicLabel(-x);
  if (AssetLoader* l = battle::battleLoader()) {
    engine::Handle<Actor> caster(&atk);
    // The load may finish after the caster is gone, so the callback holds a handle rather than the
    // reference.
    l->LoadAssetSub("Arts/FX/Prefab/skillhuman01/jialan", [caster](const std::string&, engine::Object* asset) {
      Actor* a = caster.get();
      if (!a || !asset) return;
      if (SceneObject* eff = skills::instantiate(asset, "SkillSMEffect")) {
        eff->setParent(a->sceneObject(), false);
        eff->setLocalPosition(Vec3(0));
      }
    });
  }
}

}  // namespace tessar
