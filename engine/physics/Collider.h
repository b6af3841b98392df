#pragma once
// A collider gives its scene object a shape in the collision world. It follows the object's
// transform (position, rotation, scale) and takes part in queries and trigger contacts while it
// is enabled on an active object.
#include <cstdint>
#include <memory>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

class btCollisionObject;
class btCollisionShape;

namespace engine {

class Collider : public Component {
  ENGINE_CLASS(Collider, Component)

 public:
  Collider();
  ~Collider() override;
  static void describe(ClassBuilder<Collider>& b);

  bool isTrigger() const { return isTrigger_; }
  void setIsTrigger(bool on);
  Vec3 center() const { return center_; }
  void setCenter(const Vec3& c);  // a non-finite centre is refused (logged, the old one stays)

  // The world-space box around the shape as the collision world last saw it.
  void worldBounds(Vec3& min, Vec3& max) const;
  // Creation order; queries that promise a stable order sort by it.
  uint64_t serial() const { return serial_; }

  void onEnable() override;
  void onDisable() override;

  // Collision-world plumbing.
  btCollisionObject* body() const { return body_.get(); }
  bool inWorld() const { return inWorld_; }

 protected:
  // Builds the shape for the given absolute world scale.
  virtual std::unique_ptr<btCollisionShape> buildShape(const Vec3& scale) const = 0;
  // An upright collider ignores its object's rotation and scale (the character's capsule).
  virtual bool upright() const { return false; }
  void markShapeDirty();
  // Logs the refusal of a non-finite value for `setter`; true when refused.
  bool refuseNonFinite(const char* setter, bool finite) const;

 private:
  friend class PhysicsWorld;
  void syncTransform(bool force);
  void rebuildShape(const Vec3& scale);

  bool isTrigger_ = false;
  Vec3 center_{0};
  uint64_t serial_ = 0;
  std::unique_ptr<btCollisionObject> body_;
  std::unique_ptr<btCollisionShape> shape_;
  Vec3 builtScale_{0};
  bool shapeDirty_ = true;
  uint64_t seenVersion_ = 0;
  uint64_t syncedAt_ = 0;  // the collision world's sync that last looked at it
  bool noted_ = false;     // waiting in the world's changed list
  bool inWorld_ = false;
};

}  // namespace engine
