// The engine's preference file ("prefs.json" in the user data folder), read and written back.
#include "FuzzSupport.h"
#include "engine/platform/Paths.h"
#include "engine/platform/Prefs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::init();
  // The static initializer runs on the first input only, and before filePath is asked for, so the
  // file lands in the scratch folder.
  static bool once = [] {
    engine::Paths::setUserData(fuzz_support::scratch().string());
    return true;
  }();
  (void)once;
  fuzz_support::writeFile(engine::Prefs::filePath(), fuzz_support::text(data, size));
  engine::Prefs::reload();
  // Each key is read as every type, whatever type the file gave it.
  for (const char* key : {"language", "fog", "version", "a"}) {
    engine::Prefs::getString(key);
    engine::Prefs::getInt(key);
    engine::Prefs::getFloat(key);
    engine::Prefs::hasKey(key);
  }
  engine::Prefs::setInt("fuzz", 1);
  engine::Prefs::save();
  engine::Prefs::reload();
  // A saved value must survive the reload, whatever the earlier file held.
  if (engine::Prefs::getInt("fuzz") != 1) __builtin_trap();
  return 0;
}
