#pragma once
// The small thread pool that runs every socket's completions. It lives until the process ends:
// sockets still held by statics at exit must find their I/O service alive.
#include <asio.hpp>

namespace tessar {

class IoPool {
 public:
  static constexpr int kThreads = 2;
  static asio::io_context& context();
};

}  // namespace tessar
