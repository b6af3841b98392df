// The threaded unzip of a downloaded archive into the user data folder, as the update runs it
// for the base archive; waits for the worker's done or failed flag.
#include <thread>

#include "FuzzSupport.h"
#include "src/update/MyZip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::init();
  const auto out = fuzz_support::scratch() / "out";
  std::error_code ec;
  std::filesystem::remove_all(out, ec);
  std::filesystem::create_directories(out);
  auto zip = tessar::MyZip::create();
  zip->UnZipFile(fuzz_support::text(data, size), 10, out.string());
  while (!zip->m_bUnZipCom.load() && !zip->m_bUnZipFailed.load()) std::this_thread::yield();
  // Nothing may land beside the output folder.
  for (auto& e : std::filesystem::directory_iterator(fuzz_support::scratch()))
    if (e.path() != out) __builtin_trap();
  return 0;
}
