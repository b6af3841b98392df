/*
 * Touches each effect class's descriptor, base class first, so lookups by name find it.
 */
#include "engine/fx/FxClasses.h"

#include "engine/fx/CurveAnimation.h"
#include "engine/fx/EffectAttach.h"

namespace engine {

void registerFxClasses() {
  AnimatedEffect::staticClass();
  CurveAnimation::staticClass();
  EffectAttach::staticClass();
}

}  // namespace engine
