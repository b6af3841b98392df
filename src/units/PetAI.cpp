/*
 * Decides frame by frame what a pet or a duel opponent does next. Both pets share commonStep,
 * which advances the timers and may spend the frame on a performance, and repositionStep, which
 * moves a running attack; the choice of skill then comes from canAttack. The ordinary pet takes
 * over its hero's target and is kept near the hero, while the guide pet holds a target of its own
 * and does not follow. The duel AI thinks when its actor is idle and picks between a skill and
 * pursuit.
 */
#include "src/units/PetAI.h"

#include "engine/core/Device.h"
#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "src/battle/ActionAttack.h"
#include "src/battle/Actor.h"
#include "src/battle/LevelBattle.h"
#include "src/core/Util.h"
#include "src/skills/SkillBase.h"
#include "src/units/PetController.h"

namespace tessar {

using engine::SceneObject;
using engine::Vec3;

PetAI::PetAI(Actor* pet, Actor* player) : BaseAI(pet), m_master(pet), m_player(player) {
  // The pet joins its owner's camp, which canAttack later passes to the search for nearby enemies.
  if (pet && player) pet->m_actorCamp = player->m_actorCamp;
}

SceneObject* PetAI::fightTarget() const {
  Actor* h = player();
  return h ? h->m_target.get() : nullptr;
}

// False means the frame is used up by a performance. Uses the pet unchecked, so callers test it
// first. m_moveTime runs on during a performance, _performTime does not.
bool PetAI::commonStep(float tk) {
  Actor* p = pet();
  m_moveTime += tk;
  if (p->getCurStatusType() == ActionType::Perform) return false;
  _performTime += tk;
  auto* pc = dynamic_cast<PetController*>(p);
  if (pc && _performTime >= pc->m_performInterval) {
    // Restarts whichever way the choice below falls: an idle pet may perform, otherwise it speaks.
    _performTime = 0;
    if (p->IsIdle() && engine::Random::range(1, 100) < 50) {
      p->transSelfAction(ActionType::Perform);
      return false;
    }
    pc->showSpeak();
  }
  return true;
}

void PetAI::repositionStep() {
  Actor* p = pet();
  auto* atk = dynamic_cast<ActionAttack*>(p->m_curAction.get());
  if (!atk || atk->m_skillId != 4010 || m_moveTime < 7) return;
  // Holds the action while it is given its new destination, in case it is replaced meanwhile.
  engine::Strong<ActionBase> keep = p->m_curAction;
  // This clock also gates canAttack, which refuses skill 4010 until it has reached 8 again.
  m_moveTime = 0;
  atk->setDestination(getPatralPos());
}

void PetAI::doUpdate(float tk) {
  Actor* p = pet();
  Actor* h = player();
  // Without its hero a pet has nothing to follow or fight for.
  if (!p || !h || h->m_death) return;
  if (!commonStep(tk)) return;
  float d = glm::length(p->sceneObject()->position() - h->sceneObject()->position());
  ActionType cur = p->getCurStatusType();
  // From 6 units on, the pet jumps back to the hero instead of walking; a running attack is left
  // to finish.
  if (d >= 6 && cur != ActionType::Attack) {
    shunyi();
    return;
  }
  if (cur == ActionType::Idle) {
    auto* pc = dynamic_cast<PetController*>(p);
    int32_t s = canAttack();
    // Order of choice when idle: a usable skill, then closing up to the hero, then approaching the
    // enemy.
    if (s != 0) attack(s);
    else if (d > (pc ? pc->m_disForPlayer : 1.f)) moveToPlayer();
    else moveToTarget();
  } else if (cur == ActionType::Attack) {
    repositionStep();
  } else if (int32_t s = canAttack()) {
    attack(s);
  }
}

bool PetAI::consumeCount(int32_t& count, int32_t value) {
  if (count < value) return false;
  // The whole count is spent, not just the price: 7 hits against a value of 5 leave 0, not 2.
  count = 0;
  return true;
}

int32_t PetAI::canAttack() {
  Actor* p = pet();
  Actor* h = player();
  if (!p || !h) return 0;
  // Has a lasting effect beyond the answer: the pet's target is overwritten with the hero's, even
  // with null.
  p->m_target = h->m_target;
  int32_t chosen = 0;
  // canUseSkill may touch the skill table, so the loop runs over a copy.
  auto skills = p->m_skill;
  for (auto& [id, s] : skills) {
    if (!s) continue;
    int32_t sid = s->m_skillID;
    // Meeting one of these ids ends the search with no attack, so skills that come later in the
    // table are not considered.
    if (sid == 4003 || sid == 4016 || sid == 4022) return 0;
    if (!s->canUseSkill()) continue;
    if (s->m_trigger_effect == 11) {
      // The hits are spent during the choice itself, so calling this merely to ask uses them up.
      if (!consumeCount(h->m_beHitCount, s->m_trigger_value1)) continue;
    } else if (s->m_trigger_effect == 10) {
      return 0;
    } else if (sid == 4017) {
      LevelBattle* lb = LevelBattle::getInstance();
      if (!lb || lb->getEnemy(p->m_actorCamp, p->sceneObject()->position(), 2).empty()) return 0;
    }
    chosen = sid;
    break;
  }
  if (chosen == 4010 && m_moveTime < 8) return 0;
  return chosen;
}

void PetAI::attack(int32_t skillId) {
  if (Actor* p = pet()) p->transSelfAction(ActionType::Attack, skillId);
}

void PetAI::moveToPlayer() { moveTo(getPlayerPos()); }

void PetAI::moveToTarget() {
  Actor* h = player();
  Actor* t = h ? Actor::of(h->m_target.get()) : nullptr;
  if (!t || t->m_death || isInAttackRange() || !haveNoramlSkill()) return;
  moveTo(t->sceneObject()->position());
}

// The longest reach decides, limit included: with reaches 2 and 5 a distance of 4 or 5 passes.
bool PetAI::anySkillReaches(float d) const {
  Actor* p = pet();
  if (!p) return false;
  for (auto& [id, s] : p->m_skill)
    if (s && d <= s->m_skillDis) return true;
  return false;
}

bool PetAI::isInAttackRange() {
  Actor* p = pet();
  SceneObject* t = fightTarget();
  return p && t && anySkillReaches(glm::length(p->sceneObject()->position() - t->position()));
}

bool PetAI::haveNoramlSkill() {
  Actor* p = pet();
  if (!p) return false;
  for (auto& [id, s] : p->m_skill)
    if (s && s->m_bRequireTarget) return true;
  return false;
}

void PetAI::shunyi() {
  Actor* p = pet();
  if (!p) return;
  p->transSelfAction(ActionType::Idle);
  p->sceneObject()->setPosition(getPlayerPos());
}

void PetAI::idle() {
  if (Actor* p = pet(); p && !p->IsIdle()) p->transSelfAction(ActionType::Idle);
}

// A point 0.8 from the hero at the current _angle. It leaves _angle unchanged, so a caller that
// wants another point must change it first.
Vec3 PetAI::randPos() {
  Actor* h = player();
  Vec3 c = h ? h->sceneObject()->position() : Vec3(0);
  return Vec3(c.x + 0.8f * std::cos(_angle), c.y, c.z + 0.8f * std::sin(_angle));
}

Vec3 PetAI::randPos1(float radius, float angle) {
  Actor* h = player();
  Vec3 c = h ? h->sceneObject()->position() : Vec3(0);
  float r = engine::Random::range(2.f, radius);
  return Vec3(c.x + r * std::cos(angle), c.y, c.z + r * std::sin(angle));
}

Vec3 PetAI::besideHero() {
  Actor* h = player();
  Actor* p = pet();
  if (!h || !p) return p ? p->sceneObject()->position() : Vec3(0);
  Vec3 hp = h->sceneObject()->position();
  // One unit from the hero on the pet's side: hero at x 5 and pet at x 2 give x 4. Walkability is
  // not tested.
  return hp - engine::safeNormalize(hp - p->sceneObject()->position());
}

Vec3 PetAI::getPlayerPos() {
  Vec3 c = randPos();
  _angle = float(engine::Random::range(0, 360));
  // Tries up to 31 points. The angle is rolled after use, so the next call starts from a fresh
  // one.
  for (int tested = 1; !LevelBattle::canMove(c); ++tested) {
    if (tested >= 31) return besideHero();
    c = randPos();
    _angle = float(engine::Random::range(0, 360));
  }
  return c;
}

Vec3 PetAI::getPatralPos() {
  Vec3 c = randPos1(3, _angle);
  Actor* p = pet();
  if (SceneObject* t = fightTarget(); t && p) {
    Vec3 tp = t->position();
    Vec3 u = engine::safeNormalize(tp - p->sceneObject()->position());
    // Aims past the target as seen from the pet: pet at x 0 and target at x 4 try 6, then 5, and
    // settle for 4 without a test.
    if (LevelBattle::canMove(tp + 2.f * u)) return tp + 2.f * u;
    if (LevelBattle::canMove(tp + u)) return tp + u;
    return tp;
  }
  _angle += 12;
  // Without a target it sweeps round the hero, 12 further per try at a random radius from 2 to 3,
  // and gives up after 31 blocked points.
  for (int i = 0; i < 31; ++i) {
    if (LevelBattle::canMove(c)) return c;
    c = randPos1(3, _angle);
    _angle += 12;
    if (_angle > 360) _angle = 0;
  }
  return besideHero();
}

// ---- the guide pet ----

SceneObject* GuidePetAI::fightTarget() const {
  Actor* p = pet();
  return p ? p->m_target.get() : nullptr;
}

// Has no distance check against the hero, and starts an attack from idle alone.
void GuidePetAI::doUpdate(float tk) {
  Actor* p = pet();
  Actor* h = player();
  if (!p || !h || h->m_death) return;
  if (!commonStep(tk)) return;
  ActionType cur = p->getCurStatusType();
  if (cur == ActionType::Idle) {
    if (int32_t s = canAttack()) attack(s);
    else moveToTarget();
  } else if (cur == ActionType::Attack) {
    repositionStep();
  }
}

int32_t GuidePetAI::canAttack() {
  Actor* p = pet();
  Actor* h = player();
  if (!p || !h) return 0;
  // Keeps the target it has and borrows the hero's when it has none.
  if (!p->m_target && h->m_target) p->m_target = h->m_target;
  auto skills = p->m_skill;
  for (auto& [id, s] : skills) {
    if (!s || !s->canUseSkill()) continue;
    // canUseSkill has been asked before this, so a skill that is not ready does not spend the hit
    // or kill count.
    if (s->m_trigger_effect == 11 && !consumeCount(h->m_beHitCount, s->m_trigger_value1)) continue;
    if (s->m_trigger_effect == 10 && !consumeCount(h->m_KillNum, s->m_trigger_value1)) continue;
    return s->m_skillID;
  }
  return 0;
}

void GuidePetAI::moveToTarget() {
  Actor* p = pet();
  if (!p || !p->m_target || !haveNoramlSkill() || isInAttackRange()) return;
  // Hands over the target object and not a position, unlike the ordinary pet's move.
  p->transSelfAction(ActionType::Pursuit, engine::ValueArray{engine::Value(p->m_target.get())});
}

bool GuidePetAI::isInAttackRange() {
  Actor* p = pet();
  SceneObject* t = fightTarget();
  if (!p || !t) return false;
  Vec3 me = p->sceneObject()->position();
  Vec3 there = t->position();
  // Height is left out: a target 4 away on the ground and 3 higher counts as 4, not 5.
  return anySkillReaches(glm::length(Vec3(there.x, me.y, there.z) - me));
}

bool GuidePetAI::haveNoramlSkill() {
  Actor* p = pet();
  if (!p) return false;
  for (auto& [id, s] : p->m_skill)
    if (s && s->m_bNormalSkill) return true;
  return false;
}

// ---- the duel opponent ----

PvpAI::PvpAI(Actor* opponent, Actor* hero) : BaseAI(opponent), m_player(hero), m_master(opponent) {
  if (opponent && hero) opponent->SetTarget(hero->sceneObject());
}

void PvpAI::doUpdate(float tk) {
  Actor* a = actor();
  if (!a || m_bPause || !a->IsIdle() || a->m_bAttract) return;
  // True means sheepStep has used this frame, so neither the target nor the action changes.
  if (sheepStep(tk)) return;
  Actor* h = m_player.get();
  if (!h) return;
  a->SetTarget(h->sceneObject());
  if (h->m_death) return;
  Vec3 me = a->sceneObject()->position();
  if (glm::length(h->sceneObject()->position() - me) <= 2) {
    // Within 2 units a random usable skill is tried; 0 stands for none, and the opponent pursues
    // instead.
    a->m_think_skillId = a->getCanUseRandomSkillId();
    if (a->m_think_skillId != 0) doAttack(a->m_think_skillId);
    else doPursuit();
  } else {
    doPursuit();
  }
  // Reached on frames where a decision was made; the early returns above skip the refresh.
  RefreshUI();
}

void PvpAI::RefreshUI() { Util::CallMethod("Battle", "refreshPvpUI"); }

}  // namespace tessar
