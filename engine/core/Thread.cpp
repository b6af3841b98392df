/*
 * Jobs posted to one mutex-guarded list run in posting order on the thread that calls drain().
 */
#include "engine/core/Thread.h"

#include <thread>

#include "engine/core/Barrier.h"

namespace engine {
namespace {
std::thread::id g_main = std::this_thread::get_id();
std::mutex g_qmutex;
std::vector<std::function<void()>> g_queue;
}  // namespace

void markMainThread() { g_main = std::this_thread::get_id(); }
bool isMainThread() { return std::this_thread::get_id() == g_main; }

void MainQueue::post(std::function<void()> fn) {
  std::lock_guard lock(g_qmutex);
  g_queue.push_back(std::move(fn));
}

void MainQueue::drain() {
  std::vector<std::function<void()>> jobs;
  {
    std::lock_guard lock(g_qmutex);
    // Swapping the list out lets jobs run without the lock, so a job may post another, which waits
    // for the next drain.
    jobs.swap(g_queue);
  }
  for (auto& j : jobs) guarded("MainQueue", j);
}

}  // namespace engine
