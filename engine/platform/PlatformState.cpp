/*
 * Restores default folders and drops preferences held in memory, leaving files alone.
 */
#include "engine/platform/PlatformState.h"

#include "engine/platform/Paths.h"
#include "engine/platform/Prefs.h"

namespace engine {

void resetPlatformState() {
  Paths::reset();
  Prefs::forget();
}

}  // namespace engine
