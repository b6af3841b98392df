#pragma once
// A pet: its own step loop (skills, action state and AI; no death or pause check, no buffs),
// nothing while it is being summoned. Its lifetime and speech bubble grow from here.
#include "src/battle/Actor.h"

namespace tessar {

class PetController : public Actor {
  ENGINE_CLASS(PetController, Actor)

 public:
  static void describe(engine::ClassBuilder<PetController>& b);
  bool m_bSummon = false;
  void UpdateStep(float dt) override;
};

}  // namespace tessar
