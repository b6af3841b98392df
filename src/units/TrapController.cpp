/*
 * Runs a trap by the trigger type of its Lua entity row: type 1 attacks on a timer, type 2 fires
 * once at the first enemy contact, and type 3 attacks while an enemy stays inside. InitAttr reads
 * the row and sizes the trigger sphere. TrapDetectArea on the child receives the contacts and
 * passes them to triggerEnter, triggerStay and triggerExit. Enough hits in DealDamage, or the end
 * of a type 2 trap's skill, lead to OnDeath, which reports to Lua.
 */
#include "src/units/TrapController.h"

#include <cmath>

#include "engine/anim/Animation.h"
#include "engine/core/Log.h"
#include "engine/lua/LuaBind.h"
#include "engine/lua/LuaRef.h"
#include "engine/physics/Colliders.h"
#include "src/core/Util.h"

namespace tessar {

using engine::SceneObject;
using engine::lua::method;

void TrapController::describe(engine::ClassBuilder<TrapController>& b) {
  using T = TrapController;
  constexpr unsigned L = engine::kLua;
  b.field("m_contextId", &T::m_contextId, L);
  b.field("m_deadAndAppear", &T::m_deadAndAppear, L);
  b.field("_triggerRange", &T::_triggerRange, L);
  // The cast picks the overload without arguments; invokeRepeating and cancelInvoke refer to it by
  // this name.
  b.method("attack", static_cast<void (T::*)()>(&T::attack));
  b.lua("onTriggerEnter", method<&T::triggerEnter>);
  b.lua("onTriggerStay", method<&T::triggerStay>);
  b.lua("onTriggerExit", method<&T::triggerExit>);
}

void TrapController::Init() {
  MonsterController::Init();
  // Has to come before the type test below, because it fills _triggerType from the row.
  InitAttr();
  if (_triggerType == 1) invokeRepeating("attack", 1, 0.1f);
  m_high = 1.2f;
}

namespace {
// A field of the entity row as a number; a field that does not parse is logged and reads 0.
float rowNumber(const engine::lua::Table& row, const char* field, bool whole, const std::string& who) {
  std::string text = row.get(field).toText();
  std::optional<float> v = Util::ParseFloat(text);
  // The bound of 2^31 protects the callers' casts to int32_t, which are undefined for a float out
  // of range. "2.5" in a whole field is logged and reads 0.
  if (v && (!whole || (*v == std::floor(*v) && std::abs(*v) < 2147483648.f))) return *v;
  engine::logWarning("[TrapController] InitAttr(): the entity field " + std::string(field) + " of " + who + " is '" +
                     text + "', not " + (whole ? "a whole number" : "a number") + "; 0 used");
  return 0;
}
}  // namespace

void TrapController::InitAttr() {
  LuaResults r = Util::CallMethod("TableData", "getEntityConfig", {engine::Value(this), m_monsterId});
  engine::lua::Table row = r && !r->empty() ? engine::lua::tableOf((*r)[0]) : engine::lua::Table();
  // Without a row the defaults stay: trigger type 0, which matches none of the triggers.
  if (!row) return;
  const std::string who = sceneObject()->name();
  _maxBeHitCount = int32_t(rowNumber(row, "objects_hit", true, who));
  _skillId = int32_t(rowNumber(row, "objects_skill1", true, who));
  _triggerType = int32_t(rowNumber(row, "skill_trigger", true, who));
  _triggerRange = rowNumber(row, "trigger_range", false, who);
  _deathType = int32_t(rowNumber(row, "death_type", true, who));
  _bCanBeHit = rowNumber(row, "destroy_type", true, who) == 1;
  float atk = rowNumber(row, "objects_atk", false, who);
  setAttrValue("upper_atk", atk);
  setAttrValue("lower_atk", atk);
  // Hit points stand for hits left, so the blood bar shows the wear: with 3 hits allowed, one hit
  // leaves 2 of 3.
  setAttrValue("hp", float(_maxBeHitCount));
  setAttrValue("upper_hp", float(_maxBeHitCount));
  if (SceneObject* d = sceneObject()->findChild("trapDetect"))
    if (auto* s = d->getComponent<engine::SphereCollider>()) s->setRadius(_triggerRange);
}

void TrapController::attack() {
  transSelfAction(ActionType::Attack, _skillId);
  if (_skillId == 50081 || _skillId == 5008)
    if (SceneObject* g = sceneObject()->findChild("Group001")) g->setActive(true);
}

void TrapController::attack(Actor* actor) {
  // A null actor clears the target, so no earlier one is kept for the attack.
  m_target = actor ? actor->sceneObject() : nullptr;
  attack();
}

void TrapController::DealDamage(Actor* atk, bool, bool, bool, float, int32_t, int32_t) {
  // A dead trap takes no more hits, so the hits report its death once.
  if (!_bCanBeHit || m_death) return;
  // Each call counts as one hit and the damage argument is ignored. With _maxBeHitCount 3 the
  // third hit calls OnDeath; with 0 the first one does.
  ++_beHitCount;
  setAttrValue("hp", getAttrValue("hp") - 1);
  RefreshBloodBar(atk);
  if (_beHitCount >= _maxBeHitCount) OnDeath();
}

void TrapController::onSkillEnd(int32_t skillId) {
  MonsterController::onSkillEnd(skillId);
  // A type 2 trap is used up by its one skill.
  if (_triggerType == 2) OnDeath();
}

// Death type 1 leaves the removal to Lua's killEntity and skips the base class, so m_death is set
// here for both ways. Stopping the "attack" timer keeps a dead type 1 trap from firing on.
void TrapController::OnDeath() {
  bool byLua = _deathType == 1;
  if (byLua)
    Util::CallMethod("Battle", "killEntity", {m_contextId, m_uniqueId, m_monsterId, sceneObject()->position()});
  else
    MonsterController::OnDeath();
  Util::CallMethod("Battle", "onTrapDead", {m_uniqueId, byLua});
  m_death = true;
  cancelInvoke("attack");
}

// Gives null for a collider without an actor, for the trap's own camp and for pets, so callers
// need one test.
Actor* TrapController::enemyOf(engine::Collider* c) const {
  Actor* a = c ? Actor::of(c->sceneObject()) : nullptr;
  if (!a || a->m_actorCamp == m_actorCamp || a->m_actorType == ActorType::Pet) return nullptr;
  return a;
}

void TrapController::playClip(const char* name) {
  auto* anim = getComponent<engine::Animation>();
  if (anim && anim->getClip(name)) anim->play(name);
}

void TrapController::triggerEnter(engine::Collider* c) {
  if (_triggerType == 2) {
    if (m_deadAndAppear != 0 || _bUseSkilled) return;
    if (Actor* a = enemyOf(c)) {
      // Set before the attack, so a second enemy entering while the skill plays does not start it
      // again.
      _bUseSkilled = true;
      attack(a);
    }
  } else if (_triggerType == 3 && m_deadAndAppear == 0 && !m_death) {
    playClip("open");
  }
}

void TrapController::triggerStay(engine::Collider* c) {
  if (_triggerType != 3 || m_deadAndAppear != 0 || m_death) return;
  // Runs for each stay contact, so the attack is asked for again with that enemy as the new
  // target.
  if (Actor* a = enemyOf(c)) attack(a);
}

void TrapController::triggerExit(engine::Collider* c) {
  if (_triggerType != 3 || m_deadAndAppear != 0 || m_death) return;
  if (enemyOf(c)) transSelfAction(ActionType::Idle);
  playClip("idle");
}

// ---- the trigger sphere ----

void TrapDetectArea::awake() {
  SceneObject* parent = sceneObject()->parent();
  // Looked up once: the parent needs its TrapController by the time this child awakes, otherwise
  // its contacts go nowhere.
  m_controller = parent ? parent->getComponent<TrapController>() : nullptr;
  if (!m_controller) engine::logWarning("[TrapDetectArea] " + sceneObject()->name() + " has no trap on its parent");
}

void TrapDetectArea::onTriggerEnter(engine::Collider* c) {
  if (TrapController* t = m_controller.get()) t->triggerEnter(c);
}
void TrapDetectArea::onTriggerStay(engine::Collider* c) {
  if (TrapController* t = m_controller.get()) t->triggerStay(c);
}
void TrapDetectArea::onTriggerExit(engine::Collider* c) {
  if (TrapController* t = m_controller.get()) t->triggerExit(c);
}

}  // namespace tessar
