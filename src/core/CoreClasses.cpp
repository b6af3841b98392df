/*
 * Registers the core classes by calling their staticClass, and resets the static state of the core
 * one owner at a time.
 */
#include "src/core/CoreClasses.h"

#include "src/core/BuildSettings.h"
#include "src/core/GameLogger.h"
#include "src/core/GlobalDefine.h"
#include "src/core/Holders.h"
#include "src/core/MyPlayerPrefs.h"

namespace tessar {

void registerCoreClasses() {
  GameLogger::staticClass();
  StringHolder::staticClass();
}

void resetCoreState() {
  GlobalDefine::reset();
  BuildSettings::reset();
  MyPlayerPrefs::Clear();
  GameLogger::m_ShowDebugLog = true;
}

}  // namespace tessar
