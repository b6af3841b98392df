#pragma once
// One background thread for file reads and archive parsing; results go back through MainQueue.
#include <functional>

namespace engine {

class IoWorker {
 public:
  static void run(std::function<void()> job);
};

}  // namespace engine
