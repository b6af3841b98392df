/*
 * Gives the buff kinds what they do beyond counting time. Stun and silence act on the actor once,
 * in their constructors; the shield takes its capacity from Lua and weighs absorbed damage against
 * it; damage over time starts the skill components on its effects. Sheep form is built in stages:
 * the constructor requests the model, onModel prepares it hidden, and a timer calls swapToSheep.
 * doEnd can come between any of these stages, so the later ones check over_ and the actor again
 * before they touch anything.
 */
#include "src/units/CSBuffs.h"

#include "engine/core/Log.h"
#include "engine/data/Template.h"
#include "engine/lua/LuaRef.h"
#include "src/battle/Actor.h"
#include "src/battle/BattleUtil.h"
#include "src/core/TimerManager.h"
#include "src/core/Util.h"
#include "src/resources/AssetLoader.h"
#include "src/skills/SkillBase.h"
#include "src/skills/SkillEffect.h"
#include "src/units/AnimatorBehaviour.h"
#include "src/units/BaseAI.h"

namespace tessar {

using engine::SceneObject;

namespace {
// What stun, silence and sheep form do first: the actor to Idle, its skills cut, its wind-up cancelled.
void haltActor(Actor* a, const char* pose) {
  if (!a) return;
  a->transSelfAction(ActionType::Idle);
  // A null pose leaves the actor in plain Idle, as sheep form asks.
  if (pose && a->m_animator) a->m_animator->Play(pose, -1, 0);
  a->cleanSkill();
  a->interruptSkillWarning();
}
}  // namespace

CSBuffVertigo::CSBuffVertigo(Actor* actor, int32_t buffId, const std::string& path, const std::string& point)
    : CSBuffTimed(actor, buffId, path, point) {
  haltActor(actor, "stun");
}

CSBuffSilent::CSBuffSilent(Actor* actor, int32_t buffId, const std::string& path, const std::string& point)
    : CSBuffTimed(actor, buffId, path, point) {
  // Silence cancels the wind-up only; the actor is not sent to Idle and cleanSkill is not called.
  if (actor) actor->interruptSkillWarning();
}

// ---- shield ----

void CSBuffAbsorb::resetData(float dur, BuffType eType) {
  CSBuffBase::resetData(dur, eType);
  // Sizing the buff again empties the shield, so an absorbed total from before does not count
  // against the new capacity.
  curDamage = 0;
  std::string who = "[CSBuffAbsorb] buff " + std::to_string(iBuffId) + ": ";
  LuaResults r = Util::CallMethod("TableData", "getBuffById", {static_cast<engine::Object*>(this), iBuffId});
  engine::lua::Table row = r && !r->empty() ? engine::lua::tableOf((*r)[0]) : engine::lua::Table();
  if (!row.state()) {
    engine::logWarning(who + "TableData.getBuffById gave no row; the capacity stays " + std::to_string(maxDamage));
    return;
  }
  Actor* actor = m_masterActor.get();
  SkillBase* skill = actor ? actor->skillById(m_iSkillId) : nullptr;
  // A capacity that cannot be worked out is none: the shield ends at its first step.
  maxDamage = 0;
  if (!skill) {
    engine::logWarning(who + "skill " + std::to_string(m_iSkillId) + " is not in the actor's table; capacity 0");
  } else {
    LuaResults cap = Util::CallMethod("Battle", "executionFormula",
                                      {row.get("trigger_value").toText(), skill->m_skillLevel, 0, 0,
                                       double(actor->getAttrValue("def")), double(actor->getAttrValue("upper_hp"))});
    std::optional<float> v = battle::firstNumber(cap);
    // The finite check comes first because converting infinity or NaN to an integer is undefined.
    // The fraction is dropped: 120.9 gives 120.
    if (v && std::isfinite(*v)) maxDamage = int32_t(*v);
    else engine::logWarning(who + "Battle.executionFormula gave no number; capacity 0");
  }
  engine::Value follow = row.get("trigger_parameter2");
  if (!follow.isString()) return;
  std::string text = follow.asString();
  // Only the text between the first '=' and the first ':' counts: "id=1203:2" is cut to "id=1203"
  // and gives 1203. Text without '=' or with a fractional number gives no follow-up.
  text = text.substr(0, text.find(':'));
  size_t eq = text.find('=');
  std::optional<float> id = eq == std::string::npos ? std::nullopt : Util::ParseFloat(text.substr(eq + 1));
  if (!id || *id != float(int32_t(*id))) {
    engine::logWarning(who + "trigger_parameter2 '" + follow.asString() + "' names no buff; no follow-up");
    return;
  }
  nextBuffId = int32_t(*id);
}

bool CSBuffAbsorb::doUpdate(float dt) {
  // Time is stepped only while there is room left. With a capacity of 100, a total of 99 goes on
  // until the time is up, and 100 ends the shield at the next step. The follow-up is requested on
  // each call that gets past this line, so the caller must stop updating after a true result.
  if (curDamage < maxDamage && !timedStep(dt)) return false;
  if (nextBuffId != 0)
    Util::CallMethod("Battle", "addBuff",
                     {static_cast<engine::Object*>(m_masterActor.get()), engine::Value(), nextBuffId, false, m_iSkillId});
  return true;
}

// ---- damage over time ----

void CSBuffDamage::showEffect(const std::vector<std::string>& paths, const std::string& effectPoint) {
  // Effects already in the list keep running; only those added by the base call are initialised
  // and played.
  size_t before = uEffects.size();
  CSBuffBase::showEffect(paths, effectPoint);
  Actor* actor = m_masterActor.get();
  for (size_t i = before; i < uEffects.size(); ++i)
    if (SceneObject* e = uEffects[i].get())
      if (auto* se = e->getComponent<SkillEffect>()) {
        se->initAttr(actor, m_iSkillId);
        se->play();
      }
  curDur = 5;
  // resetData leaves maxDur above zero, so zero here means it has not run yet and would overwrite
  // the 5 s just set.
  if (maxDur == 0) shownBeforeSizing_ = true;
}

void CSBuffDamage::resetData(float dur, BuffType eType) {
  CSBuffBase::resetData(dur, eType);
  // Effects that arrived inside addBuff still set the 5 s from their arrival.
  if (shownBeforeSizing_) curDur = 5;
  // The flag serves one sizing only: with dur 8 the first call leaves maxDur 8 and curDur 5, and a
  // later one sets both to 8.
  shownBeforeSizing_ = false;
}

// ---- sheep form ----

CSBuffSheep::CSBuffSheep(Actor* actor, int32_t buffId, const std::string& path, const std::string& point)
    : CSBuffBase(actor, buffId, path, point) {
  haltActor(actor, nullptr);
  AssetLoader* loader = battle::battleLoader();
  if (loader) {
    // A handle rather than a share: the pending load does not keep the buff alive, and the
    // callback does nothing once it is gone.
    engine::Handle<CSBuffSheep> self(this);
    loader->LoadAssetSub(kModel, [self](const std::string&, engine::Object* asset) {
      if (CSBuffSheep* b = self.get()) b->onModel(asset);
    });
  }
  if (actor && actor->m_baseAi) actor->m_baseAi->_curSheepTime = 0;
}

CSBuffSheep::~CSBuffSheep() {
  if (swapTimer_ && QAV::TimerManager::self) QAV::TimerManager::self->RemoveOneTimer(swapTimer_);
}

void CSBuffSheep::onModel(engine::Object* asset) {
  Actor* actor = m_masterActor.get();
  // A model arriving after the form ended, or for a gone actor, is never made.
  if (over_ || !actor || actor->destroying()) return;
  auto* tpl = dynamic_cast<engine::Template*>(asset);
  if (!tpl) {
    engine::logWarning(std::string("[CSBuffSheep] ") + kModel + " did not load; buff " + std::to_string(iBuffId) +
                       " keeps the actor's own model");
    return;
  }
  SceneObject* model = engine::instantiate(*tpl);
  _sheepModel = model;
  SceneObject* body = actor->sceneObject();
  model->setParent(body->parent(), true);
  model->setActive(false);
  // The list is taken before the loop because setParent moves each child out of the model.
  std::vector<SceneObject*> parts = model->children();
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
    SceneObject* c = *it;
    // The part's own rotation is read before the move and put back after it, while its position is
    // zeroed onto the actor.
    engine::Quat rot = c->localRotation();
    c->setParent(body, false);
    c->setLocalPosition(engine::Vec3(0));
    c->setLocalRotation(rot);
    c->setActive(false);
    _petChild.emplace_back(c);
  }
  // The actor's own avatar and controller are remembered before the swap, for doEnd to put back.
  if (auto* an = body->getComponent<engine::Animator>()) {
    _monAvatar = an->avatar();
    _monAC = an->controller();
  }
  if (auto* an = model->getComponent<engine::Animator>()) {
    _petAvatar = an->avatar();
    _petAC = an->controller();
  }
  QAV::TimerManager* timers = QAV::TimerManager::self;
  if (!timers) {
    engine::logWarning("[CSBuffSheep] no timers; the sheep form never shows");
    return;
  }
  engine::Handle<CSBuffSheep> self(this);
  swapTimer_ = timers->AddOneTimer(1, [self](const engine::ValueArray&) {
    if (CSBuffSheep* b = self.get()) {
      // The timer has fired, so its id is cleared first; otherwise doEnd or the destructor would
      // try to remove it again.
      b->swapTimer_ = 0;
      b->swapToSheep();
    }
  });
}

