#pragma once
// The hero. Only what the battle core calls is here; attack points, marks, death and teleports
// grow from it.
#include "src/battle/Actor.h"

namespace tessar {

class PlayerController : public Actor {
  ENGINE_CLASS(PlayerController, Actor)

 public:
  static void describe(engine::ClassBuilder<PlayerController>& b);
  // The idle hero's engagement check, run by the Idle state each step.
  virtual void useNormalSkill() {}
  // Revival: the Relive request.
  virtual void Relive();
};

}  // namespace tessar
