/*
 * Hands out thread numbers from 1, in the order threads first ask; each thread keeps its own.
 */
#include "src/resources/ThreadNumber.h"

#include <atomic>

namespace tessar {

int32_t currentThreadNumber() {
  static std::atomic<int32_t> next{1};
  thread_local int32_t mine = next++;
  return mine;
}

}  // namespace tessar
