/*
 * Fills ten object pools once and then lends their objects out, from the front of a list and back
 * to its end. awake requests the assets, fill creates the instances and opens the label windows,
 * and take and giveBack move handles between pool and user. An object on loan is in no pool, so
 * one that is never returned makes its pool smaller for good. Labels return themselves by a timer
 * started in replay, while other objects depend on their taker. The pools hold weak handles, so
 * entries can die while waiting.
 */
#include "src/battle/BattleUtil.h"
#include "src/battle/PoolMrg.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/data/Template.h"
#include "engine/lua/LuaBind.h"
#include "engine/ui/Tweens.h"
#include "src/battle/LevelBattle.h"
#include "src/core/TimerManager.h"
#include "src/core/UIController.h"
#include "src/resources/AssetLoader.h"
#include "src/ui/ResetTweenPos.h"

namespace tessar {

using engine::SceneObject;

engine::Handle<PoolMrg> PoolMrg::instance;

// Each row ties an asset to its count and its pool through a member pointer. awake and fill walk
// this same table, so a new row is both requested and instantiated.
const std::vector<PoolMrg::AssetPool>& PoolMrg::assetPools() {
  static const std::vector<AssetPool> pools = {
      {"Arts/FX/Prefab/skillmonster01/monster_shouji", 10, &PoolMrg::monsterBeHitEffs},
      {"Arts/FX/Prefab/skillhuman01/jida", 5, &PoolMrg::playerBeHitEffs},
      {"Arts/Battle/Drop/dropCoin", 10, &PoolMrg::coinObjs},
      {"Arts/Battle/Drop/dropSkillPoint", 10, &PoolMrg::skillObjs},
      {"Arts/FX/Prefab/skillmonster01/siwang", 5, &PoolMrg::dieEffs},
  };
  return pools;
}

// Here the asset field holds a window name for UIController::Open, not a path for the asset
// loader, which is why fill treats this table separately.
const std::vector<PoolMrg::AssetPool>& PoolMrg::windowPools() {
  static const std::vector<AssetPool> pools = {
      {"Battle/monsterLoseHpLabel", 10, &PoolMrg::monsterLb}, {"Battle/playerLoseHpLabel", 5, &PoolMrg::playerLb},
      {"Battle/critLabel", 5, &PoolMrg::critLb},             {"Battle/critPetLabel", 5, &PoolMrg::critPetLb},
      {"Battle/petLabel", 5, &PoolMrg::petLb},
  };
  return pools;
}

// The assets are requested before the callback is registered, because fill expects to find them
// loaded. Without a loader no callback exists, so fill is not started from here and this component
// does not become the instance.
void PoolMrg::awake() {
  AssetLoader* loader = battle::battleLoader();
  if (!loader) {
    engine::logError("[PoolMrg] no battle loader to fill the pools from");
    return;
  }
  for (auto& p : assetPools()) loader->LoadAsset(p.asset);
  engine::Handle<PoolMrg> self(this);
  // Goes out with the loader's next send.
  batchToken_ = loader->RegisterCallBack([self] {
    if (PoolMrg* m = self.get()) m->fill();
  });
}

void PoolMrg::fill() {
  // The loader is looked up again because it may have gone since awake. A missing loader or asset
  // costs only the pools concerned; the loop goes on with the next row.
  AssetLoader* loader = battle::battleLoader();
  for (auto& p : assetPools()) {
    auto* tpl = loader ? dynamic_cast<engine::Template*>(loader->GetAsset(p.asset)) : nullptr;
    if (!tpl) {
      engine::logError(std::string("[PoolMrg] ") + p.asset + " did not load; its pool stays empty");
      continue;
    }
    for (int i = 0; i < p.count; ++i) {
      SceneObject* o = engine::instantiate(*tpl);
      if (SceneObject* parent = m_BattleObjsParent.get()) o->setParent(parent, true);
      // Instances wait inactive; take switches them on when they are lent.
      o->setActive(false);
      (this->*p.pool).emplace_back(o);
    }
  }
  UIController* ui = UIController::getInstance();
  if (!ui) engine::logError("[PoolMrg] no window manager; the label pools stay empty");
  for (auto& p : windowPools()) {
    if (!ui) break;
    // The window callback may run after this loop has ended, so it carries a weak handle and its
    // own copies of the pool pointer and the name.
    engine::Handle<PoolMrg> self(this);
    auto poolOf = p.pool;
    std::string name = p.asset;
    for (int i = 0; i < p.count; ++i)
      ui->Open(p.asset, [self, poolOf, name](SceneObject* label) {
        PoolMrg* m = self.get();
        if (!label) {
          engine::logError("[PoolMrg] the window " + name + " did not open; its pool has one label less");
          return;
        }
        // With the manager gone, no list would own the late label, so it is destroyed on the spot.
        if (!m) {
          engine::destroy(label);
          return;
        }
        // This second list keeps track of the label while it is on loan and absent from its pool;
        // onDestroy relies on it.
        m->uiGameObjs.emplace_back(label);
        label->setActive(false);
        (m->*poolOf).emplace_back(label);
      });
  }
  // Set even if some pools stayed empty, so having an instance does not promise that a getter
  // returns an object.
  instance = this;
}

// Labels are destroyed newest first, including those on loan. The loader callback is then
// withdrawn if the battle and its loader still exist.
void PoolMrg::onDestroy() {
  for (auto it = uiGameObjs.rbegin(); it != uiGameObjs.rend(); ++it)
    if (SceneObject* o = it->get()) engine::destroy(o);
  uiGameObjs.clear();
  if (LevelBattle* lb = LevelBattle::getInstance())
    if (AssetLoader* l = lb->m_assetLoader.get()) l->UnRegisterCallBack(batchToken_);
}

// Taking from the front reuses the object that has rested longest. With a dead entry, A and B in
// the pool, the dead one is dropped, A is returned and B remains. Skill point drops are requested
// with activate false, so their taker must switch them on.
SceneObject* PoolMrg::take(Pool& pool, bool activate) {
  while (!pool.empty()) {
    SceneObject* o = pool.front().get();
    pool.erase(pool.begin());
    if (!o || o->destroying()) continue;  // destroyed while pooled: skipped
    if (activate) o->setActive(true);
    return o;
  }
  return nullptr;
}

// Null is ignored silently. The duplicate check comes before the object is deactivated, so a
// refused return changes nothing. Which pool the object came from is not checked; the caller must
// name the right one.
void PoolMrg::giveBack(Pool& pool, SceneObject* obj, const char* poolName) {
  if (!obj) return;
  engine::Handle<SceneObject> h(obj);
  if (std::find(pool.begin(), pool.end(), h) != pool.end()) {
    // Twice in the pool it would go to two takers at once.
    engine::logWarning(std::string("[PoolMrg] ") + obj->name() + " is already in " + poolName + "; ignored");
    return;
  }
  obj->setActive(false);
  pool.push_back(h);
}

// ---- labels ----

void PoolLabelBase::replay(PoolMrg::Pool PoolMrg::*pool, const char* poolName) {
  SceneObject* go = sceneObject();
  if (auto* r = go->getComponent<ResetTweenPos>()) r->resetPos();
  // A reused label's tweens still stand where their last run left them, so each is rewound before
  // it plays. A label may lack some of the three.
  for (engine::Tween* t : std::initializer_list<engine::Tween*>{go->getComponent<engine::PositionTween>(),
                                                               go->getComponent<engine::ScaleTween>(),
                                                               go->getComponent<engine::AlphaTween>()})
    if (t) {
      t->resetToBeginning();
      t->playForward();
    }
  // Without timers the animation still plays, but the label stays on loan until someone returns
  // it.
  QAV::TimerManager* timers = QAV::TimerManager::self;
  if (!timers) {
    engine::logError("[PoolMrg] no timers; the label is not given back by itself");
    return;
  }
  // The timer outlives this call and perhaps the label, hence the weak handle. The pool is passed
  // as a member pointer and applied to whichever manager is the instance when the timer fires.
  engine::Handle<PoolLabelBase> self(this);
  std::string name = poolName;
  timers->AddOneTimer(resetTime, [self, pool, name](const engine::ValueArray&) {
    PoolLabelBase* l = self.get();
    PoolMrg* m = PoolMrg::GetInstance();
    if (!l) return;  // the label went first
    if (!m) {
      engine::logWarning("[PoolMrg] the pool manager is gone; label " + l->sceneObject()->name() + " stays out");
      return;
    }
    m->giveBackTo(m->*pool, l->sceneObject(), name.c_str());
  });
}

void PoolLabelBase::describe(engine::ClassBuilder<PoolLabelBase>& b) { b.field("resetTime", &PoolLabelBase::resetTime); }
// The label types share replay and differ only in the pool their play names; PoolCritLb chooses
// between two by its flag.
void PoolMonsterLb::describe(engine::ClassBuilder<PoolMonsterLb>& b) { b.lua("play", engine::lua::method<&PoolMonsterLb::play>); }
void PoolPlayerLb::describe(engine::ClassBuilder<PoolPlayerLb>& b) { b.lua("play", engine::lua::method<&PoolPlayerLb::play>); }
void PoolPetLb::describe(engine::ClassBuilder<PoolPetLb>& b) { b.lua("play", engine::lua::method<&PoolPetLb::play>); }
void PoolCritLb::describe(engine::ClassBuilder<PoolCritLb>& b) { b.lua("play", engine::lua::method<&PoolCritLb::play>); }

void PoolMrg::describe(engine::ClassBuilder<PoolMrg>& b) {
  using P = PoolMrg;
  using engine::lua::fn;
  using engine::lua::method;
  b.ref("m_BattleObjsParent", &P::m_BattleObjsParent);
  b.lua("GetInstance", fn<&P::GetInstance>, true);
  b.lua("getMonsterBeHitEff", method<&P::getMonsterBeHitEff>);
  b.lua("getPlayerBeHitEff", method<&P::getPlayerBeHitEff>);
  b.lua("getCoinObj", method<&P::getCoinObj>);
  b.lua("getSkillPointObj", method<&P::getSkillPointObj>);
  b.lua("getDieEffs", method<&P::getDieEffs>);
  b.lua("getMonsterLb", method<&P::getMonsterLb>);
  b.lua("getPlayerLb", method<&P::getPlayerLb>);
  b.lua("getCritLb", method<&P::getCritLb>);
  b.lua("getCritPetLb", method<&P::getCritPetLb>);
  b.lua("getPetLb", method<&P::getPetLb>);
  b.lua("removeMonsterBeHitEff", method<&P::removeMonsterBeHitEff>);
  b.lua("removePlayerBeHitEff", method<&P::removePlayerBeHitEff>);
  b.lua("removeCoinObj", method<&P::removeCoinObj>);
  // The counterpart of getSkillPointObj despite the differing name: both work on skillObjs.
  b.lua("removeSkillObjObj", method<&P::removeSkillObjObj>);
  b.lua("removeDieEffs", method<&P::removeDieEffs>);
  b.lua("removeMonsterLb", method<&P::removeMonsterLb>);
  b.lua("removePlayerLb", method<&P::removePlayerLb>);
  b.lua("removeCritLb", method<&P::removeCritLb>);
  b.lua("removeCritPetLb", method<&P::removeCritPetLb>);
  b.lua("removePetLb", method<&P::removePetLb>);
}

}  // namespace tessar
