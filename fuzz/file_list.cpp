// The update's file lists ("path=size,md5" lines), as downloaded.
#include "FuzzSupport.h"
#include "src/update/FileList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::init();
  // The callback ignores split errors, so a malformed line goes unreported here and the run
  // continues with whatever entries Parse returned.
  auto entries = tessar::FileList::Parse(fuzz_support::text(data, size), [](tessar::FileList::SplitError, const std::string&) {});
  tessar::FileList::TotalSize(entries);
  for (auto& e : entries) tessar::FileList::IsSafePath(e.path);
  return 0;
}