namespace {
void dressAnimator(Actor* actor, engine::Avatar* avatar, engine::AnimatorController* ac) {
  auto* an = actor->sceneObject()->getComponent<engine::Animator>();
  if (!an) return;
  an->setAvatar(avatar);
  an->setController(ac);
  an->cullingMode = engine::AnimatorCullingMode::CullUpdateTransforms;
}
}  // namespace

void CSBuffSheep::swapToSheep() {
  Actor* actor = m_masterActor.get();
  // An actor that died during the wait keeps its own look; swapped_ stays false, so doEnd leaves
  // its animator alone.
  if (over_ || !actor || actor->destroying() || actor->m_death) return;
  std::vector<SceneObject*> kids = actor->sceneObject()->children();
  for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
    SceneObject* c = *it;
    if (std::find(_petChild.begin(), _petChild.end(), engine::Handle<SceneObject>(c)) != _petChild.end()) continue;
    const std::string& n = c->name();
    // Parts that are already inactive are not recorded, so doEnd does not switch on something that
    // was hidden before the form began.
    if (n.find("Show") != std::string::npos || n.find("Pet_16@attack_01") != std::string::npos || !c->activeSelf())
      continue;
    _masterDisChild.emplace_back(c);
    c->setActive(false);
  }
  for (auto& h : _petChild)
    if (SceneObject* p = h.get()) p->setActive(true);
  dressAnimator(actor, _petAvatar.get(), _petAC.get());
  swapped_ = true;
  actor->transSelfAction(ActionType::Idle);
}

