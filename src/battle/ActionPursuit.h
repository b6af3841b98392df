#pragma once
// Chasing a target along a planned path until it is in attack range, then attacking it with the
// actor's normal skill.
#include "src/battle/ActionMoveBase.h"

namespace tessar {

class ActionPursuit : public ActionMoveBase {
  ENGINE_CLASS(ActionPursuit, ActionMoveBase)

 public:
  using ActionMoveBase::ActionMoveBase;
  engine::Vec3 m_destination{0};
  std::optional<Path> m_path;
  bool m_finish = false;
  bool m_error = false;
  engine::Handle<engine::SceneObject> m_target;
  float resetDis = 1.5f;
  float resetTime = 0;

  void playAnim() override;
  void doStart(const engine::ValueArray& param) override;
  void doUpdate(float tk) override;

  bool inAttackRange();
  bool canAttack();
  void doAttack();
  void resetPath();

 protected:
  void OnPathComplete(const engine::NavPathPtr& result) override;
};

}  // namespace tessar
