// The deployment settings file given to the host (--settings).
#include "FuzzSupport.h"
#include "src/core/BuildSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::init();
  const auto path = fuzz_support::scratch() / "settings.json";
  fuzz_support::writeFile(path, fuzz_support::text(data, size));
  tessar::BuildSettings::load(path.string());
  tessar::BuildSettings::reset();
  return 0;
}
