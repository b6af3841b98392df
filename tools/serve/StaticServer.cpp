/*
 * Serves a folder over HTTP with httplib, listening on a thread of its own. The start method sets
 * up the server in a local object and stores it only once it is listening, so a failed start
 * leaves the instance stopped. Handlers append request paths under a mutex, which the query
 * methods also take.
 */
#include "tools/serve/StaticServer.h"

#include <httplib.h>

#include <algorithm>
#include <filesystem>
#include <thread>

namespace tessar::serve {

struct StaticServer::Impl {
  httplib::Server server;
  std::thread thread;
};

StaticServer::StaticServer(std::string root) : root_(std::move(root)) {}

StaticServer::~StaticServer() { stop(); }

bool StaticServer::start(int port) {
  // A second start while running changes nothing and ignores the given port.
  if (impl_) return true;
  std::error_code ec;
  if (!std::filesystem::is_directory(root_, ec)) return false;
  auto impl = std::make_unique<Impl>();
  // The mount point refuses paths that climb out of the folder.
  if (!impl->server.set_mount_point("/", root_)) return false;
  impl->server.set_tcp_nodelay(true);
  // Recorded before the answer goes out: a client that has its answer finds the request counted.
  impl->server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
    std::lock_guard lock(mutex_);
    requests_.push_back(req.path);
    // Unhandled lets the request go on to the mounted folder.
    return httplib::Server::HandlerResponse::Unhandled;
  });
  if (requestLog_)
    impl->server.set_logger([log = requestLog_](const httplib::Request& req, const httplib::Response& res) {
      // The logger holds its own copy of the callback, so one set later takes effect at the next
      // start.
      log(req.method, req.path, res.status);
    });
  if (port == 0) {
    // Binding happens before the thread starts, so a failure can be returned to the caller and the
    // port is already known.
    port_ = impl->server.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) return false;
  } else {
    if (!impl->server.bind_to_port("127.0.0.1", port)) return false;
    port_ = port;
  }
  // This pointer stays valid when impl is moved below, because only the ownership moves and not
  // the object.
  httplib::Server* srv = &impl->server;
  impl->thread = std::thread([srv] { srv->listen_after_bind(); });
  while (!srv->is_running()) std::this_thread::yield();
  impl_ = std::move(impl);
  return true;
}

void StaticServer::stop() {
  if (!impl_) return;
  // The listening thread uses the server, so it must be stopped and joined before the object is
  // destroyed. The recorded requests remain.
  impl_->server.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
  impl_.reset();
}

bool StaticServer::running() const { return impl_ && impl_->server.is_running(); }

std::string StaticServer::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<std::string> StaticServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

int StaticServer::requestCount(const std::string& path) const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(std::count(requests_.begin(), requests_.end(), path));
}

void StaticServer::clearRequests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

}  // namespace tessar::serve
