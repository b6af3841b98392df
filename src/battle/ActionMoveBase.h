#pragma once
// The base of the states that walk an actor over the ground on their own (Move, Pursuit, Attack):
// steering along a planned path, the ground probe, the progress check, the steering step and the
// path search whose answer reaches the state only while it is still the actor's current one.
#include <optional>
#include <vector>

#include "engine/nav/NavPath.h"
#include "src/battle/ActionBase.h"

namespace engine {
class PathRequester;
}

namespace tessar {

class ActionMoveBase : public ActionBase {
  ENGINE_CLASS(ActionMoveBase, ActionBase)

 public:
  using ActionBase::ActionBase;
  using Path = std::vector<engine::Vec3>;

  float speed = 1;
  int32_t m_currentWayPoint = 1;
  float m_forwardLook = 1;
  float m_slowdownDistance = 0.01f;
  float m_minMoveScale = 0.05f;
  engine::Vec3 m_targetDirection{0};
  float m_pickNextWaypointDist = 0.16f;
  engine::Vec3 m_lastFoundWaypointPosition{0};
  float m_lastFoundWaypointTime = -9999;
  bool m_IsBeginSearch = false;
  bool m_IsTargetReached = false;
  bool m_IsCanSearchAgain = true;
  // The actor before its last steering step, for the progress check.
  engine::Vec3 m_prePos{0};
  engine::Quat m_preRotation{1, 0, 0, 0};
  engine::Handle<engine::PathRequester> m_seekerPath;

  void doUpdate(float) override { CalcHeight(); }

  // Ground under the actor (a ray from 20 above, 30 long).
  void CalcHeight() { probeGround(20, 30); }
  // The steering velocity for this step; may put `p` in front of a one-point path.
  engine::Vec3 CalculateVelocity(const engine::Vec3& p, Path* path);
  engine::Vec3 CalculateTargetPoint(engine::Vec3 p, engine::Vec3 a, engine::Vec3 b) const;
  // Turns the actor a step towards the horizontal direction `dir` at the battle's turn rate.
  void RotateTowards(const engine::Vec3& dir);
  static float XZSqrMagnitude(const engine::Vec3& a, const engine::Vec3& b);

  // Whether the actor moved or turned since its last steering step (or may still climb down).
  bool canMove();
  // One step along `path`: remember the pose, steer, turn, and move by the actor's "speed".
  void steer(Path* path);

 protected:
  // Starts a search from the actor to `end`; its answer comes to OnPathComplete only while this
  // state is alive and current (a replaced state's answer is dropped). False when none started.
  bool startSearch(const engine::Vec3& end);
  virtual void OnPathComplete(const engine::NavPathPtr&) {}
  // The points of an answer, or none for a missing or failed one.
  static std::optional<Path> pointsOf(const engine::NavPathPtr& result);
};

}  // namespace tessar
