#pragma once
// A plain HTTP server for one folder, bound to 127.0.0.1 only: the resource server that the hot
// update talks to in development and in tests. It runs on its own thread.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tessar::serve {

class StaticServer {
 public:
  explicit StaticServer(std::string root);
  ~StaticServer();
  StaticServer(const StaticServer&) = delete;
  StaticServer& operator=(const StaticServer&) = delete;

  // Called once per answered request with its method, path and status, on the server's threads.
  // Set before start().
  using RequestLog = std::function<void(const std::string& method, const std::string& path, int status)>;
  void setRequestLog(RequestLog log) { requestLog_ = std::move(log); }

  // Binds 127.0.0.1 on `port` (0: any free port) and starts serving; false when the folder is
  // missing or the port cannot be bound.
  bool start(int port = 0);
  void stop();
  bool running() const;
  int port() const { return port_; }
  std::string url() const;  // "http://127.0.0.1:<port>"
  const std::string& root() const { return root_; }

  // The paths asked for so far, as the client sent them (tests: what was downloaded).
  std::vector<std::string> requests() const;
  int requestCount(const std::string& path) const;
  void clearRequests();

 private:
  struct Impl;
  std::string root_;
  int port_ = 0;
  std::unique_ptr<Impl> impl_;
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  RequestLog requestLog_;
};

}  // namespace tessar::serve
