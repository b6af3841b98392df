#include "engine/core/Barrier.h"

#include <typeinfo>

namespace engine {

void reportException(const char* where, const std::exception* e) {
  std::string text = std::string(where) + ": ";
  text += e ? std::string(typeid(*e).name()) + ": " + e->what() : std::string("unknown exception");
  LogHub::write(LogKind::Exception, text, captureStack(2));
}

}  // namespace engine
