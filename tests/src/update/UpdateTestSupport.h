#pragma once
// Helpers of the hot-update tests: a scriptable loopback HTTP server, zip archives built with
// libzip, and frame stepping until a condition holds (the wall-clock cap only guards a hang).
#include <httplib.h>
#include <zip.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/core/Runtime.h"

namespace update_test {

inline bool stepUntil(const std::function<bool()>& pred, int capSeconds = 30) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(capSeconds);
  while (!pred() && std::chrono::steady_clock::now() < end) {
    engine::Runtime::step(1.f / 30);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return pred();
}

inline bool waitFor(const std::function<bool()>& pred, int capSeconds = 30) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(capSeconds);
  while (!pred() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return pred();
}

class Loopback {
 public:
  Loopback() = default;
  ~Loopback() { stop(); }
  httplib::Server& srv() { return srv_; }
  void start() {
    port_ = srv_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { srv_.listen_after_bind(); });
    while (!srv_.is_running()) std::this_thread::yield();
  }
  void stop() {
    stopping = true;
    if (thread_.joinable()) {
      srv_.stop();
      thread_.join();
    }
  }
  std::string url(const std::string& path = "") const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  std::atomic<bool> stopping{false};

 private:
  httplib::Server srv_;
  std::thread thread_;
  int port_ = 0;
};

// Builds an archive at `path` with the entries in order; a name ending in "/" is a folder entry.
inline bool makeZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
  int err = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!za) return false;
  std::vector<std::string> keep;
  keep.reserve(entries.size());
  for (const auto& [name, data] : entries) {
    if (!name.empty() && name.back() == '/') {
      if (zip_dir_add(za, name.c_str(), ZIP_FL_ENC_RAW) < 0) return zip_discard(za), false;
      continue;
    }
    keep.push_back(data);
    zip_source_t* s = zip_source_buffer(za, keep.back().data(), keep.back().size(), 0);
    if (!s || zip_file_add(za, name.c_str(), s, ZIP_FL_ENC_RAW) < 0) return zip_discard(za), false;
  }
  return zip_close(za) == 0;
}

}  // namespace update_test