void CSBuffSheep::resetData(float dur, BuffType eType) {
  if (dur <= 0) dur = 5;
  if (Actor* a = m_masterActor.get())
    if (a->m_actorType == ActorType::Boss || a->m_actorType == ActorType::Elite_Monster || a->m_actorType == ActorType::Pvp)
      dur /= 2;
  eBuffType = eType;
  curDur = dur;
  maxDur = dur;
}

void CSBuffSheep::doEnd() {
  CSBuffBase::doEnd();
  // Set before the cleanup so that a model still loading is turned away by onModel.
  over_ = true;
  // Ended before its swap: the swap never comes.
  if (swapTimer_ && QAV::TimerManager::self) QAV::TimerManager::self->RemoveOneTimer(swapTimer_);
  swapTimer_ = 0;
  for (auto it = _masterDisChild.rbegin(); it != _masterDisChild.rend(); ++it)
    if (SceneObject* c = it->get()) c->setActive(true);
  _masterDisChild.clear();
  // These parts were moved from the model to the actor, so destroying the model below would not
  // reach them.
  for (auto it = _petChild.rbegin(); it != _petChild.rend(); ++it)
    if (SceneObject* c = it->get()) engine::destroy(c);
  _petChild.clear();
  if (SceneObject* m = _sheepModel.get()) engine::destroy(m);
  _sheepModel.reset();
  Actor* actor = m_masterActor.get();
  // The cleanup above also runs for an actor that is gone; only the animator and the return to
  // Idle need it present.
  if (!actor || actor->destroying()) return;
  // Before the swap the actor still wears its own avatar, and the remembered handles may be empty,
  // so there is nothing to put back.
  if (swapped_) dressAnimator(actor, _monAvatar.get(), _monAC.get());
  swapped_ = false;
  actor->transSelfAction(ActionType::Idle);
}

}  // namespace tessar
