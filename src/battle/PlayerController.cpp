#include "src/battle/PlayerController.h"

namespace tessar {

void PlayerController::describe(engine::ClassBuilder<PlayerController>& b) { (void)b; }

void PlayerController::Relive() { transSelfAction(ActionType::Relive, engine::ValueArray{}); }

}  // namespace tessar
