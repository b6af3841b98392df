#pragma once
// Fixed pools of the objects a battle shows over and over: hit and death effects, coin and skill
// point drops, and the floating damage labels. Filled once when the battle loader's batch arrives;
// a pool never grows and answers null when empty.
#include <string>
#include <vector>

#include "engine/core/Component.h"

namespace tessar {

class PoolMrg : public engine::Component {
  ENGINE_CLASS(PoolMrg, engine::Component)

 public:
  static void describe(engine::ClassBuilder<PoolMrg>& b);

  engine::Handle<engine::SceneObject> m_BattleObjsParent;
  using Pool = std::vector<engine::Handle<engine::SceneObject>>;
  Pool monsterBeHitEffs, playerBeHitEffs, coinObjs, skillObjs, dieEffs;
  Pool monsterLb, playerLb, critLb, critPetLb, petLb;
  Pool uiGameObjs;
  // Weak: set once every pool is filled, null again once the pool manager is gone.
  static engine::Handle<PoolMrg> instance;

  static PoolMrg* GetInstance() { return instance.get(); }
  static void resetStatics() { instance.reset(); }

  void awake() override;
  void onDestroy() override;
  // The filling step, run when the battle loader's batch has arrived.
  void fill();

  engine::SceneObject* getMonsterBeHitEff() { return take(monsterBeHitEffs, true); }
  engine::SceneObject* getPlayerBeHitEff() { return take(playerBeHitEffs, true); }
  engine::SceneObject* getCoinObj() { return take(coinObjs, true); }
  engine::SceneObject* getSkillPointObj() { return take(skillObjs, false); }
  engine::SceneObject* getDieEffs() { return take(dieEffs, true); }
  engine::SceneObject* getMonsterLb() { return take(monsterLb, true); }
  engine::SceneObject* getPlayerLb() { return take(playerLb, true); }
  engine::SceneObject* getCritLb() { return take(critLb, true); }
  engine::SceneObject* getCritPetLb() { return take(critPetLb, true); }
  engine::SceneObject* getPetLb() { return take(petLb, true); }
  void removeMonsterBeHitEff(engine::SceneObject* o) { giveBack(monsterBeHitEffs, o, "monsterBeHitEffs"); }
  void removePlayerBeHitEff(engine::SceneObject* o) { giveBack(playerBeHitEffs, o, "playerBeHitEffs"); }
  void removeCoinObj(engine::SceneObject* o) { giveBack(coinObjs, o, "coinObjs"); }
  void removeSkillObjObj(engine::SceneObject* o) { giveBack(skillObjs, o, "skillObjs"); }
  void removeDieEffs(engine::SceneObject* o) { giveBack(dieEffs, o, "dieEffs"); }
  void removeMonsterLb(engine::SceneObject* o) { giveBack(monsterLb, o, "monsterLb"); }
  void removePlayerLb(engine::SceneObject* o) { giveBack(playerLb, o, "playerLb"); }
  void removeCritLb(engine::SceneObject* o) { giveBack(critLb, o, "critLb"); }
  void removeCritPetLb(engine::SceneObject* o) { giveBack(critPetLb, o, "critPetLb"); }
  void removePetLb(engine::SceneObject* o) { giveBack(petLb, o, "petLb"); }

  // The pooled assets and label windows, in filling order.
  struct AssetPool {
    const char* asset;
    int count;
    Pool PoolMrg::*pool;
  };
  static const std::vector<AssetPool>& assetPools();
  static const std::vector<AssetPool>& windowPools();

  // Gives an object back to a pool: ignored (logged) when it is already there.
  void giveBackTo(Pool& pool, engine::SceneObject* obj, const char* poolName) { giveBack(pool, obj, poolName); }

 private:
  engine::SceneObject* take(Pool& pool, bool activate);
  void giveBack(Pool& pool, engine::SceneObject* obj, const char* poolName);
  int batchToken_ = -1;
};

// The label components: each replays its label and gives it back after resetTime.
class PoolLabelBase : public engine::Component {
  ENGINE_CLASS(PoolLabelBase, engine::Component)

 public:
  static void describe(engine::ClassBuilder<PoolLabelBase>& b);
  float resetTime = 0.5f;

 protected:
  void replay(PoolMrg::Pool PoolMrg::*pool, const char* poolName);
};

class PoolMonsterLb : public PoolLabelBase {
  ENGINE_CLASS(PoolMonsterLb, PoolLabelBase)
 public:
  static void describe(engine::ClassBuilder<PoolMonsterLb>& b);
  void play() { replay(&PoolMrg::monsterLb, "monsterLb"); }
};
class PoolPlayerLb : public PoolLabelBase {
  ENGINE_CLASS(PoolPlayerLb, PoolLabelBase)
 public:
  static void describe(engine::ClassBuilder<PoolPlayerLb>& b);
  void play() { replay(&PoolMrg::playerLb, "playerLb"); }
};
class PoolPetLb : public PoolLabelBase {
  ENGINE_CLASS(PoolPetLb, PoolLabelBase)
 public:
  static void describe(engine::ClassBuilder<PoolPetLb>& b);
  void play() { replay(&PoolMrg::petLb, "petLb"); }
};
class PoolCritLb : public PoolLabelBase {
  ENGINE_CLASS(PoolCritLb, PoolLabelBase)
 public:
  static void describe(engine::ClassBuilder<PoolCritLb>& b);
  void play(bool bPet) { bPet ? replay(&PoolMrg::critPetLb, "critPetLb") : replay(&PoolMrg::critLb, "critLb"); }
};

}  // namespace tessar
