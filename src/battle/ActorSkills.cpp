// The actor's skills, buffs, effects, wind-up bar, pets and room positions.
#include <algorithm>

#include "engine/core/Device.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/data/Template.h"
#include "engine/ui/Label.h"
#include "engine/ui/ProgressBar.h"
#include "src/battle/ActionBase.h"
#include "src/battle/Actor.h"
#include "src/battle/BattleUtil.h"
#include "src/battle/LevelBattle.h"
#include "src/battle/PlayerController.h"
#include "src/core/UIController.h"
#include "src/core/Util.h"
#include "src/resources/AssetLoader.h"
#include "src/skills/SkillBase.h"
#include "src/skills/TimedEffects.h"
#include "src/units/CSBuffBase.h"
#include "src/units/CSBuffs.h"

namespace tessar {

using engine::SceneObject;
using engine::Strong;
using engine::Vec3;

namespace {
// Compares class descriptions for identity, so a class derived from PlayerController with a
// description of its own does not count. This is a different test from m_actorType ==
// ActorType::Player, which the cooldown resets use.
bool isHeroClass(const Actor* a) { return a->classDesc() == &PlayerController::staticClass(); }

// The cooldown is a parameter of its own because UpdateSkill reports 0 when a skill ends, whatever
// m_cd holds at that moment.
void reportCd(const SkillBase& s, float cd) {
  Util::CallMethod("Battle", "refreshSkillCd", {s.m_skillID, double(cd), s.m_maxCd});
}
}  // namespace

// Uses find because operator[] would add an empty entry for an unknown id. The pointer is
// borrowed: a caller that runs foreign code afterwards needs a Strong of its own, as playSkill
// takes.
SkillBase* Actor::skillById(int32_t id) const {
  auto it = m_skill.find(id);
  return it == m_skill.end() ? nullptr : it->second.get();
}

void Actor::AddSkill(int32_t skillID, SkillBase* skill) {
  if (!skill) {
    engine::logWarning("[Actor] AddSkill(" + std::to_string(skillID) + "): no skill given");
    return;
  }
  // An entry already under this id is replaced without being interrupted. The key is the given
  // skillID and is not compared with skill->m_skillID.
  m_skill[skillID] = Strong<SkillBase>(skill);
  skill->m_attacker = this;
}

void Actor::updateNormalSkill(SkillBase* normalSkill) {
  if (!normalSkill) {
    engine::logWarning("[Actor] updateNormalSkill(): no skill given");
    return;
  }
  // The old entry must go before m_normalSkillId is overwritten, or its key would be lost. Going
  // from skill 11 to 12 erases 11, stores 12 as the id and adds entry 12, so the new skill is held
  // by both m_normalSkill and the table.
  m_skill.erase(m_normalSkillId);
  m_normalSkillId = normalSkill->m_skillID;
  m_normalSkill = Strong<SkillBase>(normalSkill);
  AddSkill(m_normalSkillId, normalSkill);
}

void Actor::removeEnergySkill() {
  // Erasing an absent key does nothing, so a second call is harmless.
  m_skill.erase(m_energySkillId);
  m_energySkillId = 0;
}

void Actor::updateEnergySkill(SkillBase* energySkill) {
  m_skill.erase(m_energySkillId);
  // Id 0 stands for no energy skill. A null argument therefore just removes the current one, and a
  // skill whose own id is 0 is not added either.
  m_energySkillId = energySkill ? energySkill->m_skillID : 0;
  if (m_energySkillId != 0) AddSkill(m_energySkillId, energySkill);
}

void Actor::cleanSkill() {
  // Walks a copy because InterruptSkill may lead back to code that changes m_skill, which would
  // invalidate the iterator. The copied strong references also keep each skill alive until the
  // loop is done.
  auto skills = m_skill;
  for (auto& [id, s] : skills)
    if (s) s->InterruptSkill();
}

void Actor::interruptCurSkill(int32_t newSkillId) {
  auto skills = m_skill;
  for (auto& [id, s] : skills) {
    if (!s || !s->m_isPlaying) continue;
    // With a new id, a playing skill is cut if it is a different one; with 0, only a playing
    // normal skill is cut. At most one skill is interrupted per call: with 0 and only an energy
    // skill playing, nothing happens.
    bool cut = newSkillId != 0 ? s->m_skillID != newSkillId : s->m_bNormalSkill;
    if (cut) {
      s->InterruptSkill();
      return;
    }
  }
}

float Actor::playSkill(int32_t skillId) {
  // The strong reference keeps the skill alive through the Lua call below, which may replace or
  // remove its table entry before Reset and the duration are reached.
  Strong<SkillBase> s(skillById(skillId));
  if (!s) {
    engine::logWarning("[Actor] playSkill(" + std::to_string(skillId) + "): " + sceneObject()->name() + " has no such skill");
    return 0;
  }
  // A return of 0 covers both an unknown skill and one that cannot be used now; only the first is
  // logged.
  if (!canUseSkill(s.get())) return 0;
  Actor* target = Actor::of(m_target.get());
  Util::CallMethod("Battle", "playSkillCallLua",
                   {skillId, static_cast<engine::Object*>(this), static_cast<engine::Object*>(target)});
  s->Reset();
  return s->m_actionDuration;
}

void Actor::UpdateSkill() {
  // Collects the ids that end in this pass; the check after the loop reads it, so it must start
  // empty each time.
  _delSkillId.clear();
  float dt = engine::Time::deltaTime();
  bool reports = isHeroClass(this);
  auto skills = m_skill;  // a skill's end may change the table
  for (auto& [id, s] : skills) {
    if (!s) continue;
    if (s->m_cd > 0) {
      // The last step may pass zero: 0.01 left with a dt of 0.02 gives -0.01, which is reported as
      // such. After that the test above skips the skill, so any value at or below 0 means ready.
      s->m_cd -= dt;
      if (!s->m_bNormalSkill && reports) reportCd(*s, s->m_cd);
    }
    // UpdateAction returning true means the action is over. Cooldown and action advance
    // independently, so a skill can end while its cooldown still runs.
    if (s->m_isPlaying && s->UpdateAction(dt)) {
      s->DoEnd();
      _delSkillId.push_back(id);
      if (!s->m_bNormalSkill && reports) reportCd(*s, 0);
    }
  }
  // A skill placed for the Lua AI is dropped once it has ended in this pass; while it is still
  // playing, both the entry and the id stay.
  if (m_luaAISkillId != 0 && std::find(_delSkillId.begin(), _delSkillId.end(), m_luaAISkillId) != _delSkillId.end()) {
    m_skill.erase(m_luaAISkillId);
    m_luaAISkillId = 0;
  }
}

void Actor::resetSkillCd(int32_t iSkillId) {
  for (auto& [id, s] : m_skill)
    if (s && s->m_skillID == iSkillId) {
      s->m_cd = 0;
      if (!s->m_bNormalSkill && m_actorType == ActorType::Player) reportCd(*s, 0);
      return;
    }
}

void Actor::resetAllSkillId() {
  // A copy is needed here, unlike in resetSkillCd, because the loop goes on after reportCd has run
  // Lua code that may change m_skill.
  auto skills = m_skill;
  for (auto& [id, s] : skills) {
    if (!s) continue;
    s->m_cd = 0;
    if (!s->m_bNormalSkill && m_actorType == ActorType::Player) reportCd(*s, 0);
  }
}

// ---- usability ----

bool Actor::canUseSkill(SkillBase* skill) {
  // Two conditions: the skill itself must be ready, and each unfinished skill in the table must
  // let it interrupt. If skill 5 is still running and refuses 7, then 7 cannot be used. The wanted
  // skill is part of the walk too, so while unfinished it must accept its own id.
  if (!skill || !skill->canUseSkill()) return false;
  for (auto& [id, s] : m_skill)
    if (s && !s->canInterrput(skill->m_skillID) && !s->isSkillEnd()) return false;
  return true;
}

bool Actor::canUseSkill() {
  auto skills = m_skill;
  for (auto& [id, s] : skills)
    if (canUseSkill(s.get())) return true;
  return false;
}

bool Actor::canUseNormalSkill() { return canUseSkill(m_normalSkill.get()); }

// Creates nothing: it settles on an id in m_curSkillId and returns that table entry if usable. An
// id already set is kept and tried first; with 0, the normal skill is preferred, then the first
// usable entry in table order.
SkillBase* Actor::CreateCurSkill() {
  if (m_curSkillId == 0) {
    // The hero class takes its normal skill without a check here and never falls through to other
    // skills; the check further down still applies.
    if (isHeroClass(this) || (m_normalSkill && canUseSkill(m_normalSkill.get()))) {
      m_curSkillId = m_normalSkillId;
    } else {
      for (auto& [id, s] : m_skill)
        if (canUseSkill(s.get())) {
          m_curSkillId = id;
          break;
        }
    }
  }
  if (m_curSkillId == 0) return nullptr;
  SkillBase* s = skillById(m_curSkillId);
  if (!s) engine::logWarning("[Actor] CreateCurSkill(): " + sceneObject()->name() + " has no skill " + std::to_string(m_curSkillId));
  if (s && canUseSkill(s)) return s;
  // Forgetting the failed choice lets the next call pick afresh instead of retrying the same id.
  m_curSkillId = 0;
  return nullptr;
}

int32_t Actor::getCanUseSkillId() {
  // A player gets its normal skill id unchecked, so the caller still has to test usability before
  // playing it.
  if (m_actorType == ActorType::Player) return m_normalSkillId;
  if (m_normalSkill && canUseSkill(m_normalSkill.get())) return m_normalSkillId;
  for (auto& [id, s] : m_skill)
    if (canUseSkill(s.get())) return id;
  return 0;
}

int32_t Actor::getCanUseRandomSkillId() {
  std::vector<int32_t> ids;
  for (auto& [id, s] : m_skill)
    if (s && !s->m_bNormalSkill && canUseSkill(s.get())) ids.push_back(id);
  if (ids.empty()) return 0;
  // The index stays in bounds only if range leaves out its upper end: with three ids it must yield
  // 0, 1 or 2. The empty list has to be ruled out before this.
  return ids[size_t(engine::Random::range(0, int(ids.size())))];
}

bool Actor::inAttackRange(SceneObject* target) {
  SceneObject* t = m_target.get();
  if (!t) return false;
  // The normal skill's own range decides when there is one; the fixed distance below serves actors
  // without a normal skill.
  if (m_normalSkill) return m_normalSkill->isInRange();
  (void)target;
  Vec3 me = sceneObject()->position();
  Vec3 there = t->position();
  // The target's height is replaced by the actor's, so only horizontal distance counts. A target
  // at (0.6, 5, 0) seen from the origin is 0.6 away and thus in range.
  return glm::length(Vec3(there.x, me.y, there.z) - me) <= 0.8f;
}

bool Actor::isInRange() { return inAttackRange(m_target.get()); }

bool Actor::canMove2Target() {
  SceneObject* t = m_target.get();
  if (!t) return false;
  // This distance includes height, unlike the one in inAttackRange. At 0.4 or less the actor
  // counts as having arrived.
  return glm::length(t->position() - sceneObject()->position()) > 0.4f;
}

// ---- gates ----

bool Actor::canMove() {
  if (isVertigoBuff()) return false;
  if (getCurStatusType() != ActionType::Attack) return true;
  // During an attack the normal skill still allows movement; any other playing skill holds the
  // actor in place.
  for (auto& [id, s] : m_skill)
    if (s && s->m_isPlaying && !s->m_bNormalSkill) return false;
  return true;
}

bool Actor::canAttack(int32_t skillId) {
  // Priority comes before the buff checks, so it overrides both stun and silence.
  if (m_bPriority) return true;
  if (isVertigoBuff() || isSilentBuff()) return false;
  SkillBase* s = skillById(skillId);
  // An id missing from the table is not a refusal: at that point only the buffs had a say.
  if (!s) return true;
  return canUseSkill(s);
}

bool Actor::canPursuit() {
  // The sheep buff stops pursuit here although canMove does not look at it.
  if (isVertigoBuff() || isSheepBuff()) return false;
  ActionType t = getCurStatusType();
  return m_curAction && (t == ActionType::Idle || t == ActionType::Move);
}

// ---- wind-up bar ----

void Actor::showSkillWarning(int32_t skillId) {
  // Lua answers with the wind-up time first and, optionally, the label text second. Without a
  // number the time stays 0 and the attack starts at once.
  LuaResults r = Util::CallMethod("Battle", "getSkillWarningTime", {skillId});
  float t = 0;
  std::string text;
  if (auto v = battle::firstNumber(r)) t = *v;
  else engine::logWarning("[Actor] Battle.getSkillWarningTime(" + std::to_string(skillId) + ") gave no time; 0 used");
  if (r && r->size() > 1) text = (*r)[1].toText();
  _maxWarningTime = t;
  if (t <= 0) {
    transSelfAction(ActionType::Attack, skillId);
    return;
  }
  m_bSkillWarning = true;
  _curWarningTime = 0;
  // The state is stored before any bar exists. updateSkillWarningPos counts only while an active
  // bar is there, so loading time does not use up the wind-up.
  _skillWarningId = skillId;
  warningText_ = text;
  if (m_uSkillWarning) {
    describeWarning(text);
    return;
  }
  if (warningLoading_) return;  // the bar on its way takes the latest text
  AssetLoader* loader = battle::battleLoader();
  if (!loader) return;
  warningLoading_ = true;
  // The load may finish after the actor is gone; a handle lets the callback notice that, where a
  // captured this would dangle.
  engine::Handle<Actor> self(this);
  loader->LoadAssetSub("UI/Battle/UISkillWarning", [self](const std::string& n, engine::Object* asset) {
    Actor* a = self.get();
    if (!a || a->destroying()) return;
    // Cleared before the template check so that a failed load does not block the next attempt.
    a->warningLoading_ = false;
    auto* tpl = dynamic_cast<engine::Template*>(asset);
    if (!tpl) {
      engine::logWarning("[Actor] " + n + " did not load; no wind-up bar");
      return;
    }
    SceneObject* bar = engine::instantiate(*tpl);
    a->m_uSkillWarning = bar;
    a->describeWarning(a->warningText_);
    if (SceneObject* window = battle::battleWindow()) {
      bar->setParent(window, true);
      bar->setLocalScale(Vec3(1));
    }
  });
}

// Brings the bar to its starting state, for a reused bar as well as a newly loaded one. A missing
// Slider or Label child is skipped and the bar is shown all the same.
void Actor::describeWarning(const std::string& text) {
  SceneObject* bar = m_uSkillWarning.get();
  if (!bar) return;
  if (SceneObject* s = bar->findChild("Slider")) {
    if (auto* pb = s->getComponent<engine::ProgressBar>()) pb->setValue(1);
  }
  if (SceneObject* l = bar->findChild("Label")) {
    if (auto* label = l->getComponent<engine::Label>()) label->setText(text);
  }
  bar->setActive(true);
}

void Actor::updateSkillWarningPos() {
  SceneObject* bar = m_uSkillWarning.get();
  if (!bar || !bar->activeSelf()) return;
  _curWarningTime += engine::Time::deltaTime();
  Vec3 p;
  // When no overhead point is found the bar keeps its last place, but the clock above has already
  // moved on.
  if (battle::overheadUiPoint(*this, m_high, p)) bar->setPosition(p + Vec3(0, 0.1f, 0));
  if (SceneObject* s = bar->findChild("Slider"))
    if (auto* pb = s->getComponent<engine::ProgressBar>())
      pb->setValue(_maxWarningTime > 0 ? 1 - _curWarningTime / _maxWarningTime : 0);
  if (_curWarningTime < _maxWarningTime) return;
  if (_skillWarningId != 0) {
    // The id is copied because transSelfAction may change _skillWarningId. The skill is looked up
    // only afterwards for the same reason: its entry may be gone by then.
    int32_t id = _skillWarningId;
    transSelfAction(ActionType::Attack, id);
    if (SkillBase* s = skillById(id)) s->m_cd = s->m_maxCd;
  }
  _skillWarningId = 0;
  if (SceneObject* b = m_uSkillWarning.get()) b->setActive(false);
  m_bSkillWarning = false;
}

void Actor::interruptSkillWarning() {
  m_bSkillWarning = false;
  if (SceneObject* b = m_uSkillWarning.get()) b->setActive(false);
  if (_skillWarningId != 0) {
    // An interrupted wind-up still costs the full cooldown. Setting the id to 0 afterwards keeps a
    // second call from charging it again.
    if (SkillBase* s = skillById(_skillWarningId)) s->m_cd = s->m_maxCd;
    _skillWarningId = 0;
  }
}

// ---- buffs ----

namespace {
// Returns null for a type without a case. addBuff uses the result unchecked, so each type accepted
// by knownBuffType needs a case here as well.
CSBuffBase* makeBuff(int32_t type, Actor* a, int32_t id, const std::string& path) {
  switch (BuffType(type)) {
    case BuffType::Vertigo: return new CSBuffVertigo(a, id, path, "");
    case BuffType::Sign: return new CSBuffSign(a, id, path, "");
    case BuffType::Immune: return new CSBuffImmune(a, id, path, "");
    case BuffType::Silent: return new CSBuffSilent(a, id, path, "");
    case BuffType::Absorb_Damage: return new CSBuffAbsorb(a, id, path, "");
    case BuffType::Damage: return new CSBuffDamage(a, id, path, "");
    case BuffType::Sheep: return new CSBuffSheep(a, id, path, "");
  }
  return nullptr;
}

bool knownBuffType(int32_t t) {
  switch (BuffType(t)) {
    case BuffType::Vertigo: case BuffType::Sign: case BuffType::Immune: case BuffType::Silent:
    case BuffType::Absorb_Damage: case BuffType::Damage: case BuffType::Sheep: return true;
  }
  return false;
}
}  // namespace

void Actor::addBuff(int32_t iBuffId, int32_t eType, float dur, const std::string& path, const std::string& point,
                    int32_t iSkillId) {
  if (!knownBuffType(eType)) {
    engine::logWarning("[Actor] addBuff(" + std::to_string(iBuffId) + "): buff type " + std::to_string(eType) +
                       " is no buff kind; ignored");
    return;
  }
  // Buffs are unique by id. A repeated id does not stack: it only reaches resetData at the end,
  // and the new path, point and skill id are ignored.
  Strong<CSBuffBase> buff(getBuffById(iBuffId));
  if (!buff) {
    BuffType t = BuffType(eType);
    // Immunity keeps out new stun and silence only. Other types still land, and a stun already
    // present is refreshed even while the actor is immune.
    if ((t == BuffType::Vertigo || t == BuffType::Silent) && isImmuneBuff()) return;
    buff = Strong<CSBuffBase>(makeBuff(eType, this, iBuffId, path));
    buff->m_iSkillId = iSkillId;
    // The buff is in the list before doStart runs, so queries such as isVertigoBuff already see it
    // during its start.
    m_buffs.push_back(buff);
    buff->doStart(path, point);
  }
  buff->resetData(dur, BuffType(eType));
}

CSBuffAbsorb* Actor::isAbsorbBuff() const {
  for (auto& b : m_buffs)
    if (b && b->eBuffType == BuffType::Absorb_Damage)
      if (auto* s = dynamic_cast<CSBuffAbsorb*>(b.get())) return s;
  return nullptr;
}

void Actor::updateBuffs(float dt) {
  // Walked from the last to the first over a copy: buffs added meanwhile wait for the next step.
  auto buffs = m_buffs;
  // Testing and then decrementing suits the unsigned index: three buffs are visited as 2, 1, 0,
  // and an empty list is never entered.
  for (size_t i = buffs.size(); i-- > 0;) {
    Strong<CSBuffBase> b = buffs[i];
    if (!b || !b->doUpdate(dt)) continue;
    b->doEnd();
    // The position is searched anew because i belongs to the copy, and doEnd may have changed
    // m_buffs or already removed this buff.
    auto it = std::find(m_buffs.begin(), m_buffs.end(), b);
    if (it != m_buffs.end()) m_buffs.erase(it);
  }
}

void Actor::cleanBuff() {
  // The list is emptied before any doEnd runs, so the type queries no longer find these buffs, and
  // a buff added by a doEnd goes into the fresh list and survives. The clear is there because a
  // moved-from vector is not guaranteed to be empty.
  auto buffs = std::move(m_buffs);
  m_buffs.clear();
  for (auto& b : buffs)
    if (b) b->doEnd();
}

CSBuffBase* Actor::getBuffById(int32_t iBuffId) const {
  for (auto& b : m_buffs)
    if (b && b->iBuffId == iBuffId) return b.get();
  return nullptr;
}

bool Actor::hasBuffType(int32_t type) const {
  for (auto& b : m_buffs)
    if (b && int32_t(b->eBuffType) == type) return true;
  return false;
}
bool Actor::isVertigoBuff() const { return hasBuffType(int32_t(BuffType::Vertigo)); }
bool Actor::isSheepBuff() const { return hasBuffType(int32_t(BuffType::Sheep)); }
// A sheep counts as silenced, so canAttack refuses it without naming the sheep buff.
bool Actor::isSilentBuff() const { return hasBuffType(int32_t(BuffType::Silent)) || isSheepBuff(); }
bool Actor::isImmuneBuff() const { return hasBuffType(int32_t(BuffType::Immune)); }
bool Actor::isSignBuff() const { return hasBuffType(int32_t(BuffType::Sign)); }

// ---- effects ----

void Actor::showEffect(const std::string& path) {
  AssetLoader* loader = battle::battleLoader();
  if (!loader) return;
  // As with the wind-up bar, the actor may be gone when the asset arrives, so the callback goes
  // through a handle.
  engine::Handle<Actor> self(this);
  loader->LoadAssetSub("Arts/FX/Prefab/" + path, [self](const std::string& n, engine::Object* asset) {
    Actor* a = self.get();
    if (!a || a->destroying()) return;
    auto* tpl = dynamic_cast<engine::Template*>(asset);
    if (!tpl) {
      engine::logWarning("[Actor] showEffect(): " + n + " did not load");
      return;
    }
    SceneObject* eff = engine::instantiate(*tpl);
    eff->setPosition(a->sceneObject()->position());
    eff->setRotation(a->sceneObject()->rotation());
    eff->setParent(a->sceneObject(), true);
    eff->addComponent<DelayDestroy>()->delayTime = 1.2f;
  });
}

void Actor::loadActionEffect(const std::string& name, SceneObject* eff) {
  if (m_actionEffs.count(name)) {
    engine::logWarning("[Actor] loadActionEffect(): " + sceneObject()->name() + " already has an action effect '" + name +
                       "'; the first is kept");
    return;
  }
  m_actionEffs[name] = eff;
}

void Actor::showActionEffect(const std::string& name) {
  for (auto& [n, h] : m_actionEffs)
    if (SceneObject* e = h.get()) e->setActive(n == name);
}

void Actor::setChildEffPos(SceneObject* eff, int type, const Vec3& pos) {
  if (!eff) return;
  Vec3 p = pos;
  // The ground height raises the point in both modes: y 0.5 with a height of 2 becomes 2.5. Type 1
  // then reads the point relative to the parent, other types in world space.
  if (m_ground_height != 0) p.y = pos.y + m_ground_height;
  if (type == 1) eff->setLocalPosition(p);
  else eff->setPosition(p);
}

// ---- pets ----

void Actor::SetPet(Actor* pet) { m_petList.emplace_back(pet); }

std::vector<Actor*> Actor::GetPet() const {
  std::vector<Actor*> out;
  // Entries are passed on unfiltered, so positions match m_petList and a null pet comes out as
  // null.
  for (auto& p : m_petList) out.push_back(p.get());
  return out;
}

// ---- rooms ----

SceneObject* Actor::getRoomTransformById(int nodeId) { return battle::getRoomTransformById(nodeId); }

// Turns the actor's world position into room coordinates; getPlayerPosByServer goes the opposite
// way. Without a room both hand the position back unchanged.
Vec3 Actor::getPlayerLoaclPos(int nodeId) {
  Vec3 world = sceneObject()->position();
  SceneObject* room = battle::getRoomTransformById(nodeId);
  return room ? room->inverseTransformPoint(world) : world;
}

Vec3 Actor::getPlayerPosByServer(int nodeId, const Vec3& pos) {
  SceneObject* room = battle::getRoomTransformById(nodeId);
  return room ? room->transformPoint(pos) : pos;
}

void Actor::sendEnterRoom2Server(int nodeId) {
  // The position is sent relative to the room, so whoever reads it needs the same node id to turn
  // it back into world space.
  Util::CallMethod("Battle", "enterRoom", {nodeId, getPlayerLoaclPos(nodeId)});
}

void Actor::moveToTargetMinimap(const Vec3& pos) {
  engine::RaycastHit hit;
  // The masks have to be resolved before m_WalkLayer is read in the next line.
  ActionBase::resolveLayerMasks();
  if (battle::probeDown(pos, 10, 20, ActionBase::m_WalkLayer, hit)) {
    // Target and attackers are dropped only once ground is found; a refused point leaves the
    // current fight as it was.
    SetTarget(nullptr);
    m_BeAtks.clear();
    // x and z come from the request, the height from the ground hit: (3, 0, 4) over ground at 1.5
    // becomes (3, 1.5, 4).
    transSelfAction(ActionType::Move, engine::ValueArray{pos.x, hit.point.y, pos.z});
  } else {
    Util::CallMethod("Battle", "showErrorMsg", {310});
    m_bAutoOpenDoor = false;
  }
}

}  // namespace tessar
