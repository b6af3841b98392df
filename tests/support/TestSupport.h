#pragma once
// Shared test helpers: a log capture, a temporary folder, a scope guard, and a fixture that gives
// every test a fresh world, device, folders and preferences.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"

namespace testing_support {

class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  const std::vector<engine::LogLine>& lines() const { return lines_; }
  bool contains(const std::string& fragment) const;
  bool contains(engine::LogKind kind, const std::string& fragment) const;
  int count(const std::string& fragment) const;
  void clear() { lines_.clear(); }

 private:
  int id_;
  std::vector<engine::LogLine> lines_;
};

class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  std::filesystem::path operator/(const std::string& p) const { return path_ / p; }

 private:
  std::filesystem::path path_;
};

void writeFile(const std::filesystem::path& p, const std::string& content);
std::string readFile(const std::filesystem::path& p);
std::filesystem::path sourceDir();  // the repository root

// The worked examples of docs/lua-api.md (blocks after "<!-- example: NAME -->"), in document order.
struct GuideExample {
  std::string name;
  std::string code;
};
std::vector<GuideExample> luaGuideExamples();
// One example's code; a test failure and "" when the guide has none of that name.
std::string luaGuideExample(const std::string& name);

// A loopback port that refuses every connection for as long as this lives: a socket bound to it
// but not listening holds it, so no other test's server can take it meanwhile.
class RefusingPort {
 public:
  RefusingPort();
  ~RefusingPort();
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_ = -1, port_ = 0;
};

// Runs `f` when the scope ends, on every way out (a failed ASSERT returns early).
template <class F>
class OnExit {
 public:
  explicit OnExit(F f) : f_(std::move(f)) {}
  ~OnExit() { f_(); }
  OnExit(const OnExit&) = delete;
  OnExit& operator=(const OnExit&) = delete;

 private:
  F f_;
};

// Steps n frames of dt seconds each.
void stepFrames(int n, float dt = 1.f / 30);

class WorldTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  LogCapture log;
};

}  // namespace testing_support
