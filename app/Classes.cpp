/*
 * Holds two ordered call lists, one that registers the classes of the engine and game libraries
 * and one that resets their state. The game part of the reset list is the exact reverse of its
 * registration list, and the engine part runs in reverse too, with calls just for some of its
 * libraries. A library added to one list therefore needs its mirrored place in the other if it
 * keeps state.
 */
#include "app/Classes.h"

#include "engine/anim/AnimClasses.h"
#include "engine/assets/AssetsClasses.h"
#include "engine/audio/Audio.h"
#include "engine/core/CoreClasses.h"
#include "engine/data/DataClasses.h"
#include "engine/fx/FxClasses.h"
#include "engine/lua/LuaClasses.h"
#include "engine/nav/NavClasses.h"
#include "engine/physics/PhysicsClasses.h"
#include "engine/platform/PlatformState.h"
#include "engine/render/RenderClasses.h"
#include "engine/ui/UiClasses.h"
#include "src/battle/BattleClasses.h"
#include "src/core/CoreAppClasses.h"
#include "src/core/CoreClasses.h"
#include "src/core/CoreLuaClasses.h"
#include "src/core/CoreUiClasses.h"
#include "src/home/HomeClasses.h"
#include "src/platform/PlatformClasses.h"
#include "src/resources/ResourcesClasses.h"
#include "src/ui/UiEffectClasses.h"
#include "src/update/UpdateClasses.h"

namespace tessar::app {

// Bottom up, so that a library's Lua registrar runs after those of the libraries it builds on.
void registerAllClasses() {
  engine::registerCoreClasses();
  engine::registerDataClasses();
  engine::registerAssetsClasses();
  engine::registerLuaClasses();
  engine::registerPhysicsClasses();
  engine::registerNavClasses();
  engine::registerAnimClasses();
  engine::registerRenderClasses();
  engine::registerFxClasses();
  engine::registerAudioClasses();
  engine::registerUiClasses();
  // The engine has a function of this same name, so the namespace must stay: unqualified, the name
  // would mean the game's function here.
  tessar::registerCoreClasses();
  tessar::registerResourcesClasses();
  tessar::registerCoreLuaClasses();
  tessar::registerCoreUiClasses();
  tessar::registerUpdateClasses();
  tessar::registerPlatformClasses();
  tessar::registerUiEffectClasses();
  tessar::battle::registerClasses();
  tessar::registerHomeClasses();
  tessar::registerCoreAppClasses();
}

// Top down: the upper libraries let go of what they hold before the lower ones reset.
void resetAllState() {
  tessar::resetCoreAppState();
  tessar::resetHomeState();
  tessar::battle::resetStatics();
  tessar::resetUiEffectState();
  tessar::resetPlatformState();
  tessar::resetUpdateState();
  tessar::resetCoreUiState();
  tessar::resetCoreLuaState();
  tessar::resetResourcesState();
  tessar::resetCoreState();
  // The engine's resets start once the last game library has let go.
  engine::resetUiState();
  engine::resetAudioState();
  engine::resetRenderState();
  engine::resetDataState();
  // Platform state has a reset here although registerAllClasses has no engine platform call to
  // match it.
  engine::resetPlatformState();
  engine::resetCoreState();
}

}  // namespace tessar::app
