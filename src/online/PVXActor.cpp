/*
 * Binds the online actor's fields and turns a minimap point into a Move request, which goes
 * through the virtual transSelfAction so that a derived actor can handle it.
 */
#include "src/online/PVXActor.h"

#include "engine/lua/LuaBind.h"

#include "engine/core/Log.h"
#include "src/battle/BattleUtil.h"
#include "src/core/Util.h"
#include "src/units/AnimatorBehaviour.h"

namespace tessar {

void PVXActor::describe(engine::ClassBuilder<PVXActor>& b) {
  b.field("m_uniqueId", &PVXActor::m_uniqueId);
  b.ref("m_bloodPrefab", &PVXActor::m_bloodPrefab);
  b.ref("m_TitleSp", &PVXActor::m_TitleSp);
  b.ref("m_animator", &PVXActor::m_animator);
  b.lua("moveToTargetMinimap", engine::lua::method<&PVXActor::moveToTargetMinimap>);
}

void PVXActor::moveToTargetMinimap(const engine::Vec3& pos) {
  engine::RaycastHit hit;
  if (!battle::probeDown(pos, 10, 20, battle::walkableMask(), hit)) {
    Util::CallMethod("Battle", "showErrorMsg", {310});
    return;
  }
  m_target.reset();
  // The height comes from the ground hit, not from the caller: a point (5, 0, 7) over ground at
  // 2.5 becomes {5, 2.5, 7}.
  transSelfAction(PVXActionType::Move, {pos.x, hit.point.y, pos.z});
}

void PVXActor::transSelfAction(PVXActionType type, const engine::ValueArray&) {
  engine::logWarning("[PVXActor] no online action manager takes the request " + std::to_string(int(type)));
}

}  // namespace tessar
