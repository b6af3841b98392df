#pragma once
// A rigid body as data: its velocity is read and written by game code (states stop a unit by
// zeroing it), and no solver integrates it; the character controller does the moving.
#include "engine/core/Component.h"

namespace engine {

class Rigidbody : public Component {
  ENGINE_CLASS(Rigidbody, Component)

 public:
  static void describe(ClassBuilder<Rigidbody>& b) {
    b.field("velocity", &Rigidbody::velocity);
    b.field("angularVelocity", &Rigidbody::angularVelocity);
    b.field("isKinematic", &Rigidbody::isKinematic);
  }
  Vec3 velocity{0};
  Vec3 angularVelocity{0};
  bool isKinematic = false;
};

}  // namespace engine
