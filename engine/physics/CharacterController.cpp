#include "engine/physics/CharacterController.h"

#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <cmath>

#include "engine/physics/PhysicsWorld.h"

namespace engine {
namespace {
btVector3 bt(const Vec3& v) { return btVector3(v.x, v.y, v.z); }
Vec3 vec(const btVector3& v) { return Vec3(v.x(), v.y(), v.z()); }
constexpr int kSlideIterations = 4;

// The closest surface that opposes the motion; surfaces the capsule only grazes or leaves are skipped
// so that a capsule resting on the floor can walk along it.
struct OpposingHit : btCollisionWorld::ClosestConvexResultCallback {
  const Collider* self;
  uint32_t mask;
  btVector3 motion;
  OpposingHit(const btVector3& from, const btVector3& to, const Collider* s, uint32_t m)
      : btCollisionWorld::ClosestConvexResultCallback(from, to), self(s), mask(m), motion((to - from).normalized()) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    const Collider* c = PhysicsWorld::colliderOf(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    return c != self && PhysicsWorld::accepts(c, mask, false);
  }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
    btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                     : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    if (n.dot(motion) > btScalar(-1e-3)) return m_closestHitFraction;
    return ClosestConvexResultCallback::addSingleResult(r, normalInWorldSpace);
  }
};
}  // namespace

struct CharacterController::Sweep {
  bool hit = false;
  float distance = 0;  // travelled before the contact
  Vec3 normal{0};
  Vec3 point{0};
};

void CharacterController::describe(ClassBuilder<CharacterController>& b) {
  b.property(
      "radius", FieldKind::Float, [](CharacterController* c) { return c->radius(); },
      [](CharacterController* c, const Value& v) { c->setRadius(static_cast<float>(v.asNumber())); }, kDefault);
  b.property(
      "height", FieldKind::Float, [](CharacterController* c) { return c->height(); },
      [](CharacterController* c, const Value& v) { c->setHeight(static_cast<float>(v.asNumber())); }, kDefault);
  b.field("stepOffset", &CharacterController::stepOffset);
  b.field("slopeLimit", &CharacterController::slopeLimit);
  b.field("skinWidth", &CharacterController::skinWidth);
  b.field("enableOverlapRecovery", &CharacterController::enableOverlapRecovery);
}

void CharacterController::setRadius(float r) {
  if (refuseNonFinite("setRadius", isFinite(r))) return;
  radius_ = std::max(0.01f, r);
  markShapeDirty();
}
void CharacterController::setHeight(float h) {
  if (refuseNonFinite("setHeight", isFinite(h))) return;
  height_ = std::max(0.f, h);
  markShapeDirty();
}

// The controller stays upright and unscaled whatever its object's transform says.
std::unique_ptr<btCollisionShape> CharacterController::buildShape(const Vec3&) const {
  return std::make_unique<btCapsuleShape>(radius_, std::max(0.f, height_ - 2 * radius_));
}

CharacterController::Sweep CharacterController::sweep(const Vec3& from, const Vec3& to) const {
  Sweep s;
  float length = glm::length(to - from);
  if (!(length > 1e-6f)) return s;
  btCapsuleShape shape(radius_, std::max(0.f, height_ - 2 * radius_));
  btTransform a(btQuaternion::getIdentity(), bt(from)), b(btQuaternion::getIdentity(), bt(to));
  OpposingHit cb(bt(from), bt(to), this, collisionMask);
  PhysicsWorld::get().world()->convexSweepTest(&shape, a, b, cb, 0.f);
  if (!cb.hasHit()) {
    s.distance = length;
    return s;
  }
  s.hit = true;
  s.distance = std::max(0.f, cb.m_closestHitFraction * length - skinWidth);
  btVector3 n = cb.m_hitNormalWorld;
  if (n.length2() > 0) n.normalize();
  s.normal = vec(n);
  s.point = vec(cb.m_hitPointWorld);
  return s;
}

unsigned CharacterController::attempt(Vec3& pos, const Vec3& d, float lift, bool& steepLanding) const {
  unsigned flags = kCollidedNone;
  const float half = std::max(0.f, height_ * 0.5f - radius_);  // centre to each cap's sphere centre
  const float cosLimit = std::cos(glm::radians(std::clamp(slopeLimit, 0.f, 90.f)));
  const Vec3 up(0, 1, 0);
  steepLanding = false;
  const float startY = pos.y;

  // Up: the rise asked for plus the lift that clears steps.
  float rise = lift + std::max(0.f, d.y);
  float liftDone = 0;
  if (rise > 0) {
    Sweep s = sweep(pos, pos + up * rise);
    pos.y += std::min(s.distance, rise);
    if (s.hit) flags |= kCollidedAbove;
    liftDone = std::min(lift, std::min(s.distance, rise));
  }

  // Sideways, sliding along what is met.
  Vec3 wish(d.x, 0, d.z);
  Vec3 remaining = wish;
  for (int i = 0; i < kSlideIterations && glm::length(remaining) > 1e-6f; ++i) {
    float len = glm::length(remaining);
    Sweep s = sweep(pos, pos + remaining);
    Vec3 dir = remaining / len;
    float go = std::min(s.distance, len);
    pos += dir * go;
    if (!s.hit) break;
    Vec3 left = dir * (len - go);
    Vec3 n = s.normal;
    // Ground it may walk on counts as below, so a ramp is not a wall; the rest is side or above.
    if (s.point.y > pos.y + half + 1e-3f) flags |= kCollidedAbove;
    else flags |= n.y >= cosLimit ? kCollidedBelow : kCollidedSides;
    if (n.y < cosLimit) {
      // A wall or a slope too steep to climb: slide only horizontally along it.
      n.y = 0;
      float nl = glm::length(n);
      if (nl < 1e-6f) break;
      n /= nl;
    }
    remaining = left - n * glm::dot(left, n);
    if (glm::dot(remaining, wish) <= 0) break;
  }

  // Down: undo the lift, add the fall asked for, and look a little further to find the ground.
  float fall = liftDone + std::max(0.f, -d.y);
  float probe = fall + 2 * skinWidth;
  Sweep s = sweep(pos, pos - up * probe);
  if (s.hit) {
    float go = std::min(s.distance, fall);
    if (s.distance <= fall + skinWidth) go = s.distance;
    pos.y -= go;
    if (s.point.y < pos.y - half + 1e-3f) {
      flags |= kCollidedBelow;
      if (s.normal.y < cosLimit && pos.y > startY + std::max(0.f, d.y) + 1e-3f) steepLanding = true;
    } else {
      flags |= kCollidedSides;
    }
  } else {
    pos.y -= fall;
  }
  return flags;
}

unsigned CharacterController::move(const Vec3& displacement) {
  SceneObject* o = sceneObject();
  if (!o || !isActiveAndEnabled()) return flags_ = kCollidedNone;
  if (!std::isfinite(displacement.x) || !std::isfinite(displacement.y) || !std::isfinite(displacement.z))
    return flags_ = kCollidedNone;
  PhysicsWorld::get().sync();
  const Vec3 start = o->position() + center();
  bool moving = displacement.x != 0 || displacement.z != 0;
  Vec3 pos = start;
  bool steep = false;
  unsigned flags = attempt(pos, displacement, moving ? std::max(0.f, stepOffset) : 0.f, steep);
  if (steep) {
    // The lift carried it onto a slope it may not climb; move again without stepping.
    pos = start;
    flags = attempt(pos, displacement, 0.f, steep);
  }
  flags_ = flags;
  if (pos != start) o->setPosition(o->position() + (pos - start));
  return flags_;
}

}  // namespace engine
