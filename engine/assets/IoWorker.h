#pragma once
// One background thread for file reads and archive parsing; results go back through MainQueue.
#include <functional>

namespace engine {

class IoWorker {
 public:
  static void run(std::function<void()> job);
  // Blocks until every job handed over so far has finished (tests step frames only then, so the
  // number of frames a load takes does not depend on the thread's speed).
  static void waitIdle();
};

}  // namespace engine
