#pragma once
// One thread owns the world. Workers hand results back through MainQueue, drained once a frame.
#include <functional>
#include <mutex>
#include <vector>

namespace engine {

void markMainThread();
bool isMainThread();

class MainQueue {
 public:
  static void post(std::function<void()> fn);
  static void drain();  // main thread; each job behind the barrier
};

}  // namespace engine
