/*
 * Runs a dungeon door: its open state, animation and on-screen button, and the messages to the Lua
 * battle scripts as the hero comes and goes. Init stores the ids and requests the button, which
 * arrives later through a callback, so the code that uses it allows for its absence. Crossing the
 * trigger shows or hides the button, fixedUpdate keeps it over the door, and opening or closing
 * hides it again. A separate inner volume makes monsters fall back and switches the hero's current
 * room according to the side on which he leaves.
 */
#include "src/dungeon/DoorManager.h"

#include "engine/anim/Animation.h"
#include "engine/anim/Animator.h"
#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/core/SceneObject.h"
#include "engine/data/Layers.h"
#include "engine/lua/LuaBind.h"
#include "engine/physics/Colliders.h"
#include "engine/render/Camera.h"
#include "src/battle/LevelBattle.h"
#include "src/battle/PlayerController.h"
#include "src/core/UIController.h"
#include "src/core/Util.h"
#include "src/dungeon/LevelParts.h"
#include "src/dungeon/MapMaker.h"
#include "src/dungeon/Room.h"
#include "src/units/BaseAI.h"
#include "src/units/MonsterController.h"

namespace tessar {

using engine::SceneObject;
using engine::Value;
using engine::Vec3;

void DoorManager::describe(engine::ClassBuilder<DoorManager>& b) {
  using D = DoorManager;
  using engine::lua::method;
  b.ref("m_Door", &D::m_Door);
  b.field("m_IsOpen", &D::m_IsOpen);
  b.field("m_IsCanShowUI", &D::m_IsCanShowUI);
  b.field("m_DoorType", &D::m_DoorType);
  b.ref("m_DoorUI", &D::m_DoorUI);
  b.field("m_NodeId", &D::m_NodeId);
  // Both room ids are read-only through this description; Init is the way to set them.
  b.field("m_ParentRoomId", &D::m_ParentRoomId, engine::kDefault | engine::kReadOnly);
  b.field("m_RoomId", &D::m_RoomId, engine::kDefault | engine::kReadOnly);
  b.lua("Init", method<&D::Init>);
  b.lua("DestroyUI", method<&D::DestroyUI>);
  b.lua("OpenDoor", method<&D::OpenDoor>);
  b.lua("CloseDoor", method<&D::CloseDoor>);
  b.lua("ChangeDoorState", method<&D::ChangeDoorState>);
}

void DoorManager::awake() {
  // The flags get their starting values before the Lua side is woken, so the script does not see
  // older ones.
  m_IsOpen = false;
  m_IsCanShowUI = true;
  awakeDungeonLua(*this, "Battle.Scene.DoorManagerLua");
}

void DoorManager::Init(int32_t nodeid, int32_t parentRoomId, int32_t roomId) {
  // The ids are stored before the window is requested, because buttonArrived reads m_NodeId. They
  // stay set even when there is no UIController.
  m_NodeId = nodeid;
  m_ParentRoomId = parentRoomId;
  m_RoomId = roomId;
  UIController* ui = UIController::getInstance();
  if (!ui) {
    engine::logError("DoorManager::Init() error: no UIController for " + std::string(kWindow));
    return;
  }
  // The door can be destroyed while its button loads, so the callback holds a handle instead of
  // this.
  engine::Handle<DoorManager> self(this);
  ui->Open(kWindow, [self](SceneObject* button) {
    if (!button) return;
    if (DoorManager* d = self.get()) d->buttonArrived(button);
    else engine::destroy(button);  // its door went while it loaded
  });
}

void DoorManager::buttonArrived(SceneObject* button) {
  m_DoorUI = button;
  button->setName("UIDoor" + std::to_string(m_NodeId));
  // Stays hidden until the hero enters the trigger.
  button->setActive(false);
  UIController* ui = UIController::getInstance();
  // Without a UI camera the button keeps the parent it arrived with.
  if (SceneObject* uiCam = ui && ui->m_camera ? ui->m_camera->sceneObject() : nullptr) button->setParent(uiCam, true);
  if (auto* info = button->getComponent<DoorUIInfo>()) info->m_NodeId = m_NodeId;
  else engine::logError("DoorManager::Init() error: can not find component DoorUIInfo!");
}

void DoorManager::DestroyUI() {
  // The handle reads null once the button is gone, so a repeated call does nothing.
  if (SceneObject* ui = m_DoorUI.get()) engine::destroy(ui);
}

void DoorManager::onDestroy() {
  SingleLuaCtrller::onDestroy();
  // The button hangs under the UI camera, not under the door, so it would not be destroyed along
  // with the door.
  DestroyUI();
}

void DoorManager::fixedUpdate() {
  SingleLuaCtrller::fixedUpdate();
  SceneObject* button = m_DoorUI.get();
  if (!button || !button->activeSelf()) return;
  engine::Camera* main = engine::Camera::main();
  UIController* ui = UIController::getInstance();
  engine::Camera* uiCam = ui ? ui->m_3dCamera.get() : nullptr;
  if (!main || !uiCam) return;
  // Carries the door's position from one camera to the other: world to screen through the main
  // camera, then screen to world through the UI's 3D camera. The button takes x and y from this,
  // with a lift, and z is fixed at 0.
  Vec3 w = uiCam->screenToWorldPoint(main->worldToScreenPoint(sceneObject()->position()));
  button->setPosition(Vec3(w.x, w.y + kButtonLift, 0));
}

// Prefers an Animator and falls back to the older Animation; a door leaf with neither is left
// still without a message. With enableOnly, a disabled component is just switched on, while one
// already enabled plays the clip. The caller's name serves only the error text.
void DoorManager::animate(const char* clip, bool enableOnly, const char* caller) {
  SceneObject* leaf = m_Door.get();
  if (!leaf) {
    engine::logError(std::string("DoorManager::") + caller + "() error: the door " + sceneObject()->name() +
                     " has no m_Door to animate");
    return;
  }
  if (auto* animator = leaf->getComponent<engine::Animator>()) {
    if (enableOnly && !animator->enabled()) animator->setEnabled(true);  // starts from its default state
    else {
      animator->setEnabled(true);
      animator->play(clip);
    }
  } else if (auto* legacy = leaf->getComponent<engine::Animation>()) {
    if (enableOnly && !legacy->enabled()) legacy->setEnabled(true);
    else {
      legacy->setEnabled(true);
      legacy->play(clip);
    }
  }
}

void DoorManager::hideButtonAndTell() {
  SceneObject* button = m_DoorUI.get();
  // Without a button the script is not told either.
  if (!button) return;
  button->setActive(false);
  Util::CallMethod("Battle", "showQuickOpen", {false, true, m_NodeId, m_NodeId});
}

void DoorManager::OpenDoor() {
  animate("open_door", true, "OpenDoor");
  // Set before Lua is told, so a script that reads the flag during that call sees the door open.
  // It stays set even when no map maker is found below.
  m_IsOpen = true;
  hideButtonAndTell();
  LevelBattle* lb = LevelBattle::getInstance();
  MapMaker* mm = lb ? lb->m_mapMaker.get() : nullptr;
  if (!mm) {
    engine::logError("DoorManager::OpenDoor() error: no map maker records the opening of door " + std::to_string(m_NodeId));
    return;
  }
  SceneObject* socket = sceneObject()->parent();
  // Records the position of the parent that holds the door, or the door's own when it has no
  // parent.
  mm->SetPointOnOpenDoor(m_NodeId, socket ? socket->position() : sceneObject()->position());
}

void DoorManager::CloseDoor() {
  // A door of this type ignores CloseDoor, but ChangeDoorState(false) still closes it.
  if (m_DoorType == DoorType::BreakDoor) return;
  ChangeDoorState(false);
}

// Plays the clip even if the animation component was disabled, and unlike OpenDoor records nothing
// with the map maker.
void DoorManager::ChangeDoorState(bool isOpen) {
  animate(isOpen ? "open_door" : "close_door", false, isOpen ? "ChangeDoorState" : "CloseDoor");
  m_IsOpen = isOpen;
  hideButtonAndTell();
}

void DoorManager::crossing(engine::Collider* other, bool entering) {
  // In this mode the button is left alone and only the message goes out, with an extra true at its
  // end. It comes before the hero and open-door tests, so neither applies here.
  if (!m_IsCanShowUI) {
    Util::CallMethod("Battle", "showQuickOpen", {entering, true, m_NodeId, m_NodeId, true});
    return;
  }
  // If the door opens while the hero stands in the trigger, his exit is ignored; the opening has
  // already hidden the button.
  if (!countsAsHero(other) || m_IsOpen) return;
  if (SceneObject* button = m_DoorUI.get()) button->setActive(entering);
  if (entering) {
    // The door's UI script receives the node id before the battle script is offered the chance to
    // open the door.
    Util::CallMethod("UI.UIDoor", "Init", {m_NodeId});
    Util::CallMethod("Battle", "autoOpenDoor", {Value(static_cast<engine::Object*>(sceneObject())), m_NodeId});
  }
  Util::CallMethod("Battle", "showQuickOpen", {entering, true, m_NodeId, m_NodeId});
}

void DoorManager::onTriggerEnter(engine::Collider* other) { crossing(other, true); }
void DoorManager::onTriggerExit(engine::Collider* other) { crossing(other, false); }

// ---- the door's inner volume ----

void DoorTrigger::describe(engine::ClassBuilder<DoorTrigger>&) {}

namespace {
// Either the tag or the layer is enough; a null collider counts as no monster.
bool countsAsMonster(const engine::Collider* c) {
  const SceneObject* o = c ? c->sceneObject() : nullptr;
  return o && (o->tag() == "Monster" || o->layer() == engine::Layers::nameToLayer("Monster"));
}
}  // namespace

void DoorTrigger::onTriggerEnter(engine::Collider* other) {
  if (!countsAsMonster(other)) return;
  // The test above has ruled out a null collider. A monster without a controller or an AI is
  // passed over.
  auto* monster = other->sceneObject()->getComponent<MonsterController>();
  if (monster && monster->m_baseAi) monster->m_baseAi->doFallback();
}

void DoorTrigger::onTriggerExit(engine::Collider* other) {
  if (!countsAsHero(other)) return;
  DoorManager* door = sceneObject()->getComponentInParent<DoorManager>();
  LevelBattle* lb = LevelBattle::getInstance();
  PlayerController* hero = lb ? lb->m_playerController.get() : nullptr;
  if (!door || !hero || !lb->m_mapMaker) return;
  // At the volume's origin the hero has no side: he counts as on the far one (the door's room).
  Vec3 local = engine::safeNormalize(sceneObject()->inverseTransformPoint(other->sceneObject()->position()));
  // Only the sign of local z matters. At (0, 0, 2) the direction is (0, 0, 1), so the hero is in
  // the parent room; at (0, 0, -2) he is in the door's own room.
  int32_t room = local.z > 0 ? door->m_ParentRoomId : door->m_RoomId;
  // Leaving on the side he came from changes nothing, so the server is not told again. With parent
  // room 3 and door room 5, a hero in 3 who steps in and back out stays in 3 and sends nothing.
  if (room == hero->m_roomId) return;
  hero->m_roomId = room;
  // The server is sent a node id, so the room id is converted first.
  hero->sendEnterRoom2Server(MapMaker::GetNodeIdByDataRoomId(room));
}

void DoorUIInfo::describe(engine::ClassBuilder<DoorUIInfo>& b) { b.field("m_NodeId", &DoorUIInfo::m_NodeId); }

}  // namespace tessar
