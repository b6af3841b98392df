#pragma once
// The AIs of the hero's pet and of the duel opponent. The battle pet follows the hero, teleports
// back when left behind, fights the hero's target with its skills, performs and speaks; the guide
// pet fights its own target and never walks back; the duel AI pursues and fights the hero.
// A duel pet AI is left out: nothing creates one.
#include "src/units/BaseAI.h"

namespace tessar {

class PetController;

class PetAI : public BaseAI {
  ENGINE_CLASS(PetAI, BaseAI)

 public:
  static void describe(engine::ClassBuilder<PetAI>& b) { b.hiddenFromLua(); }
  PetAI() = default;
  // Puts the pet into the player's camp.
  PetAI(Actor* pet, Actor* player);

  engine::Handle<Actor> m_master;
  engine::Handle<Actor> m_player;
  float m_moveTime = 10;
  float _performTime = 0;
  float _angle = 0;

  void doUpdate(float tk) override;
  virtual int32_t canAttack();
  void attack(int32_t skillId);
  void moveToPlayer();
  virtual void moveToTarget();
  virtual bool isInAttackRange();
  virtual bool haveNoramlSkill();
  void shunyi();
  engine::Vec3 randPos();
  engine::Vec3 randPos1(float radius, float angle);
  engine::Vec3 getPlayerPos();
  engine::Vec3 getPatralPos();
  void farAway() { moveToPlayer(); }
  void idle();

 protected:
  Actor* pet() const { return m_master.get(); }
  Actor* player() const { return m_player.get(); }
  // The target the pet fights: the hero's for the battle pet, its own for the guide pet.
  virtual engine::SceneObject* fightTarget() const;
  // Steps 2 to 4: the move timer and the performance; false when the step ends there.
  bool commonStep(float tk);
  // The re-aim of the moving skill while it plays.
  void repositionStep();
  // The point 1 from the hero towards the pet (the hero's own position when they coincide).
  engine::Vec3 besideHero();
  // Whether some skill of the pet reaches as far as d.
  bool anySkillReaches(float d) const;
  // The counter skills' trigger: the hero's count reached the skill's value (the count restarts).
  static bool consumeCount(int32_t& count, int32_t value);
};

class GuidePetAI : public PetAI {
  ENGINE_CLASS(GuidePetAI, PetAI)

 public:
  static void describe(engine::ClassBuilder<GuidePetAI>& b) { b.hiddenFromLua(); }
  using PetAI::PetAI;
  void doUpdate(float tk) override;
  int32_t canAttack() override;
  void moveToTarget() override;
  bool isInAttackRange() override;
  bool haveNoramlSkill() override;

 protected:
  engine::SceneObject* fightTarget() const override;
};

class PvpAI : public BaseAI {
  ENGINE_CLASS(PvpAI, BaseAI)

 public:
  static void describe(engine::ClassBuilder<PvpAI>& b) { b.hiddenFromLua(); }
  PvpAI() = default;
  // Gives the opponent the hero as its target.
  PvpAI(Actor* opponent, Actor* hero);

  engine::Handle<Actor> m_player;
  engine::Handle<Actor> m_master;

  void doUpdate(float tk) override;
  void RefreshUI();
};

}  // namespace tessar
