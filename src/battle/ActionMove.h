#pragma once
// Moving to a point: Move plans a path and steers along it (for the hero it also draws the route
// on the minimap through Lua); MoveJoy walks straight towards the joystick's point after fitting it
// to the walkable ground and the blocking entities.
#include "src/battle/ActionMoveBase.h"

namespace tessar {

class ActionMove : public ActionMoveBase {
  ENGINE_CLASS(ActionMove, ActionMoveBase)

 public:
  using ActionMoveBase::ActionMoveBase;
  engine::Vec3 m_destination{0};
  std::optional<Path> m_path;
  bool m_finish = false;
  bool m_error = false;

  void playAnim() override;
  void doStart(const engine::ValueArray& param) override;
  void doUpdate(float tk) override;
  void doEnd() override;
  void resetPath();
  // A copy of the planned path; none while there is none.
  std::optional<Path> getPath() const { return m_path; }

  // The minimap dots of a path, in the plane of `map` (8 minimap units per map unit, z 0).
  static std::vector<engine::Vec3> minimapDots(const Path& path, engine::SceneObject* map);

 protected:
  void OnPathComplete(const engine::NavPathPtr& result) override;

 private:
  // The destination the pending or last search was started for.
  engine::Vec3 searchedFor_{0};
};

class ActionMoveJoy : public ActionBase {
  ENGINE_CLASS(ActionMoveJoy, ActionBase)

 public:
  using ActionBase::ActionBase;
  engine::Vec3 m_destination{0};
  engine::Vec3 m_Forward{0};

  void playAnim() override;
  void doStart(const engine::ValueArray& param) override;
  void doUpdate(float tk) override;

  // Ground under the actor (a ray from 10 above, 20 long).
  void CalcHeight() { probeGround(10, 20); }
  void CalcForward();
  engine::Vec3 AjustTargetPoint(const engine::Vec3& target, const engine::Vec3& curPos);
  engine::Vec3 IsCanStraight(bool& isCan, int32_t& iStep, const engine::Vec3& target, const engine::Vec3& curPos);
  engine::Vec3 FindTarget(bool& isSuccess, engine::SceneObject* playerTrans, float angle, const engine::Vec3& target,
                          const engine::Vec3& curPos);
  // Walkable ground at `target`, or a trigger of an entity that lets units walk over it.
  bool IsCanWalk(const engine::Vec3& target);
  static bool canMove(const engine::Vec3& targetPos);
};

}  // namespace tessar
