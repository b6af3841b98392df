// The receiving end of a hit: shields, misses, the attribute change, shakes, the block asked of
// Lua, the floating numbers and labels, the blood bar, the kill and the base death.
#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/render/Camera.h"
#include "engine/ui/Label.h"
#include "engine/ui/ProgressBar.h"
#include "src/battle/Actor.h"
#include "src/battle/BattleCameras.h"
#include "src/battle/BattleUtil.h"
#include "src/battle/LevelBattle.h"
#include "src/battle/PlayerController.h"
#include "src/battle/PlayerInput.h"
#include "src/battle/PoolMrg.h"
#include "src/core/LuaData.h"
#include "src/core/TimerManager.h"
#include "src/core/UIController.h"
#include "src/core/UILuaTransform.h"
#include "src/core/Util.h"
#include "src/ui/UISimpleJoystick.h"
#include "src/units/BattleLabelManager.h"
#include "src/units/CSBuffs.h"

namespace tessar {

using engine::SceneObject;
using engine::Vec3;

namespace {
// Checks both the component and its scene object, since either may already be marked for
// destruction while the pointer still works.
bool live(const Actor* a) { return a && !a->destroying() && a->sceneObject() && !a->sceneObject()->destroying(); }
// Accepts null, so a hit without an attacker matches no kind.
bool isKind(const Actor* a, ActorType t) { return live(a) && a->m_actorType == t; }

// A damage number: a heal shows "+" and its size.
std::string amountText(float v) { return v < 0 ? "+" + engine::floatText(-v) : engine::floatText(v); }

void setLabelText(SceneObject* obj, const std::string& text) {
  if (!obj) return;
  // A null object or one without a Label is ignored, which lets callers pass the result of
  // findChild directly.
  if (auto* l = obj->getComponent<engine::Label>()) l->setText(text);
}

void setSlider(SceneObject* obj, float value, float upper) {
  if (!obj) return;
  // An upper value of 0 shows an empty bar instead of dividing by zero.
  if (auto* pb = obj->getComponent<engine::ProgressBar>()) pb->setValue(upper != 0 ? value / upper : 0);
}

// The critical number's layout: the mark child left of the number, both shifted by its length.
void layOutCritical(SceneObject* w, const std::string& text, bool setText, const char* markChild) {
  if (!w) return;
  // Each character after the first shifts the layout by 15. For "120" the shift is 30, so the mark
  // goes to x -30 and the number to 54 - 30 = 24. A leading "+" counts as a character.
  float l = 15.f * float(text.size()) - 15.f;
  if (SceneObject* s = w->findChild(markChild)) s->setLocalPosition(Vec3(-l, 0, 0));
  SceneObject* label = w->findChild("Label");
  if (label) label->setLocalPosition(Vec3(54 - l, 5, 0));
  if (setText) setLabelText(label, text);
}

// A lookup that throws counts as mode 0, which makes RefreshBloodBar use the ordinary bar.
int gameMode() {
  try {
    return LuaData::getInstance()->TryInt("GameMain", "playerPosition");
  } catch (const std::exception&) {
    return 0;
  }
}
}  // namespace

// ---- the hit ----

void Actor::DealDamage(Actor* atk, bool bMiss, bool bCrit, bool isBlock, float damage, int32_t damageType,
                       int32_t skillId) {
  // The order matters: targeting, attacker list, shield, miss, attribute change, Lua report,
  // labels and finally death. The early returns below each cut off what follows them.
  if (m_bBackCitying) return;
  bool atkLive = live(atk);
  // A player who is moving or dragging the joystick is steering by hand, so the hit neither picks
  // a target nor updates the attacker lists.
  bool free = getCurStatusType() != ActionType::Move && !UISimpleJoystick::IsDragging();
  if (atkLive && m_actorType == ActorType::Player && !m_target && free && atk != this &&
      atk->m_actorType != ActorType::Trap && atk->m_actorType != ActorType::Pet)
    m_target = atk->sceneObject();
  // Must run before OnDamage, because addBeAtk compares the damage with the hp left before this
  // hit.
  if (atkLive && free) addBeAtk(atk, damage);
  if (damage > 0 && isKind(atk, ActorType::Player) && !m_target) SetTarget(atk->sceneObject());
  // An actor that cannot be hit has still taken a target and noted its attacker above, but the hit
  // is not counted and does no damage.
  if (!_bCanBeHit) return;
  ++m_beHitCount;

  if (CSBuffAbsorb* shield = isAbsorbBuff(); shield && damage > 0) {
    // The shield counts whole points, so a hit of 30.7 adds 30.
    shield->addDamage(int(damage));
    openPlacedLabel("Battle/xishouLabel", true, [](Actor& a, SceneObject* w) { a.setMissLabel(w); });
    // The overflow is the shield's whole total beyond its capacity: a hit passes no more than itself.
    damage = std::min(damage, float(shield->getOverDamage()));
    // A fully absorbed hit ends here. If the shield reports 25 over its capacity, a hit of 40 goes
    // on as 25 and a hit of 10 stays 10.
    if (damage < 1) return;
  }
  // A miss shows its label and returns before OnDamage, so hp and mp stay as they were and Lua is
  // not told.
  if (bMiss) {
    const char* name = m_actorType == ActorType::Player ? "Battle/missPlayerLabel"
                       : isKind(atk, ActorType::Pet)     ? "Battle/missPetLabel"
                                                         : "Battle/missLabel";
    openPlacedLabel(name, true, [](Actor& a, SceneObject* w) { a.setMissLabel(w); });
    return;
  }
  std::string reportId = isSignBuff() ? m_uniqueId : "0";
  if (m_actorType != ActorType::Player && m_actorType != ActorType::Trap) shake();
  OnDamage(damage, damageType);
  if (bCrit) critShake();
  LuaResults r = Util::CallMethod("Battle", "DealDamage",
                                  {reportId, skillId, static_cast<engine::Object*>(atkLive ? atk : nullptr),
                                   static_cast<engine::Object*>(this), double(damage)});
  // Lua answers true for a block. OnDamage has already run, so the halved amount reaches the label
  // and not the hp: 25 is shown as 12.
  if (r && !r->empty() && (*r)[0].isBool() && (*r)[0].asBool()) {
    damage = std::floor(damage * 0.5f);
    isBlock = true;
  }
  // Labels, the blood bar and death follow only for type 1, the type OnDamage takes from hp. A
  // change of mp ends here.
  if (damageType != 1) return;
  showLoseBloodLabel(atk, 1, bCrit, isBlock, damage);
  RefreshBloodBar(atk);
  if (getAttrValue("hp") > 0) return;
  // A dead actor hit again is not killed twice.
  if (m_death) return;
  if (atkLive) {
    Actor* credited = atk;
    // A pet's kill is counted for the battle's player; without a battle or player nobody is
    // credited.
    if (atk->m_actorType == ActorType::Pet) {
      LevelBattle* lb = LevelBattle::getInstance();
      credited = lb ? lb->m_playerController.get() : nullptr;
    }
    if (credited) ++credited->m_KillNum;
  }
  OnDeath();
}

void Actor::addBeAtk(Actor* atk, float damage) {
  // Healing has negative damage and is not recorded as an attack; a hit of 0 is.
  if (damage < 0 || !live(atk)) return;
  if (atk->m_actorType != ActorType::Trap && atk->m_actorType != ActorType::Pet && m_actorType == ActorType::Player &&
      atk != this) {
    bool known = false;
    // Compares unique ids, so each attacker is listed once. Handles whose actor is gone resolve to
    // null and are skipped.
    for (auto& h : m_BeAtks)
      if (Actor* b = h.get(); b && b->m_uniqueId == atk->m_uniqueId) known = true;
    if (!known) m_BeAtks.emplace_back(atk);
  }
  // A hit that covers the remaining hp, say 45 against 30, removes this actor from the attacker's
  // own list, since it is about to die. One erase is enough because the list holds no duplicates.
  if ((atk->m_actorType == ActorType::Player || atk->m_actorType == ActorType::Pet) && damage >= getAttrValue("hp")) {
    auto& list = atk->m_BeAtks;
    auto it = std::find(list.begin(), list.end(), engine::Handle<Actor>(this));
    if (it != list.end()) list.erase(it);
  }
}

void Actor::OnDamage(float damage, int32_t damageType) {
  if (m_actorType == ActorType::Guild_Boss && m_bGuildBossFin) return;
  // Negative damage heals, and the result is kept between 0 and the upper value. With 90 of 100
  // hp, damage of -25 gives 115, cut to 100; with 10 hp, damage of 25 gives 0.
  if (damageType == 1)
    setAttrValue("hp", std::min(std::max(getAttrValue("hp") - damage, 0.f), getAttrValue("upper_hp")));
  else if (damageType == 2)
    setAttrValue("mp", std::min(std::max(getAttrValue("mp") - damage, 0.f), getAttrValue("upper_mp")));
  // Healing and zero damage show no hit effect or hurt colour.
  if (damage > 0) {
    showBeatkedEffect();
    sceneObject()->sendMessage("ShowHurtColor");
  }
}

void Actor::showBeatkedEffect() {
  PoolMrg* pools = PoolMrg::GetInstance();
  if (!pools) return;
  // The same flag chooses the pool to take from and the pool to return to, so an effect does not
  // end up among the other kind.
  bool hero = m_actorType == ActorType::Player || m_actorType == ActorType::Pvp;
  SceneObject* eff = hero ? pools->getPlayerBeHitEff() : pools->getMonsterBeHitEff();
  if (!eff) return;
  eff->setPosition(sceneObject()->position());
  eff->setRotation(sceneObject()->rotation());
  QAV::TimerManager* timers = QAV::TimerManager::self;
  if (!timers) {
    engine::logWarning("[Actor] no timers; the hit effect is not given back to its pool");
    return;
  }
  // Back to the pool it came from, by then perhaps another kind's; not into a later pool manager.
  engine::Handle<PoolMrg> from(pools);
  engine::Handle<SceneObject> effect(eff);
  timers->AddOneTimer(1, [from, effect, hero](const engine::ValueArray&) {
    PoolMrg* p = from.get();
    SceneObject* e = effect.get();
    // The pool manager or the effect may be gone when the timer fires, and then there is nothing
    // to give back.
    if (!p || !e || e->destroying()) return;
    if (hero) p->removePlayerBeHitEff(e);
    else p->removeMonsterBeHitEff(e);
  });
}

void Actor::critShake() {
  engine::Camera* cam = engine::Camera::main();
  if (CameraShake* s = cam ? cam->getComponent<CameraShake>() : nullptr) s->Shake(5, 5, 0.15f);
}

namespace {
engine::Routine boneShake(Actor* self, engine::Handle<SceneObject> bone) {
  // The rest position is built from m_ground_height, not read from the bone, so the bone ends at
  // local x and z 0.
  Vec3 rest(0, self->m_ground_height, 0);
  Vec3 up(0, 1, 0);
  float t = 0;
  // Up by 0.1 for the first 0.05 seconds, then down by 0.1 until the time passes 0.1. With frames
  // of 0.04 the bone is up at 0.04, down at 0.08 and 0.12, and then returns to rest.
  while (t <= 0.1f) {
    t += engine::Time::deltaTime();
    if (SceneObject* b = bone.get()) b->setLocalPosition(t <= 0.05f ? rest + up * 0.1f : rest - up * 0.1f);
    co_await engine::nextFrame();
  }
  if (SceneObject* b = bone.get()) b->setLocalPosition(rest);
  self->_shaking = false;
}
}  // namespace

void Actor::shake() {
  // A hit during a shake does not restart it.
  if (_shaking || !sceneObject()->activeInHierarchy()) return;
  for (auto& bone : _ShakeTrans) {
    // Set inside the loop so that an actor without shake bones never gets the flag, which only
    // boneShake clears.
    _shaking = true;
    startRoutine(boneShake(this, bone));
  }
}

// ---- numbers and labels ----

bool Actor::labelPoint(Vec3& out) const { return battle::overheadUiPoint(*this, m_bloodLabelHigh, out); }

void Actor::openPlacedLabel(const std::string& name, bool keepPoint,
                            std::function<void(Actor&, SceneObject*)> place) {
  UIController* ui = UIController::getInstance();
  if (!ui) return;
  engine::Handle<Actor> self(this);
  Vec3 kept(0);
  // The point is taken before opening because the actor may be gone when the window arrives. If
  // labelPoint fails now, such a late window is left unplaced.
  bool hasKept = keepPoint && labelPoint(kept);
  ui->Open(name, [self, kept, hasKept, place = std::move(place)](SceneObject* w) {
    if (!w) return;
    Actor* a = self.get();
    if (a && !a->destroying()) place(*a, w);
    else if (hasKept) battle::placeLabel(w, kept);
  });
}

namespace {
// Opens a window asynchronously and, when the actor is still there, hands it over.
void openAsyncFor(Actor* actor, const std::string& name, std::function<void(Actor&, SceneObject*)> use) {
  UIController* ui = UIController::getInstance();
  if (!ui) return;
  engine::Handle<Actor> self(actor);
  ui->OpenAsync(name, [self, use = std::move(use)](SceneObject* w) {
    Actor* a = self.get();
    if (w && a && !a->destroying()) use(*a, w);
  });
}
}  // namespace

// The first matching case wins: block, then healing, then the pooled numbers. Block and healing
// open their own windows; the others reuse a pooled label that is filled, placed and played.
void Actor::showLoseBloodLabel(Actor* atk, int32_t damageType, bool bCrit, bool isBlock, float damage) {
  if (isBlock) {
    // Rounded up, so a blocked hit of 12.3 shows 13.
    int shown = int(std::ceil(damage));
    UIController* ui = UIController::getInstance();
    if (!ui) return;
    engine::Handle<Actor> self(this);
    ui->Open("Battle/blockLabel", [self, shown](SceneObject* w) {
      Actor* a = self.get();
      if (w && a && !a->destroying()) a->setBlockLabel(w, shown);
    });
    return;
  }
  if (damageType == 1 && damage < 0) {
    openAsyncFor(this, "Battle/addBloodLabel", [damage](Actor& a, SceneObject* w) { a.setLoseHpPos(false, damage, w); });
    return;
  }
  PoolMrg* pools = PoolMrg::GetInstance();
  if (!pools) return;
  SceneObject* lb = nullptr;
  // Tested before the critical case, so a player who is hit critically still gets the ordinary
  // player number.
  if (m_actorType == ActorType::Player) {
    lb = pools->getPlayerLb();
  } else if (bCrit && (isKind(atk, ActorType::Player) || isKind(atk, ActorType::Pet))) {
    showCritLabel(atk, damage);
    return;
  } else if (damageType == 2 || isKind(atk, ActorType::Pet)) {
    lb = pools->getPetLb();
  } else {
    lb = pools->getMonsterLb();
  }
  if (!lb) return;
  setLabelText(lb, amountText(damage));
  Vec3 p;
  if (labelPoint(p)) lb->setPosition(p);
  // Each pool's label has its own play component, so the one found tells which kind it is.
  if (auto* l = lb->getComponent<PoolMonsterLb>()) l->play();
  else if (auto* l = lb->getComponent<PoolPetLb>()) l->play();
  else if (auto* l = lb->getComponent<PoolPlayerLb>()) l->play();
}

// The attacker must not be null: it is read at once. showLoseBloodLabel ensures this by calling
// only when the attacker is a live player or pet.
void Actor::showCritLabel(Actor* atk, float damage) {
  PoolMrg* pools = PoolMrg::GetInstance();
  bool byPet = atk->m_actorType == ActorType::Pet;
  SceneObject* lb = !pools ? nullptr : byPet ? pools->getCritPetLb() : pools->getCritLb();
  if (!lb) return;
  Vec3 p;
  if (labelPoint(p)) lb->setPosition(p);
  layOutCritical(lb, amountText(damage), damage != 0, "Sprite");
  if (auto* c = lb->getComponent<PoolCritLb>()) c->play(byPet);
}

void Actor::setLoseCritHpPos(SceneObject* window, float damage) {
  setMissLabel(window);
  layOutCritical(window, amountText(damage), damage != 0, "Sprite");
}

void Actor::setBlockLabelEx(SceneObject* window, int32_t damage) {
  setMissLabel(window);
  layOutCritical(window, std::to_string(damage), true, "blockLabel");
}

// The shared placement step for the other label setters too, not just for misses. Without an
// overhead point the window keeps its position.
void Actor::setMissLabel(SceneObject* window) {
  Vec3 p;
  if (labelPoint(p)) battle::placeLabel(window, p);
}

void Actor::setBlockLabel(SceneObject* window, int32_t damage) {
  setMissLabel(window);
  setLabelText(window ? window->findChild("Label") : nullptr, std::to_string(damage));
}

// The text goes on the window itself, not on a child as in setBlockLabel. Negative amounts are
// shown as gains: -20 becomes "+20".
void Actor::setLoseHpPos(bool, float damage, SceneObject* window) {
  setLabelText(window, amountText(damage));
  setMissLabel(window);
}

void Actor::setBeheadLabelEx(SceneObject* window) { setMissLabel(window); }

void Actor::showLabelCallBack(SceneObject* window, const std::string& str) {
  setMissLabel(window);
  setLabelText(window, str);
}

void Actor::showBeheadLabel() {
  UIController* ui = UIController::getInstance();
  if (!ui) return;
  engine::Handle<Actor> self(this);
  ui->Open("Battle/BeheadLabel", [self](SceneObject* w) {
    Actor* a = self.get();
    if (w && a && !a->destroying()) a->setBeheadLabelEx(w);
  });
}

void Actor::showAddMagicLabel(float value) {
  openAsyncFor(this, "Battle/addMagicLabel", [value](Actor& a, SceneObject* w) { a.setLoseHpPos(false, value, w); });
}
void Actor::showAddBloodLabel(float value) {
  openAsyncFor(this, "Battle/monsterLoseHpLabel", [value](Actor& a, SceneObject* w) { a.setLoseHpPos(false, value, w); });
}
void Actor::showAddPlayerBloodLabel(float value) {
  openAsyncFor(this, "Battle/playerLoseHpLabel", [value](Actor& a, SceneObject* w) { a.setLoseHpPos(false, value, w); });
}

void Actor::showLabel(const std::string& path, const std::string& str, const engine::Color&) {
  // The colour is the window's own.
  openPlacedLabel(path, true, [str](Actor& a, SceneObject* w) { a.showLabelCallBack(w, str); });
}

// ---- the queued variants ----

namespace {
void queueLabel(const Actor& a, SceneObject* window) {
  LevelBattle* lb = LevelBattle::getInstance();
  Vec3 p;
  // Without a battle, a label queue or an overhead point the window is not queued.
  if (!window || !lb || !lb->battleLabelManager || !a.labelPoint(p)) return;
  lb->battleLabelManager->AddLabel(p, window);
}
}  // namespace

void Actor::showLabelCallBackEx(SceneObject* window, const std::string& str, const engine::Color& color) {
  if (!window) return;
  if (auto* l = window->getComponent<engine::Label>()) {
    l->setText(str);
    // Here the given colour is applied, unlike in showLabel.
    l->setColor(color);
  }
  queueLabel(*this, window);
}

void Actor::setMissLabelEx(SceneObject* window) { queueLabel(*this, window); }

void Actor::setLoseHpPosEx(bool, float damage, SceneObject* window) {
  setLabelText(window, amountText(damage));
  queueLabel(*this, window);
}

// ---- blood bar ----

void Actor::RefreshBloodBar(Actor*) {
  if (destroying() || sceneObject()->destroying()) return;
  if (classDesc() == &PlayerController::staticClass()) {
    dismissBloodBar();
    return;
  }
  // Cancels the pending hide so that each hit restarts the 3 seconds: hits at 0 and 2 hide the bar
  // at 5, not 3.
  cancelInvoke("dismissBloodBar");
  SceneObject* bar = m_bloodPrefab.get();
  if (!bar) return;
  // In this mode hp and mp go to the sliders of the tagged battle UI, and the overhead bar is not
  // shown.
  if (gameMode() == 7) {
    SceneObject* uiBattle = SceneObject::findWithTag("UIBattle");
    auto* parts = uiBattle ? uiBattle->getComponent<UILuaTransform>() : nullptr;
    if (parts) {
      SceneObject* hp = parts->GetTransform("PvpHpSlider");
      SceneObject* mp = parts->GetTransform("PvpMpSlider");
      setSlider(hp, getAttrValue("hp"), getAttrValue("upper_hp"));
      setLabelText(hp ? hp->findChild("Label") : nullptr, m_attr["hp"]);
      setSlider(mp, getAttrValue("mp"), getAttrValue("upper_mp"));
      setLabelText(mp ? mp->findChild("Label") : nullptr, m_attr["mp"]);
    }
  } else if (SceneObject* blood = bar->findChild("UIBlood")) {
    // Once this part is active, placeBloodBar keeps the bar above the actor.
    blood->setActive(true);
    setSlider(blood->findChild("Slider"), getAttrValue("hp"), getAttrValue("upper_hp"));
  }
  // The method is found by its name as text, so renaming dismissBloodBar means changing this
  // string and the one in cancelInvoke.
  invoke("dismissBloodBar", 3);
}

// Hides only the blood part; the bar object and its AI icon remain.
void Actor::dismissBloodBar() {
  if (SceneObject* bar = m_bloodPrefab.get())
    if (SceneObject* blood = bar->findChild("UIBlood")) blood->setActive(false);
}

// ---- death ----

void Actor::OnDeath() {
  // Set first: it stops UpdateStep and keeps a later hit in DealDamage from killing the actor
  // again.
  m_death = true;
  if (m_actorType == ActorType::Player) {
    // Filling the counter to its limit makes the call below report the player's last position
    // without waiting for the interval.
    _curPosTime = 5;
    updatePlayerPos2Server(0);
  }
  if (SceneObject* bar = m_bloodPrefab.get()) engine::destroy(bar);
  if (SceneObject* bar = m_uSkillWarning.get()) engine::destroy(bar);
  m_uSkillWarning.reset();
  cleanBuff();
  LevelBattle* lb = LevelBattle::getInstance();
  // Outside a PVX_BATTLE, the death of any actor that reaches this code clears the queued attack
  // orders, not just the player's own death.
  if (!(lb && lb->PVX_BATTLE))
    if (PlayerInput* input = PlayerInput::getInstance()) input->ClearAtkOrderList();
}

// The base OnDeath does not call this, so the Lua side hears of a monster's death only when this
// is called separately.
void Actor::OnMonsterDeath() {
  Util::CallMethod("Battle", "OnMonsterDeath", {m_roomId, m_monsterId, m_uniqueId, static_cast<engine::Object*>(this)});
}

}  // namespace tessar
