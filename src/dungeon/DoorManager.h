#pragma once
// The door between a room and its parent room: its floating button on the battle screen, what Lua
// hears when the hero walks up to a closed door and away, the open and close animations, and the
// recording of an opening in the saved layout. Inside it a DoorTrigger volume sends monsters back
// and reports the room the hero stepped into.
#include <string>

#include "engine/core/Component.h"
#include "src/core/SingleLuaCtrller.h"
#include "src/dungeon/MapRecords.h"

namespace tessar {

class DoorManager : public SingleLuaCtrller {
  ENGINE_CLASS(DoorManager, SingleLuaCtrller)

 public:
  static void describe(engine::ClassBuilder<DoorManager>& b);
  static constexpr const char* kWindow = "Battle/UIDoor";
  static constexpr float kButtonLift = 0.32f;
  engine::Handle<engine::SceneObject> m_Door;  // the animated leaf, set by the template
  bool m_IsOpen = false;
  bool m_IsCanShowUI = true;
  DoorType m_DoorType = DoorType::None;  // set by the template; BreakDoor marks a plug
  engine::Handle<engine::SceneObject> m_DoorUI;
  int32_t m_NodeId = 0;  // the child room this door leads into
  int32_t m_ParentRoomId = 0;
  int32_t m_RoomId = 0;

  void awake() override;
  void fixedUpdate() override;
  // The button goes with its door.
  void onDestroy() override;
  // Stores the ids and opens the door's button; a button arriving after this door went is destroyed.
  void Init(int32_t nodeid, int32_t parentRoomId, int32_t roomId);
  void DestroyUI();
  // Opens and has the battle's map maker record the opening (the socket is marked, the layout
  // saved), again for a door already open; without a map maker nothing is recorded (logged).
  void OpenDoor();
  // A plug is never closed.
  void CloseDoor();
  void ChangeDoorState(bool isOpen);

  void onTriggerEnter(engine::Collider* other) override;
  void onTriggerExit(engine::Collider* other) override;

 private:
  void buttonArrived(engine::SceneObject* button);
  // Plays the clip or state on the leaf's animator, else its legacy animation; with `enableOnly`
  // a disabled one is only enabled. A door without a leaf is logged and not animated.
  void animate(const char* clip, bool enableOnly, const char* caller);
  void hideButtonAndTell();
  void crossing(engine::Collider* other, bool entering);
};

// A volume inside the door: a monster entering falls back to its spawn; the hero leaving on the
// side the volume faces has entered the parent room, on the other side the door's room.
class DoorTrigger : public engine::Component {
  ENGINE_CLASS(DoorTrigger, engine::Component)

 public:
  static void describe(engine::ClassBuilder<DoorTrigger>& b);
  void onTriggerEnter(engine::Collider* other) override;
  void onTriggerExit(engine::Collider* other) override;
};

// On the door's button: the node of the door that owns it.
class DoorUIInfo : public engine::Component {
  ENGINE_CLASS(DoorUIInfo, engine::Component)

 public:
  static void describe(engine::ClassBuilder<DoorUIInfo>& b);
  int32_t m_NodeId = 0;
};

}  // namespace tessar
