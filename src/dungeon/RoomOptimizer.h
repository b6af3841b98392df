#pragma once
// Room culling on the battle scene's "BattleController": while the hero moves, ten times a second
// of physics time, the decoration ("objs") of every room whose bounds leave the main camera's view
// is deactivated, and activated again when they come back.
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Shared.h"
#include "engine/render/Camera.h"
#include "src/dungeon/MapRecords.h"

namespace tessar {

class RoomOptimizer : public engine::Component {
  ENGINE_CLASS(RoomOptimizer, engine::Component)

 public:
  struct MapNodeEx {
    engine::Handle<engine::SceneObject> m_ObjsNode;  // none: left alone (its set-up failed)
    engine::Strong<MapNode> m_MapNode;
  };
  static void describe(engine::ClassBuilder<RoomOptimizer>& b);

  engine::Handle<engine::Camera> m_MainCamera;
  std::vector<MapNodeEx> m_RoomObjs;
  bool m_IsInitSuccess = false;
  static engine::Handle<RoomOptimizer> Instance;
  static constexpr const char* m_ObjsName = "objs";
  float m_fUpdateRate = 0.1f;
  float m_fCurTime = 0;
  std::string m_TimerName = "RoomOptimizer";
  std::vector<engine::Plane> m_Planes;

  void awake() override;
  void start() override;
  void fixedUpdate() override;
  // Reached by the message "InitRoomBounds" with the map maker's root node.
  void InitRoomBounds(const engine::Value& rootNode);
  void IterNode(const engine::Strong<MapNode>& node);
  void DetectBounds();
};

}  // namespace tessar
