/*
 * Runs jobs one at a time, in the order pushed, on a single thread that starts with the first use.
 * One mutex guards the queue and both flags, and is not held while a job runs.
 */
#include "engine/assets/IoWorker.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace engine {
namespace {
class Worker {
 public:
  Worker() : thread_([this] { loop(); }) {}
  ~Worker() {
    {
      std::lock_guard lock(m_);
      stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  void waitIdle() {
    std::unique_lock lock(m_);
    idle_.wait(lock, [&] { return jobs_.empty() && !busy_; });
  }
  void push(std::function<void()> job) {
    {
      std::lock_guard lock(m_);
      jobs_.push_back(std::move(job));
    }
    cv_.notify_one();
  }

 private:
  void loop() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(m_);
        cv_.wait(lock, [&] { return stop_ || !jobs_.empty(); });
        // Stopping ends the loop only when the queue is empty, so jobs already pushed still run.
        if (jobs_.empty()) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
        // Set under the same lock as the pop; otherwise waitIdle could see an empty queue before
        // the job has run.
        busy_ = true;
      }
      try {
        job();
      } catch (...) {
        // A job reports its own failure through its result; nothing may escape the thread.
      }
      {
        std::lock_guard lock(m_);
        busy_ = false;
      }
      idle_.notify_all();
    }
  }
  std::mutex m_;
  std::condition_variable cv_;
  std::condition_variable idle_;
  bool busy_ = false;
  std::deque<std::function<void()>> jobs_;
  bool stop_ = false;
  // Declared last, so the other members exist before the thread uses them.
  std::thread thread_;
};

Worker& worker() {
  static Worker w;
  return w;
}
}  // namespace

void IoWorker::run(std::function<void()> job) { worker().push(std::move(job)); }

void IoWorker::waitIdle() { worker().waitIdle(); }

}  // namespace engine
