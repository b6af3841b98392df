/*
 * Moves an actor in two ways. ActionMove requests a path, waits for OnPathComplete and then steers
 * along the points from doUpdate, going idle on arrival, a failed search or a blocked step.
 * ActionMoveJoy searches no path: doStart tries to find a walkable point near the asked one and
 * fixes a direction, which doUpdate follows until another state takes over. In ActionMove,
 * m_IsCanSearchAgain stays false while a search is pending, so a restart does not begin a second
 * one.
 */
#include "src/battle/ActionMove.h"

#include <cmath>

#include "engine/core/SceneObject.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "src/battle/Actor.h"
#include "src/battle/BattleUtil.h"
#include "src/battle/EntityController.h"
#include "src/battle/LevelBattle.h"
#include "src/battle/PlayerController.h"
#include "src/core/Util.h"
#include "src/units/AnimatorBehaviour.h"

namespace tessar {

using engine::SceneObject;
using engine::Vec3;

namespace {
void playRun(Actor* a) {
  if (a && a->m_animator) a->m_animator->Play("run", -1, 0);
}
}  // namespace

// ---- Move ----

void ActionMove::playAnim() {
  // A start that failed before this state became current is ended here, before the run animation
  // begins.
  if (idleOnStart()) return;
  playRun(m_masterActor.get());
}

void ActionMove::doStart(const engine::ValueArray& param) {
  m_IsBeginSearch = false;
  m_IsTargetReached = false;
  Actor* a = m_masterActor.get();
  if (!a) return;
  if (a->m_actorType == ActorType::Player) a->m_BeAtks.clear();
  if (!readPoint(param, m_destination, "ActionMove")) {
    leaveForIdle();
    return;
  }
  resetPath();
  CalcHeight();
  SetOnGround(a->sceneObject(), this);
}

void ActionMove::resetPath() {
  // A restart while a search is pending keeps the new destination; the answer re-plans to it.
  if (!m_IsCanSearchAgain) return;
  Actor* a = m_masterActor.get();
  if (!a) return;
  m_currentWayPoint = 1;
  m_finish = false;
  m_error = false;
  m_path.reset();
  a->sceneObject()->sendMessage("ResetAllSphere");
  m_IsBeginSearch = true;
  m_IsCanSearchAgain = false;
  // Stored before the search starts, so that the answer can be compared with the destination it
  // was meant for.
  searchedFor_ = m_destination;
  if (!startSearch(m_destination)) {
    // No search will answer: the same as a failed one.
    m_IsCanSearchAgain = true;
    leaveForIdle();
    Util::CallMethod("GuideManager", "PauseDrawRoad", {3.0f});
  }
}

void ActionMove::OnPathComplete(const engine::NavPathPtr& result) {
  // Has to come first: resetPath returns early while this is false, and the re-plan below would be
  // lost.
  m_IsCanSearchAgain = true;
  if (m_destination != searchedFor_) {
    resetPath();  // restarted towards another point while this search ran
    return;
  }
  // doStart clears this flag and resetPath does not set it again while a search is pending, so
  // without this line doUpdate would never follow the new path.
  m_IsBeginSearch = true;  // also after a restart to the same point while it ran
  m_IsTargetReached = false;
  Actor* a = m_masterActor.get();
  std::optional<Path> points = pointsOf(result);
  if (!points) {
    if (a) a->transSelfAction(ActionType::Idle);
    Util::CallMethod("GuideManager", "PauseDrawRoad", {3.0f});
    return;
  }
  m_path = std::move(points);
  if (!a) return;
  engine::ValueArray shown(m_path->begin(), m_path->end());
  a->sceneObject()->sendMessage("PrintPath", engine::Value(std::move(shown)));
  if (a->m_bOpenMinimap && a->m_actorType == ActorType::Player)
    if (SceneObject* map = SceneObject::find("map1")) {
      std::vector<Vec3> dots = minimapDots(*m_path, map);
      Util::CallMethod("Battle", "setMinimapDot", {engine::Value(engine::ValueArray(dots.begin(), dots.end()))});
    }
}

// Places dots about 16 map units apart along the path. A segment of length 40 gets dots at 16 and
// 32, and its end is skipped because it lies only 8 from the last one; a segment of 30 gets one at
// 16 and its end, 14 further on.
std::vector<Vec3> ActionMove::minimapDots(const Path& path, SceneObject* map) {
  std::vector<Vec3> dots;
  if (path.empty() || !map) return dots;
  auto onMap = [map](const Vec3& p) {
    Vec3 l = map->inverseTransformPoint(p);
    // The map lies in its local x and z plane, so z becomes the vertical coordinate of the dot.
    return Vec3(l.x * 8, l.z * 8, 0);
  };
  Vec3 prev = onMap(path[0]);
  dots.push_back(prev);
  Vec3 remembered(1, 1, 1);
  for (size_t i = 1; i < path.size(); ++i) {
    Vec3 cur = onMap(path[i]);
    float len = glm::length(cur - prev);
    // A segment shorter than 16, even one of zero length, gives n = 0, so the division by len
    // below is not reached.
    int n = int(len / 16);
    for (int k = 1; k <= n; ++k) {
      remembered = prev + (cur - prev) * (16.f * float(k) / len);
      dots.push_back(remembered);
    }
    if (glm::length(cur - remembered) > 12) dots.push_back(cur);
    prev = cur;
  }
  return dots;
}

void ActionMove::doUpdate(float) {
  Actor* a = m_masterActor.get();
  if (!a) return;
  if (a->m_actorType == ActorType::Player)
    if (auto* hero = dynamic_cast<PlayerController*>(a)) hero->useNormalSkill();
  // Stays false after a start whose point could not be read, so no movement happens before the
  // state is left.
  if (!m_IsBeginSearch) return;
  CalcHeight();
  // The search has not answered yet.
  if (!m_path) return;
  if (m_currentWayPoint < int(m_path->size())) {
    // Arrival is measured to the destination itself, so the state can end before the last path
    // point is used up.
    bool away = glm::length(a->sceneObject()->position() - m_destination) >= 0.1f;
    if (canMove() && away && !m_IsTargetReached) steer(&*m_path);
    else a->transSelfAction(ActionType::Idle);
    return;
  }
  m_finish = true;
  a->transSelfAction(ActionType::Idle);
  if (auto* rb = a->getComponent<engine::Rigidbody>()) rb->velocity = Vec3(0);
}

// Undoes the player's route display however the state ends; other actors have none to hide.
void ActionMove::doEnd() {
  Actor* a = m_masterActor.get();
  if (!a || a->m_actorType != ActorType::Player) return;
  if (auto* hero = dynamic_cast<PlayerController*>(a)) hero->showXunLuEff(false);
  Util::CallMethod("UI.UIBattle", "ShowAutoDescribe1", {false});
}

// ---- MoveJoy ----

void ActionMoveJoy::playAnim() {
  if (idleOnStart()) return;
  playRun(m_masterActor.get());
}

void ActionMoveJoy::doStart(const engine::ValueArray& param) {
  Actor* a = m_masterActor.get();
  if (!a) return;
  a->m_BeAtks.clear();
  a->SetTarget(nullptr);
  if (!readPoint(param, m_destination, "ActionMoveJoy")) {
    leaveForIdle();
    return;
  }
  SceneObject* obj = a->sceneObject();
  CalcHeight();
  SetOnGround(obj, this);
  // Faces the point as asked, while m_Forward below aims at the adjusted one, so the two can
  // differ near an obstacle.
  CalcForward();
  m_destination = AjustTargetPoint(m_destination, obj->position());
  m_Forward = engine::safeNormalize(m_destination - obj->position());
}

void ActionMoveJoy::doUpdate(float tk) {
  Actor* a = m_masterActor.get();
  if (!a) return;
  SceneObject* obj = a->sceneObject();
  CalcHeight();
  SetOnGround(obj, this);
  // The direction stays as doStart set it, so the actor walks on past the destination if no new
  // request comes.
  Vec3 disp = m_Forward * tk * a->getAttrValue("speed");
  // No arrival test: the joystick asks again while held and for Idle when let go.
  if (IsCanWalk(m_destination)) Move(disp, true, obj, this);
}

void ActionMoveJoy::CalcForward() {
  if (Actor* a = m_masterActor.get()) battle::faceByYaw(a->sceneObject(), m_destination);
}

// Looks at whatever the ray hits first from 10 above the point. No hit means not walkable, and a
// hit without an EntityController means walkable. An entity passes only with m_IsDisableWalk set
// and a trigger collider.
bool ActionMoveJoy::IsCanWalk(const Vec3& target) {
  resolveLayerMasks();
  engine::RaycastHit hit;
  if (!battle::probeDown(target, 10, 20, m_WalkLayer | m_EntityLayer, hit)) return false;
  auto* entity = hit.object ? hit.object->getComponent<EntityController>() : nullptr;
  if (!entity) return true;
  return entity->m_IsDisableWalk && hit.collider && hit.collider->isTrigger();
}

// Samples the line every 0.4 and returns the last walkable sample. For a distance of 1.0 it tests
// 0.4, 0.8 and then the target; blocked at 0.8, it sets iStep to 2 and returns the point at 0.4.
// iStep is written only when a sample is blocked, so the caller must initialise it.
Vec3 ActionMoveJoy::IsCanStraight(bool& isCan, int32_t& iStep, const Vec3& target, const Vec3& curPos) {
  isCan = false;
  Vec3 dir = engine::safeNormalize(target - curPos);
  int n = int(glm::length(target - curPos) / 0.4f);
  Vec3 last = curPos;
  for (int i = 1; i <= n; ++i) {
    Vec3 probe = curPos + dir * (0.4f * float(i));
    if (!IsCanWalk(probe)) {
      iStep = i;
      return last;
    }
    last = probe;
  }
  if (IsCanWalk(target)) {
    isCan = true;
    return target;
  }
  return last;
}

Vec3 ActionMoveJoy::AjustTargetPoint(const Vec3& target, const Vec3& curPos) {
  bool isCan = false;
  int32_t iStep = 0;
  Vec3 straight = IsCanStraight(isCan, iStep, target, curPos);
  // iStep of 2 or more means at least one sample was free, so walking up to the obstacle is
  // worthwhile.
  if (isCan || iStep >= 2) return straight;
  Actor* a = m_masterActor.get();
  if (!a) return target;
  // Blocked at once (or only the target itself is not walkable): a fan of half-way points.
  for (int k = 0; k < 14; ++k)
    for (float angle : {5.f * float(k), -5.f * float(k)}) {
      // Small turns are tried first, alternating sides, up to 65 either way, so the chosen detour
      // strays least from the asked direction.
      bool ok = false;
      Vec3 c = FindTarget(ok, a->sceneObject(), angle, target, curPos);
      if (ok) return c;
    }
  // Nothing was found, but doUpdate tests the destination each frame and does not move while it is
  // not walkable.
  return target;
}

Vec3 ActionMoveJoy::FindTarget(bool& isSuccess, SceneObject* playerTrans, float angle, const Vec3& target,
                               const Vec3& curPos) {
  isSuccess = false;
  if (!playerTrans) return Vec3(0);
  Vec3 d = target - curPos;
  // Facing along d, then turned by `angle` about its own vertical axis; the transform is untouched.
  engine::Quat facing = engine::lookRotation(d) * engine::angleAxis(angle, Vec3(0, 1, 0));
  // Half the distance to the target, measured from the actor: a target 4 away gives a candidate 2
  // away in the turned direction.
  Vec3 candidate = playerTrans->position() + (facing * Vec3(0, 0, 1)) * (glm::length(d) * 0.5f);
  isSuccess = IsCanWalk(candidate);
  return isSuccess ? candidate : Vec3(0);
}

bool ActionMoveJoy::canMove(const Vec3& targetPos) { return LevelBattle::canMove(targetPos); }

}  // namespace tessar
