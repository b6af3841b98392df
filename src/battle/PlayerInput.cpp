/*
 * Turns a held pointer, and calls from Lua, into orders for one hero: it works out what was hit,
 * sets the hero's target and requests actions through transSelfAction. A held touch runs from the
 * end-of-frame hook through endOfFrame and DoLateUpdate, then on to DoMove, doAttackTarget or a
 * plain SetTarget. The ray mask, the tap mark and the tuning numbers keep their defaults until
 * setUp runs 0.2 seconds after awake. The hero is a weak handle set from outside, so orders must
 * cope with its absence, mostly by asking hero() first.
 */
#include "src/battle/PlayerInput.h"

#include <cmath>

#include "engine/core/Input.h"
#include "engine/core/Log.h"
#include "engine/core/Routine.h"
#include "engine/core/Runtime.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/data/Layers.h"
#include "engine/data/Template.h"
#include "engine/lua/LuaBind.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/ui/EventCamera.h"
#include "engine/ui/Tweens.h"
#include "src/battle/ActionAttack.h"
#include "src/battle/BattleUtil.h"
#include "src/battle/EntityController.h"
#include "src/battle/LevelBattle.h"
#include "src/battle/PlayerController.h"
#include "src/core/Util.h"
#include "src/online/OnlineBattle.h"
#include "src/resources/AssetLoader.h"
#include "src/skills/SkillBase.h"
#include "src/skills/TimedEffects.h"
#include "src/units/TrapController.h"

