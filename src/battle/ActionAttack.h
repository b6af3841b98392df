#pragma once
// Playing one skill of the actor: the skill made by Lua when missing, started, and left for Idle
// once its action duration has passed; during the skill's move window the actor walks towards a
// point set from outside.
#include "src/battle/ActionMoveBase.h"

namespace tessar {

class ActionAttack : public ActionMoveBase {
  ENGINE_CLASS(ActionAttack, ActionMoveBase)

 public:
  using ActionMoveBase::ActionMoveBase;
  int32_t m_skillId = 0;
  float m_actionDur = 0;
  float m_curTime = 0;
  bool m_bCanMove = false;
  float m_moveStartTime = 0;
  float m_moveEndTime = 0;
  bool m_bNormalSkill = false;
  // Where the move window carries the actor; zero for nowhere. Kept across restarts.
  engine::Vec3 m_destination{0};

  void playAnim() override { idleOnStart(); }
  void doStart(const engine::ValueArray& param) override;
  void doUpdate(float tk) override;

  // Re-aims the move window at a point (touch input, pet AIs); the skill goes on.
  virtual void setDestination(const engine::Vec3& point) { m_destination = point; }
  static bool canMove(const engine::Vec3& targetPos);
};

}  // namespace tessar
