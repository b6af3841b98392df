#pragma once
// Components on the objects skills spawn: `SkillEffect` damages what stands in its area at timed
// frames and applies buffs; `SkillAttractMonster` pulls the enemies in its area once;
// `SkillEffectAttract` pulls enemies again and again for a while, each with a chance from Lua;
// `SkillEffectFireWall` burns what stands in a patch at an interval; `SkillSMEffect` is a mana orb
// that flies to an enemy and back and restores the caster's mana. All are inert in the online
// battle. Their settings come from the templates that carry them.
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "src/battle/BattleTypes.h"

namespace tessar {

class Actor;

class SkillEffect : public engine::Component {
  ENGINE_CLASS(SkillEffect, engine::Component)

 public:
  static void describe(engine::ClassBuilder<SkillEffect>& b);
  float m_curTime = 0;
  std::string damageFrame;
  std::string damage_formula;
  engine::Handle<Actor> m_atk;
  int32_t m_skillId = 0;
  std::vector<int32_t> buffIds;
  std::vector<float> m_hitTime;
  float m_delayTime = 0;
  bool m_bPlayed = false;
  int32_t m_iTargetNum = -1;

  virtual void initAttr(Actor* atk, int32_t skillId);
  // Hides the object, shows it after m_delayTime, damages at its frames while shown and destroys
  // it after its particle time.
  virtual void play();
  void destroy();
  void delayToShow();
  void start() override;
  void update() override;

 protected:
  // The gather radius: the x size of the object's box collider, or 1.
  float areaSize() const;
  // In the online battle the component removes itself; true then.
  bool removedOnline();

 private:
  void damageFrameNow();
};

class SkillAttractMonster : public SkillEffect {
  ENGINE_CLASS(SkillAttractMonster, SkillEffect)

 public:
  static void describe(engine::ClassBuilder<SkillAttractMonster>& b);
  float resetTime = 1;
  std::vector<engine::Handle<Actor>> m_actors;
  void play() override;
  void resetMonsterStatus();
  void onDestroy() override;

 private:
  bool released_ = false;
};

class SkillEffectAttract : public engine::Component {
  ENGINE_CLASS(SkillEffectAttract, engine::Component)

 public:
  static void describe(engine::ClassBuilder<SkillEffectAttract>& b);
  std::vector<engine::Handle<Actor>> m_actors;
  float resetTime = 1;
  std::string attractNumFormula;
  int32_t skillId = 4011;
  float _rate = 1;
  float m_curTime = 0;
  float m_interTime = 0;
  void start() override;
  void update() override;
  void resetMonsterStatus();
  void onDestroy() override;

 private:
  void gather();
  bool running_ = false;
};

class SkillEffectFireWall : public engine::Component {
  ENGINE_CLASS(SkillEffectFireWall, engine::Component)

 public:
  static void describe(engine::ClassBuilder<SkillEffectFireWall>& b);
  std::string damage_formula;
  bool bPlayer = false;
  bool bStartDamage = false;
  float curTime = 0;
  float interval = 0.2f;
  float duration = 2;
  engine::Handle<Actor> atk;
  ActorCamp eActorCamp = ActorCamp::Camp_A;
  int32_t skillId = 0;
  void start() override;
  void initAttr(Actor* atkActor, int32_t skillId1, bool player);
  void update() override;
  void destroy();

 private:
  void burn();
};

class SkillSMEffect : public engine::Component {
  ENGINE_CLASS(SkillSMEffect, engine::Component)

 public:
  static void describe(engine::ClassBuilder<SkillSMEffect>& b);
  engine::Handle<Actor> m_atk;
  engine::Handle<Actor> m_def;
  float speed = 10;
  float speed2 = 0.01f;
  bool bBack = false;
  bool bPlay = false;
  int32_t skillLv = 1;
  std::string damage_formula;
  void play();
  void update() override;

 private:
  void restoreMana(Actor& atk);
};

}  // namespace tessar
