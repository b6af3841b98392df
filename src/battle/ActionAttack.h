#pragma once
// The attack state. A seam: only what the touch input reads and calls is declared here; the
// attack's own work (its skill, the facing, the re-aim) is completed by the states' owner.
#include "engine/core/Math.h"
#include "src/battle/ActionBase.h"

namespace tessar {

class ActionAttack : public ActionBase {
  ENGINE_CLASS(ActionAttack, ActionBase)

 public:
  using ActionBase::ActionBase;
  // The skill this attack plays (a seam for the pet AI; the states' owner sets it).
  int32_t m_skillId = 0;
  // Whether the attack plays the actor's normal skill.
  bool m_bNormalSkill = false;
  // Re-aims the attack at a point; the skill goes on.
  virtual void setDestination(const engine::Vec3& point) { m_destination = point; }
  engine::Vec3 m_destination{0};
};

}  // namespace tessar
