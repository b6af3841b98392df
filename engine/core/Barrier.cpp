#include "engine/core/Barrier.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

namespace engine {
namespace {
// The exception's class as written in C++ ("std::out_of_range"), never the mangled symbol.
std::string typeName(const std::exception& e) {
  const char* mangled = typeid(e).name();
  int status = 0;
  char* dem = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = status == 0 && dem ? dem : mangled;
  std::free(dem);
  return name;
}
}  // namespace

void reportException(const char* where, const std::exception* e) {
  std::string text = std::string(where) + ": ";
  text += e ? typeName(*e) + ": " + e->what() : std::string("unknown exception");
  LogHub::write(LogKind::Exception, text, captureStack(2));
}

}  // namespace engine
