#pragma once
// A volume inside a room that tells Lua which room the hero stands in: once per stay, on the
// stay's first physics step ("Battle"."SetMapNodeId" with the room's node id). Silent in the
// online battle.
#include "engine/core/Component.h"

namespace tessar {

class RoomTrigger : public engine::Component {
  ENGINE_CLASS(RoomTrigger, engine::Component)

 public:
  static void describe(engine::ClassBuilder<RoomTrigger>& b);
  int32_t m_CurNodeId = -1;  // the node reported for this stay; -1 while the hero is outside

  void awake() override { m_CurNodeId = -1; }
  void onTriggerStay(engine::Collider* other) override;
  void onTriggerExit(engine::Collider* other) override;

 private:
  bool reportedNoRoom_ = false;
};

}  // namespace tessar
