/*
 * Prepares the process once for fuzzing and provides file helpers around a lazily created scratch
 * folder.
 */
#include "FuzzSupport.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/core/Thread.h"

namespace fuzz_support {
namespace {
std::filesystem::path& folder() {
  static std::filesystem::path p;
  return p;
}
void removeScratch() {
  std::error_code ec;
  if (!folder().empty()) std::filesystem::remove_all(folder(), ec);
}
}  // namespace

void init() {
  static bool done = false;
  if (done) return;
  done = true;
  engine::markMainThread();
  engine::LogHub::setEcho(false);
  engine::Runtime::reset();
}

const std::filesystem::path& scratch() {
  if (folder().empty()) {
    std::string tpl = (std::filesystem::temp_directory_path() / "tessar-fuzz-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs the string's writable buffer.
    if (!mkdtemp(tpl.data())) std::abort();
    folder() = tpl;
    // Registered after folder() built its static path, so the handler runs before that path is
    // destroyed.
    std::atexit(removeScratch);
  }
  return folder();
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace fuzz_support