namespace tessar {

using engine::SceneObject;
using engine::Vec3;

engine::Handle<PlayerInput> PlayerInput::_instance;

namespace {
// PlaySkill passes this code to Battle.showErrorMsg both when no target is found and when the
// current one is in another room.
constexpr int kNoTargetInReach = 54;

// The work is taken by value so that the coroutine keeps its own copy across the wait; a reference
// to the caller's temporary would dangle by the time it is called.
engine::Routine setUpAfter(PlayerInput* self, std::function<void()> work) {
  co_await engine::seconds(0.2f);
  (void)self;
  work();
}

engine::ValueArray pointArgs(const Vec3& p) { return {double(p.x), double(p.y), double(p.z)}; }
}  // namespace

// The cached handle answers first. Otherwise every scene is searched and the find is cached, so
// the search repeats only while nothing is found. Components already being destroyed are passed
// over, or the cache would hold a dying one.
PlayerInput* PlayerInput::getInstance() {
  if (_instance) return _instance.get();
  for (const auto& scene : engine::World::get().scenes())
    for (SceneObject* root : scene->rootObjects())
      for (PlayerInput* in : root->getComponentsInChildren<PlayerInput>(true))
        if (!in->destroying()) {
          _instance = in;
          return in;
        }
  return nullptr;
}

void PlayerInput::awake() {
  startRoutine(setUpAfter(this, [this] { setUp(); }));
  // The hook belongs to the runtime, not to this component, so it holds a weak handle and checks
  // the enabled state itself. It is registered before setUp has run; m_IsEnable, false by default,
  // keeps held touches without effect in the meantime.
  hook_ = engine::Runtime::addHook(engine::Phase::EndOfFrame, [self = engine::Handle<PlayerInput>(this)] {
    if (PlayerInput* in = self.get(); in && in->isActiveAndEnabled()) in->endOfFrame();
  });
}

void PlayerInput::onDestroy() {
  if (hook_ >= 0) engine::Runtime::removeHook(hook_);
  hook_ = -1;
}

// The load callback holds a weak handle because the component may be gone when the mark arrives.
// Input is enabled without waiting for it: until then ShowEffect finds no template and taps work
// without a mark.
void PlayerInput::setUp() {
  _instance = this;
  m_layerMask = engine::Layers::mask({"walkable", "Monster", "Entity", "Pvp"});
  if (AssetLoader* l = battle::battleLoader()) {
    engine::Handle<PlayerInput> self(this);
    l->LoadAssetSub("Arts/FX/Prefab/battle/Efx_Click_Green", [self](const std::string& n, engine::Object* o) {
      if (PlayerInput* in = self.get()) in->m_prefabEffect = o;
      if (!o) engine::logWarning("[PlayerInput] the tap mark " + n + " did not load; taps show no mark");
    });
  }
  m_IsEnable = true;
  readTuning("getPlayerAtkNearMonsterRange", playerAtkNearMonsterRange);
  readTuning("getPlayerMoveInterval", inputMoveInterval);
  readTuning("getPlayerAtkPropWeightAdd", playerAtkPropWeightAdd);
  readTuning("getPlayerAtkTrapWeightAdd", playerAtkTrapWeightAdd);
}

// Non-finite numbers are refused as well as missing ones. A NaN in inputMoveInterval, for example,
// would make the comparison in endOfFrame false each time, and a held touch would order nothing.
void PlayerInput::readTuning(const char* fn, float& value) {
  std::optional<float> v = battle::firstNumber(Util::CallMethod("Battle", fn));
  if (v && std::isfinite(*v)) value = *v;
  else engine::logError(std::string("[PlayerInput] Battle.") + fn + " gave no number; " + engine::floatText(value) + " kept");
}

// Gives the hero or null, treating one that is being destroyed as absent; op only names the caller
// in the warning.
PlayerController* PlayerInput::hero(const char* op) {
  PlayerController* h = m_playerController.get();
  if (!h || h->destroying()) {
    engine::logWarning(std::string("[PlayerInput] ") + op + "(): no hero is set; nothing ordered");
    return nullptr;
  }
  return h;
}

void PlayerInput::onSetPlayerMessage(const engine::Value& v) { SetPlayerController(v.asObjectOf<PlayerController>()); }

void PlayerInput::endOfFrame() {
  if (engine::Input::primaryPointerHeld() && !engine::EventCamera::isPointerOverUi() && m_IsEnable) {
    float now = engine::Time::fixedTime();
    // Limits a held touch to one order per interval. With 0.5 and a last order at 10.0, a frame at
    // 10.3 does nothing, while one at 10.6 orders again and moves the timer to 10.6.
    if (now - timerMove > inputMoveInterval) {
      timerMove = now;
      DoLateUpdate(false);
    }
  }
  // Releasing clears the timer so that a quick second tap is not swallowed by the interval of the
  // first. It stands outside the checks above, so it also happens over the UI or while input is
  // disabled.
  if (engine::Input::primaryPointerUp()) timerMove = 0;
}

// Used for dead units: the point goes straight to SetDestination, without an action request or a
// change of target here.
void PlayerInput::markAndStop(const Vec3& point) {
  ShowEffect(point);
  if (PlayerController* h = m_playerController.get()) h->SetDestination(point);
}

// Sorts the hit by layer first, and by tag only within the Entity layer. Ground gives false even
// when the hero was sent walking, so the result does not tell whether an order was given. With
// isOnlyMonster set, only the Monster and Pvp layers have an effect.
bool PlayerInput::DoLateUpdate(bool isOnlyMonster) {
  PlayerController* h = hero("DoLateUpdate");
  engine::Camera* cam = engine::Camera::main();
  if (!h || !cam) return false;
  engine::RaycastHit hit;
  if (!engine::Physics::raycast(cam->screenPointToRay(Vec3(engine::Input::mousePosition(), 0)), hit, 100, m_layerMask))
    return false;
  SceneObject* obj = hit.collider ? hit.collider->sceneObject() : hit.object;
  if (!obj) return false;
  const std::string& layer = engine::Layers::layerToName(obj->layer());
  if (layer == "walkable") {
    if (!isOnlyMonster) DoMove(hit.point, true);
    return false;
  }
  if (layer == "Monster" || layer == "Pvp") {
    Actor* a = obj->getComponent<Actor>();
    if (!a) {
      engine::logWarning("[PlayerInput] a tap hit " + obj->name() + " on the layer " + layer + " without an Actor; nothing ordered");
      return false;
    }
    if (a->m_death) markAndStop(hit.point);
    else doAttackTarget(obj);
    return true;
  }
  if (layer != "Entity" || isOnlyMonster) return false;
  const std::string& tag = obj->tag();
  // A monster on the Entity layer is only selected, whereas one on the Monster layer goes through
  // doAttackTarget, which also requests a pursuit or redirects a running attack.
  if (tag == "Monster") {
    Actor* a = obj->getComponent<Actor>();
    if (!a) {
      engine::logWarning("[PlayerInput] a tap hit the monster entity " + obj->name() + " without an Actor; nothing ordered");
      return false;
    }
    if (a->m_death) markAndStop(hit.point);
    else h->SetTarget(obj);
  } else if (tag == "Entity") {
    // The trap check comes first, and a trap that cannot be hit is treated like ground. Other
    // entities are selected unless they are of type 5 or already played; those get no order, yet
    // the method still returns true.
    if (auto* trap = obj->getComponent<TrapController>()) {
      if (!trap->_bCanBeHit) DoMove(hit.point, true);
      else h->SetTarget(obj);
    } else if (auto* e = obj->getComponent<EntityController>(); e && e->iObjectType != 5 && !e->m_IsPlayed) {
      h->SetTarget(obj);
    }
  } else if (tag == "Gate") {
    if (auto* tween = obj->getComponent<engine::PositionTween>()) tween->setEnabled(true);
  } else {
    // Unlike DoMove, this walk leaves the current target in place and requests Move even during an
    // attack.
    ShowEffect(hit.point);
    h->transSelfAction(ActionType::Move, pointArgs(hit.point));
  }
  return true;
}

// The flag decides more than the mark: true is a tap, which requests Move and drops the target;
// false is the joystick, which requests MoveJoy and keeps it.
void PlayerInput::DoMove(const Vec3& point, bool isShowEffect) {
  PlayerController* h = hero("DoMove");
  if (!h) return;
  if (isShowEffect) ShowEffect(point);
  // An attack that is not a normal skill is not replaced by a walk; it receives the point as its
  // destination instead. Without a current action the cast gives null and the walk is requested.
  auto* attack = dynamic_cast<ActionAttack*>(h->m_curAction.get());
  if (attack && !attack->m_bNormalSkill) attack->setDestination(point);
  else h->transSelfAction(isShowEffect ? ActionType::Move : ActionType::MoveJoy, pointArgs(point));
  if (!isShowEffect) return;
  h->SetTarget(nullptr);
  h->showXunLuEff(false);
  if (SceneObject::findWithTag("UIBattle")) Util::CallMethod("UI.UIBattle", "ShowAutoDescribe1", {false});
}

void PlayerInput::doAttackTarget(SceneObject* target) {
  PlayerController* h = hero("doAttackTarget");
  if (!h) return;
  h->m_BeAtks.clear();
  h->SetTarget(target);
  // A running attack is kept and only told where the target stands; Pursuit is requested just when
  // no attack is under way. The target is set before either step.
  if (auto* attack = dynamic_cast<ActionAttack*>(h->m_curAction.get())) {
    if (target) attack->setDestination(target->position());
  } else {
    h->transSelfAction(ActionType::Pursuit, engine::ValueArray{engine::Value(static_cast<engine::Object*>(target))});
  }
}

// Works as a toggle: if the hero already has a living enemy or an unplayed entity as its target,
// the call drops it and ends. Only with no such target does Lua get the search range and the hero
// to pick and attack.
void PlayerInput::DoAttackNearlyTarget() {
  PlayerController* h = hero("DoAttackNearlyTarget");
  if (!h) return;
  SceneObject* t = h->m_target.get();
  if (Actor* a = Actor::of(t); a && !a->m_death && a->m_actorCamp != h->m_actorCamp) {
    h->SetTarget(nullptr);
    return;
  }
  if (auto* e = t ? t->getComponent<EntityController>() : nullptr; e && !e->m_IsPlayed) {
    h->SetTarget(nullptr);
    return;
  }
  Util::CallMethod("Battle", "joyAttackCallLuaAndAtk",
                   {double(playerAtkNearMonsterRange), engine::Value(static_cast<engine::Object*>(h))});
}

void PlayerInput::onDragEnd() {
  PlayerController* h = hero("onDragEnd");
  // Only joystick walking ends here, so letting go of the stick does not interrupt an attack or a
  // walk ordered by a tap.
  if (h && h->getCurStatusType() == ActionType::MoveJoy) h->transSelfAction(ActionType::Idle, engine::ValueArray{});
}

// An online battle takes the request over before the local hero is even looked up. Locally, a
// missing skill is created through Lua and looked up again, since the hero's own list decides
// whether the creation worked.
void PlayerInput::PlaySkill(int32_t skillId) {
  if (OnlineBattle::running()) {
    OnlineBattle::playSkill(skillId);
    return;
  }
  PlayerController* h = hero("PlaySkill");
  if (!h) return;
  if (!h->skillById(skillId)) {
    Util::CallMethod("Battle", "createSkill", {skillId, engine::Value(static_cast<engine::Object*>(h))});
    if (!h->skillById(skillId)) {
      engine::logError("[PlayerInput] PlaySkill(" + std::to_string(skillId) +
                       "): Battle.createSkill added no such skill to the hero; no attack");
      return;
    }
  }
  engine::Strong<SkillBase> skill(h->skillById(skillId));
  auto attack = [&] { h->transSelfAction(ActionType::Attack, skillId); };
  auto error = [](int code) { Util::CallMethod("Battle", "showErrorMsg", {code}); };
  // A target without an actor, or one in the hero's room, may be attacked; one elsewhere may not.
  auto targetReachable = [&] {
    Actor* t = Actor::of(h->m_target.get());
    return !t || t->m_roomId == h->m_roomId;
  };
  // A usable skill is refused only if it requires a target and the current one is in another room;
  // with no target set, the attack is requested all the same.
  if (skill->canUseSkill()) {
    if (!skill->m_bRequireTarget || !h->m_target || targetReachable()) attack();
    else error(kNoTargetInReach);
    return;
  }
  // Despite its name this gives an error code: zero lets the request continue, anything else is
  // shown and ends it.
  if (int code = skill->isMagicEnough()) {
    error(code);
    return;
  }
  if (!skill->m_bRequireTarget) {
    attack();
  } else if (!h->m_target) {
    if (SceneObject* t = getPlayerTarget(skill.get())) {
      // The found target is written directly to the field, not through SetTarget, and must be in
      // place before the attack is requested.
      h->m_target = t;
      attack();
    } else {
      error(kNoTargetInReach);
    }
  } else if (targetReachable()) {
    attack();
  } else {
    error(kNoTargetInReach);
  }
}

SceneObject* PlayerInput::getPlayerTarget(SkillBase* skill) {
  PlayerController* h = m_playerController.get();
  if (!h || !skill) return nullptr;
  Vec3 me = h->sceneObject()->position();
  float range = skill->m_skillDis;
  SceneObject* best = nullptr;
  // Starting at the range with a strict comparison leaves out actors whose collider touches the
  // sphere but whose position lies at or beyond it. With range 5, actors at 5.4, 4 and 3 give the
  // one at 3; on a tie the first found stays.
  float bestDis = range;
  for (engine::Collider* c : engine::Physics::overlapSphere(me, range)) {
    Actor* a = c ? Actor::of(c->sceneObject()) : nullptr;
    if (!a || a->m_death || a->m_actorType == ActorType::Trap || a->m_actorType == ActorType::Pet) continue;
    // The room must match here too, so a target found this way also meets the rule PlaySkill
    // applies to an existing one.
    if (a->m_actorCamp == h->m_actorCamp || a->m_roomId != h->m_roomId) continue;
    float d = glm::length(a->sceneObject()->position() - me);
    if (d < bestDis) {
      bestDis = d;
      best = a->sceneObject();
    }
  }
  return best;
}

void PlayerInput::ShowEffect(const Vec3& pos) {
  auto* tpl = dynamic_cast<engine::Template*>(m_prefabEffect.get());
  if (!tpl) return;
  SceneObject* mark = engine::instantiate(*tpl);
  mark->setPosition(pos);
  mark->setRotation(engine::Quat(1, 0, 0, 0));
  // No handle to the mark is kept; this component, with its delay of 0.6, is what ends it.
  mark->addComponent<DestroySelfDelayTime>()->delayTime = 0.6f;
}

// ---- Lua ----

namespace {
using engine::lua::fn;
using engine::lua::method;
}  // namespace

// Scripts reach these members by the quoted names, so changing a string breaks its callers even if
// the C++ member stays the same.
void PlayerInput::describe(engine::ClassBuilder<PlayerInput>& b) {
  using P = PlayerInput;
  constexpr unsigned L = engine::kLua;
  b.staticField("_instance", &P::_instance);
  b.ref("m_playerController", &P::m_playerController, L);
  b.ref("m_prefabEffect", &P::m_prefabEffect, L);
  b.field("m_indexSkill", &P::m_indexSkill, L);
  b.field("inputMoveInterval", &P::inputMoveInterval, L);
  // The same name is registered twice: here for the battle's message, which carries a generic
  // value, and below for Lua calls with a typed hero.
  b.method("SetPlayerController", &P::onSetPlayerMessage);
  b.lua("getInstance", fn<&P::getInstance>, true);
  b.lua("DoLateUpdate", method<&P::DoLateUpdate>);
  b.lua("doAttackTarget", method<&P::doAttackTarget>);
  b.lua("DoAttackNearlyTarget", method<&P::DoAttackNearlyTarget>);
  b.lua("ClearAtkOrderList", method<&P::ClearAtkOrderList>);
  b.lua("onDragEnd", method<&P::onDragEnd>);
  b.lua("DoMove", method<&P::DoMove>);
  b.lua("PlaySkill", method<&P::PlaySkill>);
  b.lua("ShowEffect", method<&P::ShowEffect>);
  b.lua("SetPlayerController", method<&P::SetPlayerController>);
  b.lua("SetEnableState", method<&P::SetEnableState>);
  b.lua("GetEnableState", method<&P::GetEnableState>);
}

}  // namespace tessar
