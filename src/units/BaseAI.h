#pragma once
// The actor AIs: plain objects owned by their actor, called once per physics step of it. The base
// holds the actor, a think timer and a pause flag and offers the shared moves (pursue, wander,
// step away, attack, send home); the monster kinds are here, the pet and duel kinds in PetAI.h.
// No AI member is seen by Lua: Lua holds an AI only as the actor's opaque m_baseAi.
#include "engine/core/Math.h"
#include "engine/core/Shared.h"
#include "engine/core/Value.h"

namespace engine {
class SceneObject;
}

namespace tessar {

class Actor;

class BaseAI : public engine::SharedObject {
  ENGINE_CLASS(BaseAI, engine::SharedObject)

 public:
  static void describe(engine::ClassBuilder<BaseAI>& b) { b.hiddenFromLua(); }
  BaseAI() = default;
  explicit BaseAI(Actor* actor);

  engine::Handle<Actor> m_masterActor;
  float m_thinkTime = 0.5f;
  float m_curTime = 0;
  bool m_bPause = false;
  float _curSheepTime = 0;

  // One think step per physics step of the actor.
  virtual void doUpdate(float) {}

  void doPursuit();
  void doPatrol();
  // A walkable point a whole step or none from the actor on each axis (-2..1), or its own position.
  engine::Vec3 getRandomPos();
  // A point `radius` from p at a drawn angle 0..359 taken as radians (a wide scatter, kept so).
  engine::Vec3 randPos(float radius, const engine::Vec3& p);
  engine::Vec3 getPlayerRadiusPos(float radius, const engine::Vec3& p);
  void moveFarPlayer(float radius, const engine::Vec3& p);
  // 0: the normal skill at once; another id: its wind-up first, nothing while one shows.
  void doAttack(int32_t skillId);
  // Sends a monster home; the dungeon's door triggers call it. Nothing for other actors.
  virtual void doFallback();
  void doStart() {}
  bool canUseSkill();
  bool canUseNormalSkill();
  bool inAttackRange();

 protected:
  // The actor, or null once it is gone.
  Actor* actor() const { return m_masterActor.get(); }
  // The sheep form's wander: after 2 s idle as a sheep, at every idle step. True in sheep form.
  bool sheepStep(float tk);
  // The think timer: true when a decision is due (the timer then starts again).
  bool thinkDue(float tk);
  void moveTo(const engine::Vec3& p);
};

// The ordinary monster, also the exploding, summoning, captain and tutorial-boss kinds.
class BaseAINormal : public BaseAI {
  ENGINE_CLASS(BaseAINormal, BaseAI)

 public:
  static void describe(engine::ClassBuilder<BaseAINormal>& b) { b.hiddenFromLua(); }
  using BaseAI::BaseAI;
  void doUpdate(float tk) override;
};

// A chest monster: wanders once found until its time runs out; Lua then makes it vanish.
class ChestMonsterAI : public BaseAI {
  ENGINE_CLASS(ChestMonsterAI, BaseAI)

 public:
  static void describe(engine::ClassBuilder<ChestMonsterAI>& b) { b.hiddenFromLua(); }
  ChestMonsterAI() = default;
  explicit ChestMonsterAI(Actor* actor);

  engine::Handle<Actor> m_master;
  bool m_bDisappear = false;

  void doUpdate(float tk) override;
  void randomMove();
  void disappear();
  void onDisappear();
  void onDelete();
};

// A burrowing monster: under ground without a living target, up when one comes.
class WormAI : public BaseAI {
  ENGINE_CLASS(WormAI, BaseAI)

 public:
  static void describe(engine::ClassBuilder<WormAI>& b) { b.hiddenFromLua(); }
  using BaseAI::BaseAI;
  void doUpdate(float tk) override;
  // The first usable skill of the table, 0 for none or without a target actor.
  int32_t canAttack();
};

// The guild boss: a kill skill on the hero's timer, otherwise fights at close range.
class GuildBossAI : public BaseAI {
  ENGINE_CLASS(GuildBossAI, BaseAI)

 public:
  static void describe(engine::ClassBuilder<GuildBossAI>& b) { b.hiddenFromLua(); }
  using BaseAI::BaseAI;
  void doUpdate(float tk) override;
  void killTarget();
};

// The Lua-driven actor state machine the actor can hold; only its switch is reached from here.
class FSMActor : public engine::SharedObject {
  ENGINE_CLASS(FSMActor, engine::SharedObject)

 public:
  static void describe(engine::ClassBuilder<FSMActor>& b) { b.hiddenFromLua(); }
  virtual void SwitchState(const engine::Value&) {}
};

namespace ai {
// The Move request's parameters: the destination as three numbers.
engine::ValueArray movePoint(const engine::Vec3& p);
// The live actor of an object's target (null for none, a gone object or one without an Actor).
Actor* targetActor(const Actor& a);
}  // namespace ai

}  // namespace tessar
