/*
 * Ties a collider to its scene object and to the shared PhysicsWorld. Enabling and disabling add
 * and remove it there, while the shape and centre setters store the value and report the change.
 * syncTransform carries such changes to the Bullet body: it rebuilds the shape if needed, then
 * places the body.
 */
#include "engine/physics/Collider.h"

#include <btBulletCollisionCommon.h>

#include "engine/core/Log.h"
#include "engine/physics/PhysicsWorld.h"

namespace engine {
namespace {
uint64_t g_nextSerial = 1;
}

Collider::Collider() : serial_(g_nextSerial++) {}

Collider::~Collider() {
  if (inWorld_) PhysicsWorld::get().remove(this, false);
}

void Collider::describe(ClassBuilder<Collider>& b) {
  b.property(
      "isTrigger", FieldKind::Bool, [](Collider* c) { return c->isTrigger(); },
      [](Collider* c, const Value& v) { c->setIsTrigger(v.asBool()); }, kDefault);
  b.property(
      "center", FieldKind::Vec3, [](Collider* c) { return c->center(); },
      [](Collider* c, const Value& v) { c->setCenter(v.asVec3()); }, kDefault);
}

void Collider::setIsTrigger(bool on) {
  if (on == isTrigger_) return;
  isTrigger_ = on;
  if (inWorld_) PhysicsWorld::get().refilter(this);
}

// True means the value was refused and the setter must return before storing it.
bool Collider::refuseNonFinite(const char* setter, bool finite) const {
  if (finite) return false;
  logError(classDesc()->name + "." + setter + ": the value is not finite; the old one stays");
  return true;
}

void Collider::setCenter(const Vec3& c) {
  if (refuseNonFinite("setCenter", isFinite(c))) return;
  center_ = c;
  // The shape stays valid, since the centre only enters the body's position in syncTransform.
  seenVersion_ = 0;
  PhysicsWorld::get().noteChanged(this);
}

void Collider::markShapeDirty() {
  shapeDirty_ = true;
  PhysicsWorld::get().noteChanged(this);
}

void Collider::worldBounds(Vec3& min, Vec3& max) const {
  if (!body_ || !shape_) {
    // Without a body or shape the box shrinks to a point.
    min = max = sceneObject() ? sceneObject()->position() : Vec3(0);
    return;
  }
  btVector3 lo, hi;
  shape_->getAabb(body_->getWorldTransform(), lo, hi);
  min = Vec3(lo.x(), lo.y(), lo.z());
  max = Vec3(hi.x(), hi.y(), hi.z());
}

void Collider::onEnable() { PhysicsWorld::get().add(this); }
void Collider::onDisable() {
  if (inWorld_) PhysicsWorld::get().remove(this, true);
}

void Collider::rebuildShape(const Vec3& scale) {
  shape_ = buildShape(scale);
  if (!shape_) shape_ = std::make_unique<btCompoundShape>();  // an empty shape touches nothing
  // The body only borrows the shape, so it must be given the new one whenever shape_ is replaced.
  body_->setCollisionShape(shape_.get());
  builtScale_ = scale;
  shapeDirty_ = false;
}

void Collider::syncTransform(bool force) {
  SceneObject* o = sceneObject();
  if (!o || !body_) return;
  Vec3 lossy = o->lossyScale();
  Vec3 scale = glm::abs(lossy);
  if (force || shapeDirty_ || scale != builtScale_) rebuildShape(scale);
  Quat r = upright() ? quatIdentity() : o->rotation();
  // The shape takes absolute scale but the centre keeps the sign, so mirroring moves it across:
  // centre x 1 at scale -2 lands at -2 before rotation. Upright colliders ignore both scale and
  // rotation here.
  Vec3 p = o->position() + (upright() ? center_ : r * (center_ * lossy));
  body_->setWorldTransform(btTransform(btQuaternion(r.x, r.y, r.z, r.w), btVector3(p.x, p.y, p.z)));
  seenVersion_ = o->transformVersion();
}

}  // namespace engine
