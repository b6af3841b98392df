#include "src/units/PetController.h"

#include "src/battle/ActionBase.h"
#include "src/units/BaseAI.h"

namespace tessar {

void PetController::describe(engine::ClassBuilder<PetController>& b) { b.field("m_bSummon", &PetController::m_bSummon); }

void PetController::UpdateStep(float dt) {
  if (m_bSummon) return;
  UpdateSkill();
  if (engine::Strong<ActionBase> s = m_curAction) s->doUpdate(dt);
  if (engine::Strong<BaseAI> ai = m_baseAi) ai->doUpdate(dt);
}

}  // namespace tessar
