/*
 * Paces hidden labels onto the screen one at a time: objects join at the back, and Update releases
 * the front one once the clock has passed the current interval. The clock keeps running while the
 * queue is empty, so a label added after a quiet spell appears on the next tick.
 */
#include "src/units/BattleLabelManager.h"

#include <algorithm>

#include "src/battle/BattleUtil.h"
#include "src/skills/TimedEffects.h"

namespace tessar {

void BattleLabelManager::AddLabel(const engine::Vec3& pos, engine::SceneObject* go) {
  if (!go) return;
  go->setActive(false);
  labelList.push_back(engine::makeShared<BattleLabelObj>(pos, go));
}

void BattleLabelManager::SetInterval() {
  size_t n = labelList.size();
  // Five waiting labels give 0.1 s, eight give 0.05 s and nine give 0.02 s.
  interval = n < 6 ? 0.1f : n <= 8 ? 0.05f : 0.02f;
}

void BattleLabelManager::Update(float delta) {
  time += delta;
  SetInterval();
  if (!(interval < time)) return;
  // A label destroyed while it waited is dropped without using the turn.
  while (!labelList.empty()) {
    engine::Strong<BattleLabelObj> bo = labelList.front();
    // The share held in bo keeps the entry alive after it leaves the list.
    labelList.erase(labelList.begin());
    engine::SceneObject* go = bo->go.get();
    if (!go || go->destroying()) continue;
    battle::placeLabel(go, bo->pos);
    if (auto* d = go->getComponent<DestroySelfDelayTime>()) d->setEnabled(true);
    go->setActive(true);
    time = 0;
    return;
  }
}

void BattleLabelManager::RemoveLabel(BattleLabelObj* bo) {
  auto it = std::find(labelList.begin(), labelList.end(), bo);
  if (it != labelList.end()) labelList.erase(it);
}

}  // namespace tessar
