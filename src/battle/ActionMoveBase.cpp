/*
 * Walks an actor along a planned path, one step per call of steer. CalculateVelocity picks the
 * waypoint and the speed and leaves the wanted heading in m_targetDirection, so it has to run
 * before RotateTowards. canMove compares the pose steer saved with the present one, which makes it
 * a verdict on the previous step. startSearch asks for the path itself, and the answer comes back
 * through OnPathComplete.
 */
#include "src/battle/ActionMoveBase.h"

#include <algorithm>
#include <cmath>

#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/nav/PathRequester.h"
#include "src/battle/Actor.h"
#include "src/battle/LevelBattle.h"

namespace tessar {

using engine::Vec3;

float ActionMoveBase::XZSqrMagnitude(const Vec3& a, const Vec3& b) {
  float dx = a.x - b.x, dz = a.z - b.z;
  return dx * dx + dz * dz;
}

Vec3 ActionMoveBase::CalculateVelocity(const Vec3& p, Path* path) {
  if (!path || path->empty()) return Vec3(0);
  // A segment needs two ends, so the actor's position becomes the start.
  if (path->size() == 1) path->insert(path->begin(), p);
  const int n = int(path->size());
  if (m_currentWayPoint >= n) m_currentWayPoint = n - 1;
  // With the index held in 1 to n - 1, both ends of the current segment exist.
  if (m_currentWayPoint < 1) m_currentWayPoint = 1;
  // Points within reach are passed in one step; the last one never is.
  while (m_currentWayPoint < n - 1 &&
         XZSqrMagnitude(p, (*path)[size_t(m_currentWayPoint)]) < m_pickNextWaypointDist * m_pickNextWaypointDist) {
    m_lastFoundWaypointPosition = p;
    m_lastFoundWaypointTime = engine::Time::time();
    ++m_currentWayPoint;
  }
  Vec3 aim = CalculateTargetPoint(p, (*path)[size_t(m_currentWayPoint - 1)], (*path)[size_t(m_currentWayPoint)]);
  Vec3 dir = aim - p;
  dir.y = 0;
  float aimDist = glm::length(dir);
  float slow = std::clamp(aimDist / m_slowdownDistance, 0.f, 1.f);
  m_targetDirection = dir;
  if (aimDist <= 0.1f && m_currentWayPoint == n - 1) {
    m_IsTargetReached = true;
    return Vec3(0);
  }
  Actor* a = m_masterActor.get();
  Vec3 f = a ? a->sceneObject()->forward() : Vec3(0, 0, 1);
  // Facing away gives a negative dot product; m_minMoveScale then keeps a small forward speed
  // while the actor turns.
  float scale = speed * std::max(glm::dot(engine::safeNormalize(dir), f), m_minMoveScale) * slow;
  float dt = engine::Time::deltaTime();
  // Caps the step at half the way to the aim: 0.3 away with dt 0.02 allows 7.5, a move of 0.15
  // before steer multiplies by the "speed" attribute.
  if (dt > 0) scale = std::clamp(scale, 0.f, aimDist / (2 * dt));
  return f * scale;
}

// Projects p on the segment, then aims further along by what m_forwardLook has left after the
// sideways distance. With m_forwardLook 1, a segment 4 long and p 1 along and 0.25 aside, t is
// 0.25 and look 0.75, so the aim lies 1.75 along.
Vec3 ActionMoveBase::CalculateTargetPoint(Vec3 p, Vec3 a, Vec3 b) const {
  a.y = p.y;
  b.y = p.y;
  // Equal ends have length 0, which the divisions below cannot take.
  if (a == b) return a;
  Vec3 seg = b - a;
  float len = glm::length(seg);
  float t = std::clamp(glm::dot(p - a, seg) / (len * len), 0.f, 1.f);
  float d = glm::length(a + seg * t - p);
  float look = std::clamp(m_forwardLook - d, 0.f, m_forwardLook);
  float aimT = std::clamp(t + look / len, 0.f, 1.f);
  return a + seg * aimT;
}

void ActionMoveBase::RotateTowards(const Vec3& dir) {
  Actor* a = m_masterActor.get();
  if (!a || glm::length(dir) < 0.001f) return;
  engine::SceneObject* obj = a->sceneObject();
  LevelBattle* lb = LevelBattle::getInstance();
  float rate = lb ? lb->ACTOR_ROTATE_SPEED : 5.f;
  float k = std::min(1.f, rate * engine::Time::deltaTime());
  engine::Quat r = glm::slerp(obj->rotation(), engine::lookRotation(dir), k);
  obj->setRotation(engine::angleAxis(engine::quatToEuler(r).y, Vec3(0, 1, 0)));
}

bool ActionMoveBase::canMove() {
  Actor* a = m_masterActor.get();
  if (!a) return false;
  if (m_prePos == Vec3(0)) return true;
  engine::SceneObject* obj = a->sceneObject();
  if (glm::length(obj->position() - m_prePos) > 0.001f) return true;
  // Signed on purpose: a turn in the positive sense counts as standing still.
  if (engine::quatToEuler(m_preRotation).y - engine::quatToEuler(obj->rotation()).y < 1) return false;
  // An actor more than 0.2 above the ground height still counts as moving.
  return !(obj->position().y > m_GroudHeight + 0.2f);
}

void ActionMoveBase::steer(Path* path) {
  Actor* a = m_masterActor.get();
  if (!a) return;
  engine::SceneObject* obj = a->sceneObject();
  m_prePos = obj->position();
  Vec3 vel = CalculateVelocity(obj->position(), path);
  m_preRotation = obj->rotation();
  RotateTowards(m_targetDirection);
  Move(vel * engine::Time::deltaTime() * a->getAttrValue("speed"), true, obj, this);
}

bool ActionMoveBase::startSearch(const Vec3& end) {
  Actor* a = m_masterActor.get();
  if (!a) return false;
  engine::SceneObject* obj = a->sceneObject();
  engine::PathRequester* seeker = m_seekerPath.get();
  if (!seeker) {
    seeker = obj->getOrAddComponent<engine::PathRequester>();
    m_seekerPath = seeker;
  }
  // The callback holds only a handle, so a pending search does not keep a replaced state alive.
  engine::Handle<ActionMoveBase> self(this);
  engine::NavPathPtr started = seeker->startPath(obj->position(), end, [self](const engine::NavPathPtr& result) {
    engine::Strong<ActionMoveBase> s = engine::lock(self);
    if (!s) return;
    Actor* owner = s->m_masterActor.get();
    if (!owner || owner->m_curAction.get() != s.get()) return;
    s->OnPathComplete(result);
  });
  return started != nullptr;
}

std::optional<ActionMoveBase::Path> ActionMoveBase::pointsOf(const engine::NavPathPtr& result) {
  if (!result || result->error) return std::nullopt;
  return std::move(result->vectorPath);
}

}  // namespace tessar
