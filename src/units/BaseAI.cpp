#include "src/units/BaseAI.h"

#include "src/battle/Actor.h"

namespace tessar {

BaseAI::BaseAI(Actor* actor) : m_masterActor(actor) {}

}  // namespace tessar
