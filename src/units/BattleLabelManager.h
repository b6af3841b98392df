#pragma once
// The battle's floating-label queue, owned by the battle scene: hidden labels wait with the point
// they are to appear at, and the oldest is shown whenever the release interval has passed; the
// interval shortens as the queue grows.
#include <vector>

#include "engine/core/SceneObject.h"
#include "engine/core/Shared.h"

namespace tessar {

class BattleLabelObj : public engine::SharedObject {
  ENGINE_CLASS(BattleLabelObj, engine::SharedObject)

 public:
  static void describe(engine::ClassBuilder<BattleLabelObj>& b) { b.hiddenFromLua(); }
  BattleLabelObj() = default;
  BattleLabelObj(const engine::Vec3& p, engine::SceneObject* g) : pos(p), go(g) {}
  engine::Vec3 pos{0};
  engine::Handle<engine::SceneObject> go;
};

class BattleLabelManager : public engine::SharedObject {
  ENGINE_CLASS(BattleLabelManager, engine::SharedObject)

 public:
  static void describe(engine::ClassBuilder<BattleLabelManager>& b) { b.hiddenFromLua(); }
  std::vector<engine::Strong<BattleLabelObj>> labelList;
  float interval = 0.1f;
  float time = 0;

  // Hides the label and queues it to appear at `pos`.
  void AddLabel(const engine::Vec3& pos, engine::SceneObject* go);
  // The frame's tick; the battle does not tick it while paused. At most one label per tick.
  virtual void Update(float delta);
  void SetInterval();
  void RemoveLabel(BattleLabelObj* bo);
  // Empties the queue; the labels stay hidden and are not destroyed.
  virtual void ClearAllLabel() { labelList.clear(); }
};

}  // namespace tessar
