#pragma once
// The battle's floating-label queue, owned by the battle scene. The queue itself comes with the
// labels; here it is advanced and cleared.
#include "engine/core/Shared.h"

namespace tessar {

class BattleLabelManager : public engine::SharedObject {
  ENGINE_CLASS(BattleLabelManager, engine::SharedObject)

 public:
  static void describe(engine::ClassBuilder<BattleLabelManager>& b) { b.hiddenFromLua(); }
  virtual void Update(float dt) { advanced += dt; }
  virtual void ClearAllLabel() { ++clears; }
  float advanced = 0;  // seconds the queue has been advanced
  int clears = 0;
};

}  // namespace tessar
