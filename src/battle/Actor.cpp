/*
 * Builds an actor when it wakes, runs its work each physics step and releases its parts when it
 * goes. UpdateStep is the hub: unless the actor is dead or the battle paused, it runs the position
 * report, skills, buffs, current action and AI, then moves the visuals to match. Action changes go
 * through the battle's ActionMrg, and attributes are kept as text in one map. Assets and UI
 * windows arrive through callbacks that hold handles and check that the actor still exists before
 * touching it.
 */
#include "src/battle/Actor.h"

#include <algorithm>
#include <cctype>

#include "engine/anim/AnimationClip.h"
#include "engine/audio/Audio.h"
#include "engine/core/Log.h"
#include "engine/core/Routine.h"
#include "engine/core/Time.h"
#include "engine/data/Template.h"
#include "engine/physics/CharacterController.h"
#include "engine/ui/Sprite.h"
#include "src/battle/ActionBase.h"
#include "src/battle/ActionMrg.h"
#include "src/battle/BattleUtil.h"
#include "src/battle/EntityController.h"
#include "src/battle/LevelBattle.h"
#include "src/battle/PlayerController.h"
#include "src/core/UIController.h"
#include "src/core/Util.h"
#include "src/dungeon/Room.h"
#include "src/resources/AssetLoader.h"
#include "src/skills/SkillBase.h"
#include "src/units/AnimatorBehaviour.h"
#include "src/units/BaseAI.h"
#include "src/units/CSBuffBase.h"

