// The save archive file: with a first byte 'p' the rest is the record's text, encrypted as the
// game writes it; otherwise the bytes are the file as found.
#include "FuzzSupport.h"
#include "engine/platform/Paths.h"
#include "src/core/Archives.h"
#include "src/core/ArchivesHelper.h"
#include "src/core/BuildSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::init();
  static bool configured = [] {
    engine::Paths::setUserData(fuzz_support::scratch().string());
    std::filesystem::create_directories(tessar::ArchivesHelper::folderName());
    return tessar::BuildSettings::loadJson({{"archiveKey", "0123456789abcdef0123456789abcdef"}}, "fuzz");
  }();
  if (!configured) __builtin_trap();
  std::string bytes = fuzz_support::text(data, size);
  if (!bytes.empty() && bytes[0] == 'p') {
    auto sealed = tessar::ArchivesHelper::RijndaelEncrypt(bytes.substr(1), tessar::BuildSettings::archiveKey());
    if (!sealed) return 0;
    bytes = *sealed;
  }
  fuzz_support::writeFile(tessar::ArchivesHelper::filePath(), bytes);
  if (auto record = tessar::ArchivesHelper::getData<tessar::DungeonArchives>()) {
    // What was read writes and reads back the same.
    tessar::ArchivesHelper::setData(*record);
    auto again = tessar::ArchivesHelper::getData<tessar::DungeonArchives>();
    if (!again || !(*again == *record)) __builtin_trap();
  }
  return 0;
}
