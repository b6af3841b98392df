/*
 * Gives the action states their shared movement and their way back to Idle. Move lets the
 * character controller do the step, then keeps the new position, restores the old one or tries a
 * short push forward, depending on the collision flags and on the ground height stored by
 * probeGround. The layer masks are static, shared by all states and looked up on first use.
 */
#include "src/battle/ActionBase.h"

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/data/Layers.h"
#include "engine/physics/CharacterController.h"
#include "src/battle/Actor.h"
#include "src/battle/BattleUtil.h"
#include "src/core/Util.h"

namespace tessar {

using engine::SceneObject;
using engine::Vec3;

// All bits set means not resolved yet; resetStatics restores this so that the next use looks the
// layers up again.
uint32_t ActionBase::m_WalkLayer = 0xffffffffu;
uint32_t ActionBase::m_EntityLayer = 0xffffffffu;

ActionBase::ActionBase(Actor* actor, ActionType type) : m_masterActor(actor), m_actionType(type) {}

void ActionBase::resolveLayerMasks() {
  if (m_WalkLayer == 0xffffffffu) m_WalkLayer = engine::Layers::mask({"walkable"});
  if (m_EntityLayer == 0xffffffffu) m_EntityLayer = engine::Layers::mask({"Entity"});
}

void ActionBase::resetStatics() {
  m_WalkLayer = 0xffffffffu;
  m_EntityLayer = 0xffffffffu;
}

void ActionBase::probeGround(float above, float length) {
  resolveLayerMasks();
  Actor* a = m_masterActor.get();
  engine::RaycastHit hit;
  // -10000 stands for unknown ground. MoveSuccessCheck and SetOnGround treat any height under -100
  // that way and skip their height rules.
  if (a && battle::probeDown(a->sceneObject()->position(), above, length, m_WalkLayer, hit)) m_GroudHeight = hit.point.y;
  else m_GroudHeight = -10000;
}

void ActionBase::leaveForIdle() {
  Actor* a = m_masterActor.get();
  if (!a) return;
  // Only the current state can be switched away from directly; otherwise the request waits in
  // m_leaveAsked until idleOnStart picks it up.
  if (a->m_curAction.get() == this) a->transSelfAction(ActionType::Idle);
  else m_leaveAsked = true;
}

// The flag is cleared before the switch, so one request is honoured once. After true, the caller
// should return without playing its own animation.
bool ActionBase::idleOnStart() {
  if (!m_leaveAsked) return false;
  m_leaveAsked = false;
  if (Actor* a = m_masterActor.get()) a->transSelfAction(ActionType::Idle);
  return true;
}

// Coordinates are written as they are parsed, so after a false return out may already hold the
// first one or two new values.
bool ActionBase::readPoint(const engine::ValueArray& param, Vec3& out, const char* who) {
  for (int i = 0; i < 3; ++i) {
    std::optional<float> f;
    if (size_t(i) < param.size() && !param[size_t(i)].isNull()) f = Util::ParseFloat(param[size_t(i)].toText());
    if (!f || !std::isfinite(*f)) {
      engine::logWarning(std::string("[") + who + "] coordinate " + std::to_string(i) + " is " +
                         (size_t(i) < param.size() ? "not a number: '" + param[size_t(i)].toText() + "'" : "missing") +
                         "; the actor goes idle");
      return false;
    }
    out[i] = *f;
  }
  return true;
}

namespace {
// Steps 1 to 5 shared by both routines: lift, gravity, the controller's move. False (and nothing
// moved) without a controller.
bool controllerMove(Vec3 vel, SceneObject* obj, Vec3& old, unsigned& flags) {
  auto* cc = obj ? obj->getComponent<engine::CharacterController>() : nullptr;
  if (!cc) return false;
  old = obj->position();
  float dt = engine::Time::deltaTime();
  // The small lift comes before the controller's move. At dt 0.02 it is 0.002 units, against a
  // downward pull of 0.18 added to vel.y.
  obj->setPosition(old + Vec3(0, 1, 0) * dt * 0.1f);
  // vel is a displacement for this frame, and the pull does not build up from one frame to the
  // next. vel is a copy, so the caller's vector stays unchanged.
  vel.y += dt * -9.f;
  flags = cc->move(vel);
  return true;
}
}  // namespace

bool ActionBase::Move(Vec3 vel, bool slide, SceneObject* obj, ActionBase* ab) {
  Vec3 old;
  unsigned flags = 0;
  if (!controllerMove(vel, obj, old, flags)) return false;
  // Without slide, touching a wall cancels the whole step, including the lift.
  if ((flags & engine::kCollidedSides) && !slide) {
    obj->setPosition(old);
    return false;
  }
  if (flags & engine::kCollidedBelow) {
    if (MoveSuccessCheck(obj, old, ab, flags)) return true;
    obj->setPosition(old);
    return false;
  }
  // Nothing was touched below, so the step is undone and ground is searched for a little ahead of
  // the old position.
  obj->setPosition(old);
  return PushForward(old, obj, vel);
}

bool ActionBase::Move(Vec3 vel, bool slide, SceneObject* obj, Actor*) {
  Vec3 old;
  unsigned flags = 0;
  if (!controllerMove(vel, obj, old, flags)) return false;
  if ((flags & engine::kCollidedBelow) && (!(flags & engine::kCollidedSides) || slide)) return true;
  obj->setPosition(old);
  return false;
}

bool ActionBase::MoveSuccessCheck(SceneObject* trans, const Vec3& old, ActionBase* ab, unsigned flags) {
  if (!ab || ab->m_GroudHeight < -100) return (flags & engine::kCollidedBelow) != 0;
  float y = trans->position().y;
  // Rejects a climb of more than 0.4 in one step, then a position more than 0.4 above the probed
  // ground. With old height and ground both at 1.0, ending at 1.3 passes and 1.5 fails.
  if (y - old.y > 0.4f) return false;
  return y - ab->m_GroudHeight <= 0.4f;
}

bool ActionBase::PushForward(const Vec3& old, SceneObject* obj, const Vec3& forward) {
  // Only the horizontal direction counts, so a purely vertical move has nowhere to be pushed and
  // fails.
  Vec3 dir = engine::safeNormalize(Vec3(forward.x, 0, forward.z));
  if (dir == Vec3(0)) return false;
  // Tries the shortest distance first and stops at the first one with walkable ground.
  for (float d : {0.2f, 0.3f, 0.4f, 0.5f})
    if (_RealPushForward(old, obj, d, dir)) return true;
  return false;
}

bool ActionBase::_RealPushForward(const Vec3& old, SceneObject* obj, float dis, const Vec3& forward) {
  resolveLayerMasks();
  engine::RaycastHit hit;
  // The ray starts 5 above the point and is 10 long, so it finds ground up to 5 below.
  if (!battle::probeDown(old + forward * dis, 5, 10, m_WalkLayer, hit)) return false;
  obj->setPosition(hit.point);
  return true;
}

void ActionBase::SetOnGround(SceneObject* obj, ActionBase* ab) {
  if (!obj || !ab || ab->m_GroudHeight < -100) return;
  Vec3 p = obj->position();
  // Only the height changes, and 0.05 above the ground stays well inside the 0.4 that
  // MoveSuccessCheck allows.
  obj->setPosition(Vec3(p.x, ab->m_GroudHeight + 0.05f, p.z));
}

bool ActionBase::SimpleMove(const Vec3& vel, bool, SceneObject* obj) {
  auto* cc = obj ? obj->getComponent<engine::CharacterController>() : nullptr;
  if (!cc) return false;
  cc->move(vel);
  return true;
}

bool ActionBase::PlayerMove(const Vec3& vel, bool slide, SceneObject* obj) { return SimpleMove(vel, slide, obj); }

bool ActionBase::RealMove2(const Vec3& vel, bool, SceneObject* obj, Actor*) {
  if (!obj) return false;
  resolveLayerMasks();
  Vec3 p = obj->position() + vel;
  engine::RaycastHit hit;
  if (battle::probeDown(p, 5, 10, m_WalkLayer, hit)) p = hit.point;
  obj->setPosition(p);
  return true;
}

}  // namespace tessar
