/*
 * Runs a pet from its birth effect to its death, and the duel opponent beside it. For a pet,
 * setParam sets speed and life time, createAi or createAi4Guide attaches the AI, and UpdateStep
 * then advances life time, skills, buffs, the current action and the AI in that order. Birth
 * effect and speech bubble load asynchronously and are kept as handles, since they can vanish on
 * their own. The duel opponent gets its AI in Init from the battle's hero, leaves its step to
 * Actor and adds the placement of its title.
 */
#include "src/units/PetController.h"

#include <cmath>

#include "engine/core/Device.h"
#include "engine/core/Log.h"
#include "engine/lua/LuaBind.h"
#include "engine/render/Camera.h"
#include "engine/ui/Label.h"
#include "src/battle/ActionBase.h"
#include "src/battle/BattleUtil.h"
#include "src/battle/LevelBattle.h"
#include "src/battle/PlayerController.h"
#include "src/core/UIController.h"
#include "src/units/PetAI.h"
#include "src/units/UnitsUtil.h"

namespace tessar {

using engine::SceneObject;
using engine::Vec3;
using engine::lua::method;

void PetController::describe(engine::ClassBuilder<PetController>& b) {
  using P = PetController;
  constexpr unsigned L = engine::kLua;
  b.field("m_disForPlayer", &P::m_disForPlayer, L);
  b.field("_birthEff", &P::_birthEff, L);
  b.field("_birthEffScale", &P::_birthEffScale, L);
  b.field("m_moveSpeed", &P::m_moveSpeed, L);
  b.field("m_performInterval", &P::m_performInterval, L);
  b.field("m_birthEffTime", &P::m_birthEffTime, L);
  b.field("m_bInSummon", &P::m_bInSummon, L);
  b.method("showPet", &P::showPet);
  b.method("destoryBirthEffect", &P::destoryBirthEffect);
  b.lua("setParam", method<&P::setParam>);
  b.lua("addPerformDes", method<&P::addPerformDes>);
  b.lua("createAi", method<&P::createAi>);
  b.lua("createAi4Guide", method<&P::createAi4Guide>);
  b.lua("showSpeak", method<&P::showSpeak>);
}

void PetController::Init() {
  Actor::Init();
  m_actorType = ActorType::Pet;
}

void PetController::UpdateStep(float dt) {
  // During a summon nothing advances, neither the life time nor the age of a speech bubble.
  if (m_bInSummon) return;
  _showSpeakTime += dt;
  // A limited life ends once; the Dead state then takes the pet away.
  if (!_bForever && !m_death) {
    _duration -= dt;
    if (_duration <= 0) {
      OnDeath();
      return;
    }
  }
  UpdateSkill();
  updateBuffs(dt);
  // The local strong references keep the action and the AI alive while they run, even if their own
  // update replaces or clears the member.
  if (engine::Strong<ActionBase> s = m_curAction) s->doUpdate(dt);
  if (engine::Strong<BaseAI> ai = m_ai) ai->doUpdate(dt);
  // The 2 seconds count from showSpeak's request, not from the bubble's arrival: a bubble that
  // takes 0.5 s to load shows for about 1.5 s.
  if (_showSpeakTime >= 2) {
    _showSpeakTime = 0;
    if (SceneObject* bubble = _petSpeak.get()) engine::destroy(bubble);
    _petSpeak.reset();
  }
  if (SceneObject* bubble = _petSpeak.get()) bubble->setLocalPosition(getPetPosInUI());
}

void PetController::OnDeath() {
  Actor::OnDeath();
  transSelfAction(ActionType::Dead);
}

// The bubble hangs under the UI camera, not under the pet, so it has to be destroyed here or it
// would stay on screen.
void PetController::onDestroy() {
  if (SceneObject* bubble = _petSpeak.get()) engine::destroy(bubble);
  _petSpeak.reset();
  m_ai.reset();
  Actor::onDestroy();
}

// A duration of -1 leaves the pet unlimited; another value starts the countdown in UpdateStep.
// Call this before createAi, which reads _bForever to decide whether the hero registers the pet.
void PetController::setParam(float speed, float dis, float duration) {
  m_moveSpeed = speed;
  setAttrValue("speed", speed);
  m_disForPlayer = dis;
  _duration = duration;
  if (duration != -1) _bForever = false;
  units::instantiateFor(this, "Arts/FX/Prefab/skillmonster01/" + _birthEff, [this](SceneObject* eff) {
    if (eff) {
      eff->setPosition(sceneObject()->position());
      eff->setRotation(sceneObject()->rotation());
      eff->setLocalScale(Vec3(_birthEffScale));
      _birthEffObj = eff;
      // Both delays count from the effect's arrival. With m_birthEffTime 2 the pet appears after
      // 0.6 s and the effect goes after 1 s, so the two overlap.
      invoke("destoryBirthEffect", 0.5f * m_birthEffTime);
    }
    // Without its effect the pet still appears.
    invoke("showPet", 0.3f * m_birthEffTime);
  });
}

void PetController::showPet() { sceneObject()->setActive(true); }

void PetController::destoryBirthEffect() {
  if (SceneObject* eff = _birthEffObj.get()) engine::destroy(eff);
  _birthEffObj.reset();
}

// Without a player it returns false and leaves m_ai as it was; the callers then skip registration
// and attributes too. `from` only names the caller in the log.
bool PetController::takeAi(Actor* player, bool guide, const char* from) {
  if (!player) {
    engine::logWarning(std::string("[PetController] ") + from + "(): no player for " + sceneObject()->name() + "; no AI made");
    return false;
  }
  if (guide) m_ai = engine::makeShared<GuidePetAI>(this, player);
  else m_ai = engine::makeShared<PetAI>(this, player);
  return true;
}

// A one-time copy: the hero's values overwrite equal keys, keys only the pet has stay, and later
// changes of the hero do not follow.
void PetController::copyAttributes(const Actor& player) {
  for (auto& [k, v] : player.m_attr) m_attr[k] = v;
}

void PetController::createAi(Actor* player) {
  // Inside the home views the pet carries their selection component; the battle does not know it.
  const engine::ClassDesc* homeSelect = engine::ClassRegistry::find("UIEntitySelectCtrl");
  bool guide = homeSelect && sceneObject()->getComponent(*homeSelect);
  if (!takeAi(player, guide, "createAi")) return;
  // A pet with a limited life gets its AI and attributes but is not registered with the hero.
  if (_bForever) player->SetPet(this);
  copyAttributes(*player);
}

void PetController::createAi4Guide(Actor* player, SceneObject* target) {
  if (!takeAi(player, true, "createAi4Guide")) return;
  m_target = target;
  player->SetPet(this);
  copyAttributes(*player);
}

void PetController::showSpeak() {
  // One bubble at a time, also while one is on its way.
  if (_petSpeak || speakLoading_) return;
  _showSpeakTime = 0;
  if (m_performDes.empty()) return;
  std::string line = m_performDes[size_t(engine::Random::range(0, int(m_performDes.size())))];
  // Set before the call, because without a battle loader the callback runs at once and must be
  // able to clear it.
  speakLoading_ = true;
  units::instantiateFor(this, "UI/Battle/Label", [this, line](SceneObject* bubble) {
    speakLoading_ = false;
    if (!bubble) return;
    UIController* ui = UIController::getInstance();
    engine::EventCamera* cam = ui ? ui->m_camera.get() : nullptr;
    if (cam) bubble->setParent(cam->sceneObject(), false);
    bubble->setLocalScale(Vec3(1));
    if (auto* label = bubble->getComponent<engine::Label>()) label->setText(line);
    _petSpeak = bubble;
    // Placed on arrival, so the bubble does not wait for the next step to reach the pet.
    bubble->setLocalPosition(getPetPosInUI());
  });
}

// Moves the origin to the screen centre and lifts the point by 60 plus 60 per unit of Point003's
// local height. On a 1136 x 640 screen, (668, 420) with a height of 1.5 gives x = 668 - 568 = 100
// and y = 420 - 320 + 90 + 60 = 250.
Vec3 PetController::getPetPosInUI() {
  engine::Camera* main = engine::Camera::main();
  if (!main) return Vec3(0);
  Vec3 s = main->worldToScreenPoint(sceneObject()->position());
  float w = std::floor(engine::device().screenWidth / 2.f);
  float v = std::floor(engine::device().screenHeight / 2.f);
  SceneObject* point = sceneObject()->findChild("Point003");
  float h = point ? point->localPosition().y : 0;
  return Vec3(s.x - w, s.y - v + 60 * h + 60, s.z);
}

// ---- the duel opponent ----

void PvpController::describe(engine::ClassBuilder<PvpController>& b) {
  b.ref("m_TitleSp", &PvpController::m_TitleSp, engine::kLua);
}

void PvpController::Init() {
  Actor::Init();
  LevelBattle* lb = LevelBattle::getInstance();
  PlayerController* hero = lb ? lb->m_playerController.get() : nullptr;
  if (!hero) engine::logWarning("[PvpController] Init(): no hero in the battle; " + sceneObject()->name() + " stands still");
  // The AI is made even when there is no hero; it then holds a null target.
  m_baseAi = engine::makeShared<PvpAI>(this, hero);
  m_monsterId = 3;
  m_uniqueId = "2";
  m_actorType = ActorType::Pvp;
  m_actorCamp = ActorCamp::Camp_B;
  m_high = 0.4f;
}

void PvpController::UpdateStep(float dt) {
  Actor::UpdateStep(dt);
  placeTitle();
}

void PvpController::placeTitle() {
  SceneObject* title = m_TitleSp.get();
  if (!title) return;
  float s = sceneObject()->localScale().x;
  Vec3 p;
  // The height grows with the scale: 0.4 * 5 = 2 at scale 1, 0.4 * 6 = 2.4 at scale 1.5. When no
  // UI point is found the title keeps its last place.
  if (battle::overheadUiPoint(*this, m_high * ((s - 1) * 2 + 5), p)) title->setPosition(p);
}

void PvpController::OnDeath() {
  Actor::OnDeath();
  transSelfAction(ActionType::Dead);
}

void PvpController::onDestroy() {
  if (SceneObject* title = m_TitleSp.get()) engine::destroy(title);
  m_TitleSp.reset();
  Actor::onDestroy();
}

}  // namespace tessar
