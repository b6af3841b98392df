#pragma once
// An upright capsule moved by displacements: it slides along what it meets, climbs steps up to
// stepOffset, treats slopes steeper than slopeLimit as walls and reports where it touched.
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"

namespace engine {

enum CollisionFlags : unsigned { kCollidedNone = 0, kCollidedSides = 1, kCollidedAbove = 2, kCollidedBelow = 4 };

class CharacterController : public Collider {
  ENGINE_CLASS(CharacterController, Collider)

 public:
  static void describe(ClassBuilder<CharacterController>& b);

  // Moves the object by the displacement as far as the world lets it; returns the contact flags.
  unsigned move(const Vec3& displacement);
  unsigned collisionFlags() const { return flags_; }
  bool isGrounded() const { return (flags_ & kCollidedBelow) != 0; }

  float radius() const { return radius_; }
  void setRadius(float r);
  float height() const { return height_; }
  void setHeight(float h);
  float stepOffset = 0.3f;
  float slopeLimit = 45.f;  // degrees
  float skinWidth = 0.01f;  // gap kept to surfaces so the next sweep starts clear
  uint32_t collisionMask = kAllLayers;
  // Whether the controller pushes itself out of colliders it starts a move inside of; battle
  // units switch it off. Kept as data: moves here never start inside other colliders' shapes.
  bool enableOverlapRecovery = true;

 protected:
  std::unique_ptr<btCollisionShape> buildShape(const Vec3& scale) const override;
  bool upright() const override { return true; }

 private:
  struct Sweep;
  Sweep sweep(const Vec3& from, const Vec3& to) const;
  unsigned attempt(Vec3& pos, const Vec3& displacement, float lift, bool& steepLanding) const;

  float radius_ = 0.5f;
  float height_ = 2.f;
  unsigned flags_ = kCollidedNone;
};

}  // namespace engine
