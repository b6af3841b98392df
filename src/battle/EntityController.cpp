/*
 * Passes engine events on an entity to functions that Lua has stored on it. The setters bound in
 * describe fill four function slots; the trigger, damage and physics callbacks each test their own
 * slot and do nothing while it is empty. onDestroy clears the slots, which ends the forwarding.
 * CalcUIPos stands apart and converts positions for the UI.
 */
#include "src/battle/EntityController.h"

#include "engine/data/Layers.h"
#include "engine/lua/LuaBind.h"
#include "engine/physics/Collider.h"
#include "engine/render/Camera.h"
#include "src/core/UIController.h"

namespace tessar {

void EntityController::describe(engine::ClassBuilder<EntityController>& b) {
  using E = EntityController;
  using engine::lua::method;
  b.field("m_EntityType", &E::m_EntityType);
  b.ref("m_EntityUITipObj", &E::m_EntityUITipObj);
  b.field("m_IsPlayed", &E::m_IsPlayed);
  b.field("m_isShowSoulBind", &E::m_isShowSoulBind);
  b.field("beAtkSkillId", &E::beAtkSkillId);
  b.field("iObjectType", &E::iObjectType);
  b.field("m_uniqueId", &E::m_uniqueId);
  b.field("m_IsDisableWalk", &E::m_IsDisableWalk);
  b.lua("SetLuaTriggerCallback", method<&E::SetLuaTriggerCallback>);
  b.lua("SetLuaExitTriggerCallback", method<&E::SetLuaExitTriggerCallback>);
  b.lua("SetLuaOnDamageCallback", method<&E::SetLuaOnDamageCallback>);
  b.lua("SetFixedUpdateFunc", method<&E::SetFixedUpdateFunc>);
  b.lua("OnDamage", method<&E::OnDamage>);
  b.lua("CalcUIPos", method<&E::CalcUIPos>);
}

void EntityController::OnDamage() {
  // Passes no arguments: Lua has to read details such as beAtkSkillId from the entity's fields, so
  // they must be set before this call.
  if (m_LuaOnDamageCallback) m_LuaOnDamageCallback.callVoid();
}

engine::Vec3 EntityController::CalcUIPos(const engine::Vec3& pos3d) {
  engine::Camera* main = engine::Camera::main();
  UIController* ui = UIController::getInstance();
  engine::Camera* cam3d = ui ? ui->m_3dCamera.get() : nullptr;
  // Without both cameras the world position comes back unchanged, and the caller gets no sign that
  // it was not converted.
  if (!main || !cam3d) return pos3d;
  return cam3d->screenToWorldPoint(main->worldToScreenPoint(pos3d));
}

void EntityController::onTriggerEnter(engine::Collider* other) {
  engine::SceneObject* o = other ? other->sceneObject() : nullptr;
  if (!o) return;
  // Either the tag or the layer is enough, so a collider object that carries just one of them
  // still counts.
  bool hero = o->compareTag("Player") || o->layer() == engine::Layers::nameToLayer("Player");
  if (hero && m_LuaEnterTriggerCallback) m_LuaEnterTriggerCallback.callVoid();
}

// The collider is not examined, so exits are not filtered as entries are: Lua can receive an exit
// with no matching entry.
void EntityController::onTriggerExit(engine::Collider*) {
  if (m_LuaExitTriggerCallback) m_LuaExitTriggerCallback.callVoid();
}

void EntityController::fixedUpdate() {
  // Runs on each physics step while a function is set, so the Lua side should stay cheap.
  if (m_LuaFixedUpdateFunc) m_LuaFixedUpdateFunc.callVoid();
}

void EntityController::onDestroy() {
  // The Lua functions are released with the entity, not when the state closes.
  m_LuaEnterTriggerCallback.reset();
  m_LuaExitTriggerCallback.reset();
  m_LuaOnDamageCallback.reset();
  m_LuaFixedUpdateFunc.reset();
}

}  // namespace tessar
