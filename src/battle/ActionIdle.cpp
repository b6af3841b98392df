/*
 * Keeps a resting actor still and lets a player's hero use its normal skill. Entering the state
 * tells Lua when the actor is the player, and each update clears the velocity before the skill is
 * tried.
 */
#include "src/battle/ActionIdle.h"

#include "engine/physics/Rigidbody.h"
#include "src/battle/Actor.h"
#include "src/battle/PlayerController.h"
#include "src/core/Util.h"
#include "src/units/AnimatorBehaviour.h"

namespace tessar {

void ActionIdle::doStart(const engine::ValueArray&) {
  Actor* a = m_masterActor.get();
  if (!a) return;
  a->m_bAutoOpenDoor = false;
  if (a->m_actorType == ActorType::Player) Util::CallMethod("Battle", "onPlayerIdle");
}

void ActionIdle::playAnim() {
  Actor* a = m_masterActor.get();
  if (a && a->m_animator) a->m_animator->Play("idle", -1, 0);
}

void ActionIdle::doUpdate(float) {
  Actor* a = m_masterActor.get();
  if (!a) return;
  // Repeated every update, so velocity picked up from physics while idle does not carry on.
  if (auto* rb = a->getComponent<engine::Rigidbody>()) rb->velocity = engine::Vec3(0);
  if (a->m_actorType == ActorType::Player)
    if (auto* hero = dynamic_cast<PlayerController*>(a)) hero->useNormalSkill();
}

}  // namespace tessar
