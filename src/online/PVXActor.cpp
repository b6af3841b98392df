#include "src/online/PVXActor.h"

#include "src/units/AnimatorBehaviour.h"

namespace tessar {

void PVXActor::describe(engine::ClassBuilder<PVXActor>& b) {
  b.field("m_uniqueId", &PVXActor::m_uniqueId);
  b.ref("m_bloodPrefab", &PVXActor::m_bloodPrefab);
  b.ref("m_TitleSp", &PVXActor::m_TitleSp);
  b.ref("m_animator", &PVXActor::m_animator);
}

}  // namespace tessar
