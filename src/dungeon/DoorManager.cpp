#include "src/dungeon/DoorManager.h"

#include "engine/core/SceneObject.h"
#include "engine/lua/LuaBind.h"
#include "src/battle/LevelBattle.h"
#include "src/dungeon/MapMaker.h"

namespace tessar {

void DoorManager::describe(engine::ClassBuilder<DoorManager>& b) {
  using D = DoorManager;
  using engine::lua::method;
  b.ref("m_Door", &D::m_Door);
  b.field("m_IsOpen", &D::m_IsOpen);
  b.field("m_IsCanShowUI", &D::m_IsCanShowUI);
  b.field("m_DoorType", &D::m_DoorType);
  b.ref("m_DoorUI", &D::m_DoorUI);
  b.field("m_NodeId", &D::m_NodeId);
  b.field("m_ParentRoomId", &D::m_ParentRoomId, engine::kDefault | engine::kReadOnly);
  b.field("m_RoomId", &D::m_RoomId, engine::kDefault | engine::kReadOnly);
  b.lua("Init", method<&D::Init>);
  b.lua("DestroyUI", method<&D::DestroyUI>);
  b.lua("OpenDoor", method<&D::OpenDoor>);
  b.lua("CloseDoor", method<&D::CloseDoor>);
  b.lua("ChangeDoorState", method<&D::ChangeDoorState>);
}

void DoorManager::awake() {
  m_IsOpen = false;
  m_IsCanShowUI = true;
}

void DoorManager::Init(int32_t nodeid, int32_t parentRoomId, int32_t roomId) {
  m_NodeId = nodeid;
  m_ParentRoomId = parentRoomId;
  m_RoomId = roomId;
}

void DoorManager::DestroyUI() {
  if (engine::SceneObject* ui = m_DoorUI.get()) engine::destroy(ui);
}

void DoorManager::OpenDoor() {
  m_IsOpen = true;
  if (engine::SceneObject* ui = m_DoorUI.get()) ui->setActive(false);
  LevelBattle* lb = LevelBattle::getInstance();
  MapMaker* mm = lb ? lb->m_mapMaker.get() : nullptr;
  engine::SceneObject* socket = sceneObject()->parent();
  if (mm) mm->SetPointOnOpenDoor(m_NodeId, socket ? socket->position() : sceneObject()->position());
}

void DoorManager::CloseDoor() {
  if (m_DoorType == DoorType::BreakDoor) return;
  m_IsOpen = false;
  if (engine::SceneObject* ui = m_DoorUI.get()) ui->setActive(false);
}

void DoorManager::ChangeDoorState(bool isOpen) {
  m_IsOpen = isOpen;
  if (engine::SceneObject* ui = m_DoorUI.get()) ui->setActive(false);
}

}  // namespace tessar