namespace tessar {

using engine::SceneObject;
using engine::Vec3;

// These names seed m_attr in awake. The function-local static is built on the first call, so it
// does not depend on the order in which source files initialise their globals.
const std::vector<std::string>& Actor::attributeNames() {
  static const std::vector<std::string> names = {
      "upper_atk", "lower_atk", "atk", "hp", "upper_hp", "def", "mp", "upper_mp", "hit", "dodge", "crit", "atk_speed",
      "resilience", "dmg_amplify", "dmg_reduce", "crit_dmg", "hurt", "dmg_rebound", "level", "speed", "energy",
      "ice_element", "fire_element", "thunder_element", "hp_recover", "mp_recover", "energy_recover", "luck",
      "extra_coin", "extra_exp", "recover_amplify", "recover_reduce", "hit_rate", "crit_rate", "dodge_rate",
      "resilience_rate"};
  return names;
}

// Defaulted here because the header only forward-declares types such as ActionBase and BaseAI that
// the members hold.
Actor::Actor() = default;
Actor::~Actor() = default;

Actor* Actor::of(SceneObject* obj) {
  if (!obj || obj->destroying()) return nullptr;
  return obj->getComponent<Actor>();
}

namespace {
// Loads through the battle's loader for a live actor; an asset arriving for a gone actor, or a
// missing asset, is skipped (the latter logged).
void loadForActor(Actor* actor, const std::string& name, std::function<void(Actor&, engine::Object&)> use) {
  AssetLoader* loader = battle::battleLoader();
  if (!loader) return;
  // The callback may run after the actor is destroyed, so it captures a handle and resolves it on
  // arrival instead of keeping the raw pointer.
  engine::Handle<Actor> self(actor);
  loader->LoadAssetSub(name, [self, use = std::move(use)](const std::string& n, engine::Object* asset) {
    Actor* a = self.get();
    if (!a || a->destroying()) return;
    if (!asset) {
      engine::logWarning("[Actor] asset " + n + " did not load");
      return;
    }
    use(*a, *asset);
  });
}

// Returns null, with a warning, for an asset that is not a Template; callers must test the result
// before placing it.
SceneObject* instantiateAsset(engine::Object& asset) {
  auto* tpl = dynamic_cast<engine::Template*>(&asset);
  if (!tpl) {
    engine::logWarning("[Actor] asset " + asset.name() + " is no object template");
    return nullptr;
  }
  return engine::instantiate(*tpl);
}

// These four types are the ones given a sprite in onBloodBar. Keep both lists in step, since
// placeBloodBar also uses this test to decide whether the bar must follow the actor.
bool iconAi(int t) { return t == 2 || t == 4 || t == 7 || t == 8; }
}  // namespace

void Actor::awake() {
  // Attributes.
  m_attr.clear();
  // Values are stored as text. The two speeds start at 1 and the rest at 0 until InitAttr,
  // setAttrValue or CopyValue changes them.
  for (auto& n : attributeNames()) m_attr[n] = (n == "atk_speed" || n == "speed") ? "1" : "0";
  // Ground snap.
  SceneObject* go = sceneObject();
  engine::RaycastHit hit;
  // If the probe finds no walkable ground, the actor stays where it was placed.
  if (battle::probeDown(go->position(), 10, 100, battle::walkableMask(), hit)) go->setPosition(hit.point);
  if (auto* cc = getComponent<engine::CharacterController>()) cc->enableOverlapRecovery = false;
  auto* wrapper = getOrAddComponent<AnimatorBehaviour>();
  m_animator = wrapper;
  wrapper->m_animator = getComponent<engine::Animator>();
  // Compares the exact class, so a class derived from PlayerController does not match. It must
  // follow the assignment of m_animator, which setupFootsteps reads to find the run clip.
  if (classDesc() == &PlayerController::staticClass()) setupFootsteps();
  m_curAction = ActionMrg::create(this, ActionType::Idle, {});
  // The local Strong keeps the action alive through playAnim even if m_curAction is replaced
  // meanwhile.
  if (engine::Strong<ActionBase> keep = m_curAction) keep->playAnim();
  _ShakeTrans.clear();
  for (SceneObject* c : go->children()) {
    // Names are lowered first so that "Bipe01" and "bipe01" both match. The children collected
    // here are the ones shake() moves.
    std::string n = c->name();
    std::transform(n.begin(), n.end(), n.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
    if (n.find("bipe") != std::string::npos || n.find("point") != std::string::npos) _ShakeTrans.emplace_back(c);
  }
}

void Actor::start() {
  loadForActor(this, "Arts/FX/Prefab/skillhuman01/human@run", [](Actor& a, engine::Object& asset) {
    if (a.m_MoveEffect) return;  // one run effect per actor
    SceneObject* eff = instantiateAsset(asset);
    if (!eff) return;
    eff->setParent(a.sceneObject(), false);
    eff->setLocalPosition(Vec3(0, 0.01f, 0));
    eff->setLocalRotation(engine::Quat(1, 0, 0, 0));
    // Starts hidden; showMoveEffect switches it on while the actor changes position.
    eff->setActive(false);
    a.m_MoveEffect = eff;
  });
}

void Actor::onDestroy() {
  // Set before the parts are released, because UpdateStep does nothing once the actor counts as
  // dead.
  m_death = true;
  // The bars live under the UI camera, not under the actor; they are the actor's all the same.
  if (SceneObject* bar = m_bloodPrefab.get()) engine::destroy(bar);
  if (SceneObject* bar = m_uSkillWarning.get()) engine::destroy(bar);
  // The state and the AI refer back to this actor; they go with it.
  m_curAction.reset();
  m_baseAi.reset();
  m_fsm.reset();
}

void Actor::fixedUpdate() { UpdateStep(engine::Time::deltaTime()); }

// m_death and the pause are tested once, at the top, so an actor killed by a buff or its own
// action still finishes this step. Both the action and the AI are held by a local Strong, since
// their update may replace the member. The action runs before the AI, so an action the AI starts
// is first updated on the next step. The bar and effects come last to use the position and state
// reached in this step.
void Actor::UpdateStep(float dt) {
  if (m_death) return;
  LevelBattle* lb = LevelBattle::getInstance();
  if (lb && lb->bPause) return;
  updatePlayerPos2Server(dt);
  UpdateSkill();
  updateBuffs(dt);
  if (engine::Strong<ActionBase> state = m_curAction) state->doUpdate(dt);
  if (engine::Strong<BaseAI> ai = m_baseAi) ai->doUpdate(dt);
  placeBloodBar();
  updateSkillWarningPos();
  showSelectEffect();
  showMoveEffect();
}

void Actor::Init() {
  const engine::ClassDesc* cls = classDesc();
  // bloodWindowAsked_ is set before the window arrives, so a second Init in the meantime does not
  // open a second bar. Players and pets get no bar here.
  if (cls != &PlayerController::staticClass() && cls->name != "PetController" && !bloodWindowAsked_) {
    if (UIController* ui = UIController::getInstance()) {
      bloodWindowAsked_ = true;
      engine::Handle<Actor> self(this);
      ui->Open(m_actorType == ActorType::Trap ? "Battle/UIBloodTrap" : "Battle/UIBlood", [self](SceneObject* bar) {
        Actor* a = self.get();
        if (!a || a->destroying()) {
          // A window arriving for a gone actor is not kept.
          if (bar) engine::destroy(bar);
          return;
        }
        a->onBloodBar(bar);
      });
    }
  }
  InitAttr();
  ShowShadow();
}

// The UIBlood part starts hidden and RefreshBloodBar shows it when the actor is hit. m_bloodPrefab
// is set first, so onDestroy and OnDeath can find the bar whatever happens below.
void Actor::onBloodBar(SceneObject* bar) {
  if (!bar) return;
  m_bloodPrefab = bar;
  if (SceneObject* blood = bar->findChild("UIBlood")) blood->setActive(false);
  else engine::logWarning("[Actor] the blood bar of " + sceneObject()->name() + " has no child UIBlood");
  SceneObject* icon = bar->findChild("IconSprite");
  if (icon) {
    const char* sprite = nullptr;
    switch (m_ai_type) {
      case 2: sprite = "zhandou_guaiwu_texing04"; break;
      case 4: sprite = "zhandou_guaiwu_texing03"; break;
      case 8: sprite = "zhandou_guaiwu_texing01"; break;
      case 7: sprite = "zhandou_guaiwu_texing02"; break;
      default: break;
    }
    // An AI type without a sprite, such as the default 1, has its icon hidden.
    if (sprite) {
      if (auto* s = icon->getComponent<engine::Sprite>()) s->setSpriteName(sprite);
    } else {
      icon->setActive(false);
    }
  }
  if (SceneObject* window = battle::battleWindow())
    if (SceneObject* container = window->findChild("BloodContainer")) bar->setParent(container, true);
}

void Actor::ShowShadow() {
  loadForActor(this, "Arts/Battle/Shadow/Show", [](Actor& a, engine::Object& asset) {
    SceneObject* s = instantiateAsset(asset);
    if (!s) return;
    s->setParent(a.sceneObject(), false);
    s->setLocalPosition(Vec3(0, 0.01f, 0));
    s->setLocalEulerAngles(Vec3(-90, 0, 0));
    s->setLocalScale(Vec3(1) * a.m_scale);
  });
}

// Target and destination exclude each other: setting one here or in SetDestination clears the
// other. An active pet is turned into no target, which still clears the old one.
void Actor::SetTarget(SceneObject* target) {
  if (target && target->activeInHierarchy())
    if (Actor* t = Actor::of(target); t && t->m_actorType == ActorType::Pet) target = nullptr;
  m_destination = Vec3(0);
  m_target = target;
}

void Actor::SetDestination(const Vec3& des) {
  m_destination = des;
  m_target.reset();
}

// While m_bBackCitying is set, DealDamage returns before doing anything.
void Actor::backCityStatus() {
  m_target.reset();
  m_bBackCitying = true;
}

void Actor::setAIPause(bool bPause) {
  if (m_baseAi) m_baseAi->m_bPause = bPause;
}

void Actor::SwitchState(const engine::Value& state) {
  if (engine::Strong<FSMActor> fsm = m_fsm) fsm->SwitchState(state);
}

bool Actor::isShowAIIcon() const { return iconAi(m_ai_type); }

// ---- attributes ----

float Actor::getAttrValue(const std::string& attrName) {
  // An unknown attribute reads as 0 silently, whereas text that does not parse also reads as 0 but
  // is logged.
  auto it = m_attr.find(attrName);
  if (it == m_attr.end()) return 0;
  if (auto v = Util::ParseFloat(it->second)) return *v;
  engine::logWarning("[Actor] getAttrValue(): attribute " + attrName + " of " + sceneObject()->name() +
                     " is no number: '" + it->second + "'; read as 0");
  return 0;
}

void Actor::setAttrValue(const std::string& attrName, float value) { m_attr[attrName] = engine::floatText(value); }

// Replaces the whole map. A name absent from ori then reads as 0, even the speeds that awake had
// set to 1.
void Actor::CopyValue(const std::map<std::string, std::string>& ori) { m_attr = ori; }

void Actor::AddHpToMax() { setAttrValue("hp", getAttrValue("upper_hp")); }

// ---- actions ----

void Actor::transSelfAction(ActionType eType, const engine::ValueArray& param) {
  LevelBattle* lb = LevelBattle::getInstance();
  if (!lb || !lb->m_actionMrg) {
    engine::logWarning("[Actor] transSelfAction(): no battle action manager; request ignored");
    return;
  }
  // Holds the manager for the whole dispatch, in case the action change drops the battle's own
  // reference.
  engine::Strong<ActionMrg> mgr = lb->m_actionMrg;
  mgr->dispatchAction(this, eType, param);
}

// Passes the skill id as the single entry of the parameter list.
void Actor::transSelfAction(ActionType eType, int32_t skillId) { transSelfAction(eType, engine::ValueArray{skillId}); }

// Without a current action this reports Idle, while IsIdle returns false.
ActionType Actor::getCurStatusType() const { return m_curAction ? m_curAction->m_actionType : ActionType::Idle; }
bool Actor::IsMove() const { return m_curAction && m_curAction->m_actionType == ActionType::Move; }
bool Actor::IsIdle() const { return m_curAction && m_curAction->m_actionType == ActionType::Idle; }
bool Actor::IsChagingPos() const {
  if (!m_curAction) return false;
  ActionType t = m_curAction->m_actionType;
  return t == ActionType::Move || t == ActionType::MoveJoy || t == ActionType::Pursuit;
}

// ---- per-step parts ----

void Actor::updatePlayerPos2Server(float dt) {
  if (m_actorType != ActorType::Player || !m_bInNormalDungeon) return;
  // Time adds up to 5 before a report. For example, 4.99 plus a step of 0.02 passes the limit and
  // restarts from 0. OnDeath sets the counter to 5 and calls with 0 to report at once.
  _curPosTime += dt;
  if (_curPosTime < 5) return;
  // Reset before the map check, so without a map the next attempt comes a full interval later.
  _curPosTime = 0;
  LevelBattle* lb = LevelBattle::getInstance();
  if (!lb || !lb->m_mapMaker) return;  // no map to report against
  int nodeId = MapMaker::GetNodeIdByDataRoomId(m_roomId);
  Util::CallMethod("Battle", "sendPlayerPos2Server", {nodeId, getPlayerLoaclPos(nodeId)});
}

void Actor::placeBloodBar() {
  SceneObject* bar = m_bloodPrefab.get();
  if (!bar) return;
  SceneObject* blood = bar->findChild("UIBlood");
  SceneObject* icon = bar->findChild("IconSprite");
  bool shown = blood && blood->activeSelf();
  // Skips the overhead calculation when neither the blood part nor an icon would be visible.
  if (!shown && !iconAi(m_ai_type)) return;
  Vec3 p;
  if (battle::overheadUiPoint(*this, m_high, p)) bar->setPosition(p);
  // The icon sits 50 to the left while the blood part is shown and takes the centre when it is
  // hidden.
  if (icon && iconAi(m_ai_type)) icon->setLocalPosition(shown ? Vec3(-50, 0, 0) : Vec3(0));
}

void Actor::showSelectEffect() {
  SceneObject* ring = m_selectMonsterEffect.get();
  if (!ring) return;
  SceneObject* t = m_target.get();
  // A target counts as live if it has an EntityController, or an Actor that is not dead. The ring
  // is hidden, not destroyed, so the next target can reuse it.
  bool live = false;
  if (t && !t->destroying()) {
    if (t->getComponent<EntityController>()) live = true;
    else if (Actor* a = Actor::of(t); a && !a->m_death) live = true;
  }
  if (live) {
    if (!ring->activeSelf()) ring->setActive(true);
    ring->setPosition(t->position() + Vec3(0, 0.01f, 0));
  } else if (ring->activeSelf()) {
    ring->setActive(false);
  }
}

void Actor::showMoveEffect() {
  SceneObject* eff = m_MoveEffect.get();
  if (!eff || (m_actorType != ActorType::Player && m_actorType != ActorType::Pvp)) return;
  bool moving = IsChagingPos();
  // Switches the effect only when the state differs, so a steady run does not reactivate it each
  // step.
  if (eff->activeSelf() != moving) eff->setActive(moving);
}

// ---- footsteps ----

namespace {
float footTime(Actor* a, int key) {
  // Lua returns the time as text; a failed call, an empty result or a value of another type gives
  // 0 with a warning.
  LuaResults r = Util::CallMethod("Table", "GetMixedValById", {static_cast<engine::Object*>(a), key});
  if (!r || r->empty() || !(*r)[0].isString()) {
    engine::logWarning("[Actor] Table.GetMixedValById(" + std::to_string(key) + ") gave no text; footstep time 0");
    return 0;
  }
  return Util::ParseFloat((*r)[0].asString()).value_or(0.f);
}

void addFootEvent(engine::AnimationClip* clip, float t, const char* fn) {
  for (auto& e : clip->events())
    if (e.functionName == fn) return;  // the clip is shared by every hero model
  clip->addEvent({t, fn, {}});
}

engine::Routine replayAnimAtEndOfFrame(engine::Handle<Actor> self) {
  // The actor may go during the wait, so the handle is resolved only afterwards, and the action
  // replayed is whichever is current then.
  co_await engine::endOfFrame();
  if (Actor* a = self.get())
    if (engine::Strong<ActionBase> s = a->m_curAction) s->playAnim();
}
}  // namespace

void Actor::setupFootsteps() {
  float t1 = footTime(this, 16);
  float t2 = footTime(this, 17);
  engine::AnimationClip* run = m_animator ? m_animator->GetAnimByName("run") : nullptr;
  // Without a run clip there is nothing to trigger the steps, so the sounds are not loaded either.
  if (!run) return;
  addFootEvent(run, t1, "FootStepCallBack1");
  addFootEvent(run, t2, "FootStepCallBack2");
  startRoutine(replayAnimAtEndOfFrame(engine::Handle<Actor>(this)));
  AssetLoader* loader = battle::battleLoader();
  if (!loader) return;
  static const char* kStep1 = "Arts/Sound/role_foot_step_1";
  static const char* kStep2 = "Arts/Sound/role_foot_step_2";
  loader->LoadAsset(kStep1);
  loader->LoadAsset(kStep2);
  engine::Handle<Actor> self(this);
  engine::Handle<AssetLoader> from(loader);
  // Registered before LoadingAsset, so the callback is in place even if loading finishes at once.
  // A sound that is missing or of another type leaves its clip null, and playFootstep then stays
  // silent.
  loader->RegisterCallBack([self, from] {
    Actor* a = self.get();
    AssetLoader* l = from.get();
    if (!a || !l) return;
    a->_moveAudioClip1 = dynamic_cast<engine::AudioClip*>(l->GetAsset(kStep1));
    a->_moveAudioClip2 = dynamic_cast<engine::AudioClip*>(l->GetAsset(kStep2));
  });
  loader->LoadingAsset();
}

namespace {
void playFootstep(engine::AudioClip* clip) {
  LevelBattle* lb = LevelBattle::getInstance();
  if (!clip || (lb && lb->getIsPause())) return;
  UIController* ui = UIController::getInstance();
  if (engine::AudioSource* src = ui ? ui->m_uiAudio.get() : nullptr) src->playOneShot(clip);
}
}  // namespace

void Actor::FootStepCallBack1() { playFootstep(_moveAudioClip1.get()); }
void Actor::FootStepCallBack2() { playFootstep(_moveAudioClip2.get()); }

}  // namespace tessar
