#pragma once
// A trap: a monster-camp actor that does not move, fires one skill when its trigger holds, is worn
// down by a fixed number of hits whatever their damage, and reports its end to Lua. Its numbers
// come from the Lua entity table; the sphere on its child "trapDetect" is its trigger range.
#include "src/units/MonsterController.h"

namespace tessar {

class TrapController : public MonsterController {
  ENGINE_CLASS(TrapController, MonsterController)

 public:
  static void describe(engine::ClassBuilder<TrapController>& b);

  int32_t _beHitCount = 0;
  int32_t _maxBeHitCount = 0;
  int32_t _skillId = 0;
  int32_t _triggerType = 0;
  int32_t _deathType = 0;
  int32_t m_contextId = 0;
  int32_t m_deadAndAppear = 0;
  float _triggerRange = 0;
  bool _bUseSkilled = false;

  void Init() override;
  void InitAttr() override;
  void OnDeath() override;
  void DealDamage(Actor* atk, bool bMiss, bool bCrit, bool isBlock, float damage, int32_t damageType,
                  int32_t skillId) override;
  void onSkillEnd(int32_t skillId) override;

  void attack();
  void attack(Actor* actor);
  // The contacts of "trapDetect" (Lua names them onTriggerEnter, onTriggerStay, onTriggerExit); the
  // trap's own body gets no trigger calls, so a contact is never taken twice.
  void triggerEnter(engine::Collider* c);
  void triggerStay(engine::Collider* c);
  void triggerExit(engine::Collider* c);

 private:
  // The actor of c when it is one the trap fights: another camp, not a pet.
  Actor* enemyOf(engine::Collider* c) const;
  void playClip(const char* name);
};

// The trigger sphere on a trap's child "trapDetect": hands its contacts to the trap.
class TrapDetectArea : public engine::Component {
  ENGINE_CLASS(TrapDetectArea, engine::Component)

 public:
  static void describe(engine::ClassBuilder<TrapDetectArea>& b) { b.hiddenFromLua(); }
  engine::Handle<TrapController> m_controller;

  void awake() override;
  void onTriggerEnter(engine::Collider* c) override;
  void onTriggerStay(engine::Collider* c) override;
  void onTriggerExit(engine::Collider* c) override;
};

}  // namespace tessar
