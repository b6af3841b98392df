#pragma once
// The error barrier: one failing callback is logged at kind Exception and the frame goes on.
#include <exception>
#include <string>
#include <utility>

#include "engine/core/Log.h"

namespace engine {

void reportException(const char* where, const std::exception* e);

template <class F>
bool guarded(const char* where, F&& fn) {
  try {
    std::forward<F>(fn)();
    return true;
  } catch (const std::exception& e) {
    reportException(where, &e);
  } catch (...) {
    reportException(where, nullptr);
  }
  return false;
}

}  // namespace engine
