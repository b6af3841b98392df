/*
 * Drives the hero: it prepares the hero's values and effects, picks between attacking and
 * pursuing, and handles death, revival and the teleport animation. Behaviour changes go through
 * transSelfAction(), so the methods here mostly check conditions and then request an action. The
 * overhead marks and the twinkle are loaded asynchronously and stay null until they arrive, which
 * is why the show methods tolerate their absence. Init() starts those loads. Callbacks hold a weak
 * handle to the hero, as it may be gone when they run.
 */
#include "src/battle/PlayerController.h"

#include "engine/core/Device.h"
#include "engine/core/Log.h"
#include "engine/core/Routine.h"
#include "engine/data/Template.h"
#include "engine/lua/LuaBind.h"
#include "engine/ui/EventCamera.h"
#include "src/battle/BattleUtil.h"
#include "src/battle/EntityController.h"
#include "src/battle/LevelBattle.h"
#include "src/battle/PlayerInput.h"
#include "src/core/UIController.h"
#include "src/core/Util.h"
#include "src/dungeon/LevelParts.h"
#include "src/resources/AssetLoader.h"
#include "src/units/AnimatorBehaviour.h"

namespace tessar {

using engine::SceneObject;
using engine::Vec3;

// Four points 0.6 units from the centre, one along each horizontal axis direction. The list is
// built once and shared, so callers copy it rather than change it.
const std::vector<Vec3>& PlayerController::attackPointOffsets() {
  static const std::vector<Vec3> offsets = {{0.6f, 0, 0}, {0, 0, 0.6f}, {-0.6f, 0, 0}, {0, 0, -0.6f}};
  return offsets;
}

// Starts with one teleport animation. The list is registered in describe(), so
// PlayDeliveryAndDoFunc() copes with any number of names, including none.
PlayerController::PlayerController() : m_AnimNames{"delivery1"} {}

// The base Init() runs first, so the hero's own values set below are the ones that remain.
void PlayerController::Init() {
  Actor::Init();
  m_bloodLabelHigh = 2.1f;
  m_monsterId = 1;
  m_uniqueId = "1";
  m_attackPoints = attackPointOffsets();
  // Sized to match m_attackPoints with empty handles, so one index is valid in both lists.
  m_attackPointTarget.assign(m_attackPoints.size(), {});
  m_selectMonsterEffect = SceneObject::find("jiaodiguangquan");
  m_high = 0.4f;
  if (AssetLoader* l = battle::battleLoader()) {
    engine::Handle<PlayerController> self(this);
    l->LoadAssetSub("Arts/FX/Prefab/map/chuansongmen_02_02", [self](const std::string& n, engine::Object* o) {
      if (!o) engine::logWarning("[PlayerController] the teleport effect " + n + " did not load");
      if (PlayerController* h = self.get()) h->m_DeliveryEffect = o;
    });
  }
  loadMark("Arts/FX/Prefab/battle/Tx_xunluzhong", &PlayerController::m_XunLuEff);
  loadMark("Arts/FX/Prefab/battle/Tx_zidongsaodang", &PlayerController::m_AutoAIEff);
  loadTwinkle(false);
  // Records wherever the hero stands at this moment, so a later move does not change it.
  m_spawnPosition = sceneObject()->position();
  // The check keeps a repeated Init() from stacking a second component.
  if (!getComponent<ObstructTransparent>()) sceneObject()->addComponent<ObstructTransparent>();
}

// Loads one overhead mark and stores it in the member that slot points to, so both marks share
// this code. The mark arrives hidden; a request to show it before then is lost, not remembered.
void PlayerController::loadMark(const std::string& asset, engine::Handle<SceneObject> PlayerController::*slot) {
  AssetLoader* l = battle::battleLoader();
  if (!l) return;
  engine::Handle<PlayerController> self(this);
  l->LoadAssetSub(asset, [self, slot](const std::string& n, engine::Object* o) {
    PlayerController* h = self.get();
    if (!h || h->destroying()) return;
    auto* tpl = dynamic_cast<engine::Template*>(o);
    if (!tpl) {
      engine::logWarning("[PlayerController] the mark " + n + " did not load; it is never shown");
      return;
    }
    SceneObject* mark = engine::instantiate(*tpl);
    mark->setParent(h->sceneObject(), false);
    mark->setLocalPosition(Vec3(0, 1.89f, 0));
    mark->setActive(false);
    h->*slot = mark;
  });
}

// Remembers the wanted visibility before anything else. The callback applies the latest value, so
// showTwinkle(false) during a load makes the effect arrive hidden.
void PlayerController::loadTwinkle(bool active) {
  twinkleWanted_ = active;
  AssetLoader* l = battle::battleLoader();
  // One load at a time: a second request while one is on its way only changes what it shows.
  if (!l || twinkleLoading_) return;
  twinkleLoading_ = true;
  engine::Handle<PlayerController> self(this);
  l->LoadAssetSub("UI/Battle/twinkleEffect", [self](const std::string& n, engine::Object* o) {
    PlayerController* h = self.get();
    if (!h || h->destroying()) return;
    // Cleared before the checks below, so after a failed load the next showTwinkle(true) can try
    // again.
    h->twinkleLoading_ = false;
    auto* tpl = dynamic_cast<engine::Template*>(o);
    UIController* ui = UIController::getInstance();
    SceneObject* uiCam = ui && ui->m_camera ? ui->m_camera->sceneObject() : nullptr;
    if (!tpl || !uiCam) {
      engine::logWarning("[PlayerController] the twinkle " + n + (tpl ? " has no UI camera to live under" : " did not load"));
      return;
    }
    SceneObject* t = engine::instantiate(*tpl);
    // Lives under the UI camera instead of the hero, so destroying the hero would not take it
    // along; onDestroy() removes it explicitly.
    t->setParent(uiCam, false);
    t->setLocalScale(Vec3(1));
    t->setLocalPosition(Vec3(0));
    t->setActive(h->twinkleWanted_);
    h->m_twinkleEffect = t;
  });
}

void PlayerController::onDestroy() {
  Actor::onDestroy();
  for (auto* slot : {&m_twinkleEffect, &m_XunLuEff, &m_TitleSp}) {
    if (SceneObject* o = slot->get()) engine::destroy(o);
    slot->reset();
  }
}

// Uses the basic attack on the current target, or walks towards it when it is out of range. It
// acts only from Idle or Move, so a running action is not interrupted, and not at all while
// m_bBackCitying is set.
void PlayerController::useNormalSkill() {
  if (m_bBackCitying) return;
  ActionType now = getCurStatusType();
  if (now != ActionType::Idle && now != ActionType::Move) return;
  // Without a target the hero turns on the first living entry in m_BeAtks. A target that is
  // already set is not replaced here.
  if (!m_target && !m_BeAtks.empty()) {
    for (auto& h : m_BeAtks)
      if (Actor* a = h.get(); a && !a->destroying() && !a->m_death) {
        m_target = a->sceneObject();
        break;
      }
  }
  SceneObject* target = m_target.get();
  if (!target) return;
  Actor* actor = Actor::of(target);
  // An entity is a target with an EntityController but no Actor. It has no camp to compare, so it
  // counts as an enemy.
  bool entity = !actor && target->getComponent<EntityController>();
  // Stops for a dead actor, and for an object that is neither an actor nor an entity. Past this
  // line a null actor implies entity, which is what keeps the camp comparison below from
  // dereferencing null.
  if (actor ? actor->m_death : !entity) return;
  bool enemy = entity || actor->m_actorCamp != m_actorCamp;
  if (!enemy) return;
  if (inAttackRange(target)) transSelfAction(ActionType::Attack, m_normalSkillId);
  else transSelfAction(ActionType::Pursuit, engine::ValueArray{engine::Value(static_cast<engine::Object*>(target))});
}

// Only requests the action; the pause is lifted by LevelBattle::RelivePlayer(), which calls this.
void PlayerController::Relive() { transSelfAction(ActionType::Relive, engine::ValueArray{}); }

// Hides the twinkle, runs the base handling and enters the Dead action. LevelBattle::IsPlayerDie()
// reads the m_death flag set here.
void PlayerController::OnDeath() {
  showTwinkle(false);
  Actor::OnDeath();
  transSelfAction(ActionType::Dead, engine::ValueArray{});
  m_death = true;
}

// The path mark has priority, since loadMark() puts both marks at the same spot above the hero.
// showXunLuEff() does not update this mark, so callers must call here again after the path mark
// changes.
void PlayerController::showAutoAIEff(bool bShow) {
  SceneObject* mark = m_AutoAIEff.get();
  if (!mark) return;
  // A path mark that has not arrived counts as hidden.
  SceneObject* path = m_XunLuEff.get();
  mark->setActive(bShow && !(path && path->activeSelf()));
}

void PlayerController::showXunLuEff(bool bShow) {
  if (SceneObject* mark = m_XunLuEff.get()) mark->setActive(bShow);
}

// Toggles an existing effect. Without one, showing starts a load, and hiding matters only while a
// load is under way, where it changes how the effect arrives; otherwise hiding does nothing.
void PlayerController::showTwinkle(bool show) {
  if (SceneObject* t = m_twinkleEffect.get()) t->setActive(show);
  else if (show || twinkleLoading_) loadTwinkle(show);
}

void PlayerController::OnRefreshEnergy(int energy) { setAttrValue("energy", float(energy)); }

namespace {
// Takes the names by value, because the routine still needs them after PlayDeliveryAndDoFunc() has
// returned.
engine::Routine callLuaAfter(float seconds, std::string module, std::string func) {
  co_await engine::seconds(seconds);
  Util::CallMethod(module, func, {});
}
}  // namespace

// Plays the teleport effect and animation on the object named "player", then calls the given Lua
// function once the animation's length has passed. A missing effect is skipped and does not hold
// up the Lua call.
void PlayerController::PlayDeliveryAndDoFunc(const std::string& module, const std::string& func) {
  SceneObject* player = SceneObject::find("player");
  if (!player) {
    engine::logWarning("[PlayerController] PlayDeliveryAndDoFunc(): no object named player; this hero teleports");
    player = sceneObject();
  }
  if (auto* tpl = dynamic_cast<engine::Template*>(m_DeliveryEffect.get())) {
    SceneObject* eff = engine::instantiate(*tpl);
    eff->setPosition(player->position());
    eff->setRotation(player->rotation());
    eff->setParent(player, true);
  } else {
    engine::logWarning("[PlayerController] PlayDeliveryAndDoFunc(): the teleport effect has not arrived; it is skipped");
  }
  // Input is switched off for the teleport, and this method does not switch it back on.
  if (PlayerInput* in = PlayerInput::getInstance()) in->m_IsEnable = false;
  auto* who = player->getComponent<PlayerController>();
  if (!who) who = this;
  // Idle is entered before the animation is played, so the transition cannot replace the teleport
  // animation afterwards.
  who->transSelfAction(ActionType::Idle);
  // No names gives an empty string, one name is used as it is, and with several one is drawn at
  // random. The list size serves as an exclusive upper bound, so three names give index 0, 1 or 2.
  std::string anim = m_AnimNames.empty() ? std::string()
                     : m_AnimNames.size() > 1 ? m_AnimNames[size_t(engine::Random::range(0, int(m_AnimNames.size())))]
                                              : m_AnimNames.front();
  if (who->m_animator) who->m_animator->Play(anim, -1, 0);
  // Without an animator the length is 0 and the Lua call follows with no real wait.
  float len = m_animator ? m_animator->GetAnimLen(anim) : 0;
  // A routine of this component: it ends with the hero, and Lua is not called then.
  startRoutine(callLuaAfter(len, module, func));
}

// Same helper as LevelBattle::DrawRoadArrow(), but it starts at this hero and does not need the
// hero to be registered with the battle.
void PlayerController::DrawRoadArrow(const Vec3& des) { battle::showRoadArrow(sceneObject(), sceneObject()->position(), des); }

// ---- Lua ----

using engine::lua::method;

// The quoted names are what Lua scripts use, so they must stay stable even if a member is renamed.
void PlayerController::describe(engine::ClassBuilder<PlayerController>& b) {
  using P = PlayerController;
  constexpr unsigned L = engine::kLua;
  b.field("m_weaponName", &P::m_weaponName, L);
  b.container("m_attackPoints", &P::m_attackPoints);
  b.container("m_attackPointTarget", &P::m_attackPointTarget);
  b.ref("m_DeliveryEffect", &P::m_DeliveryEffect, L);
  b.container("m_AnimNames", &P::m_AnimNames);
  b.field("IsSuicide", &P::IsSuicide, L);
  b.ref("m_TitleSp", &P::m_TitleSp, L);
  b.field("m_iGuildBossTime", &P::m_iGuildBossTime, L);
  b.field("m_spawnPosition", &P::m_spawnPosition, L);
  b.lua("showAutoAIEff", method<&P::showAutoAIEff>);
  b.lua("showXunLuEff", method<&P::showXunLuEff>);
  b.lua("showTwinkle", method<&P::showTwinkle>);
  b.lua("useNormalSkill", method<&P::useNormalSkill>);
  b.lua("Relive", method<&P::Relive>);
  b.lua("OnRefreshEnergy", method<&P::OnRefreshEnergy>);
  b.lua("PlayDeliveryAndDoFunc", method<&P::PlayDeliveryAndDoFunc>);
  b.lua("getObjXunLuEff", method<&P::getObjXunLuEff>);
  b.lua("DrawRoadArrow", method<&P::DrawRoadArrow>);
}

}  // namespace tessar
