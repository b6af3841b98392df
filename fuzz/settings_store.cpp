// The settings store's records ("PlayerPrefs.txt"): restored, written again, and read back alike.
#include "FuzzSupport.h"
#include "src/core/MyPlayerPrefs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::init();
  tessar::MyPlayerPrefs::Clear();
  tessar::MyPlayerPrefs::RestoreRecords(fuzz_support::text(data, size));
  std::string first = tessar::MyPlayerPrefs::SerializeSaveKeys();
  tessar::MyPlayerPrefs::Clear();
  tessar::MyPlayerPrefs::RestoreRecords(first);
  if (tessar::MyPlayerPrefs::SerializeSaveKeys() != first) __builtin_trap();
  tessar::MyPlayerPrefs::Clear();
  return 0;
}
