#pragma once
// The door between a room and its parent room: what the map maker sets when it builds a door, the
// open flag and the recording of an opening in the saved layout. The button, trigger and Lua side
// of a door grow on this class.
#include <string>

#include "engine/core/Component.h"
#include "src/dungeon/MapRecords.h"

namespace tessar {

class DoorManager : public engine::Component {
  ENGINE_CLASS(DoorManager, engine::Component)

 public:
  static void describe(engine::ClassBuilder<DoorManager>& b);
  engine::Handle<engine::SceneObject> m_Door;  // the animated leaf, set by the template
  bool m_IsOpen = false;
  bool m_IsCanShowUI = true;
  DoorType m_DoorType = DoorType::None;  // set by the template; BreakDoor marks a plug
  engine::Handle<engine::SceneObject> m_DoorUI;
  int32_t m_NodeId = 0;  // the child room this door leads into
  int32_t m_ParentRoomId = 0;
  int32_t m_RoomId = 0;

  void awake() override;
  void Init(int32_t nodeid, int32_t parentRoomId, int32_t roomId);
  void DestroyUI();
  // Opens and has the battle's map maker record the opening (the socket is marked, the layout saved).
  void OpenDoor();
  // A plug is never closed.
  void CloseDoor();
  void ChangeDoorState(bool isOpen);
};

}  // namespace tessar
