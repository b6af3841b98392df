/*
 * Asks each physics component class for its class object, with Collider ahead of the box, sphere,
 * capsule and mesh classes that derive from it.
 */
#include "engine/physics/PhysicsClasses.h"

#include "engine/physics/CharacterController.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Colliders.h"
#include "engine/physics/Rigidbody.h"

namespace engine {

void registerPhysicsClasses() {
  Collider::staticClass();
  BoxCollider::staticClass();
  SphereCollider::staticClass();
  CapsuleCollider::staticClass();
  MeshCollider::staticClass();
  CharacterController::staticClass();
  Rigidbody::staticClass();
}

}  // namespace engine
