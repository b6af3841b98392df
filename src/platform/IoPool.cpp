#include "src/platform/IoPool.h"

#include <optional>
#include <thread>
#include <vector>

namespace tessar {
namespace {

struct Pool {
  asio::io_context ctx{IoPool::kThreads};
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work{asio::make_work_guard(ctx)};
  std::vector<std::thread> threads;

  Pool() {
    for (int i = 0; i < IoPool::kThreads; ++i) threads.emplace_back([this] { ctx.run(); });
  }
};

// At exit the threads are stopped and joined, so none runs while statics are torn down.
struct Joiner {
  Pool* pool;
  ~Joiner() {
    pool->work.reset();
    pool->ctx.stop();
    for (auto& t : pool->threads) t.join();
  }
};

}  // namespace

asio::io_context& IoPool::context() {
  // The pool itself is never destroyed: a socket owned by a static may be closed after the
  // joiner has run, and must still find its I/O service.
  static Pool* pool = new Pool;
  static Joiner joiner{pool};
  return pool->ctx;
}

}  // namespace tessar
