/*
 * Implements the shared test helpers: log capture, temporary folders, file access, guide examples
 * and the world fixture. The fixture resets core and platform state both before and after a test,
 * while its log member collects lines through a hub subscription that lasts as long as the fixture
 * object. File helpers create parent folders on writing and return the whole content on reading.
 */
#include "support/TestSupport.h"

#include "engine/core/CoreClasses.h"
#include "engine/platform/PlatformState.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>

#include "engine/core/Thread.h"

namespace testing_support {

RefusingPort::RefusingPort() {
  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  // The port in the address is zero, so the system picks a free one and getsockname() reads it
  // back. If a step fails, port_ stays 0.
  if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port_ = ntohs(a.sin_port);
}

RefusingPort::~RefusingPort() {
  if (fd_ >= 0) ::close(fd_);
}

LogCapture::LogCapture() {
  // The hub's callback holds this object's address, so the destructor must unsubscribe before the
  // lines go away.
  id_ = engine::LogHub::subscribe([this](const engine::LogLine& l) { lines_.push_back(l); });
}
LogCapture::~LogCapture() { engine::LogHub::unsubscribe(id_); }
bool LogCapture::contains(const std::string& f) const { return count(f) > 0; }
bool LogCapture::contains(engine::LogKind kind, const std::string& f) const {
  for (auto& l : lines_)
    if (l.kind == kind && l.text.find(f) != std::string::npos) return true;
  return false;
}
// Counts matching lines, not occurrences: a line holding the fragment twice adds one.
int LogCapture::count(const std::string& f) const {
  int n = 0;
  for (auto& l : lines_)
    if (l.text.find(f) != std::string::npos) ++n;
  return n;
}

TempDir::TempDir() {
  std::random_device rd;
  auto base = std::filesystem::temp_directory_path();
  for (;;) {
    path_ = base / ("tessar-test-" + std::to_string(rd()));
    // create_directories() returns false for a folder that already exists, so the loop draws
    // another name. This matters because the destructor deletes the whole tree.
    if (std::filesystem::create_directories(path_)) break;
  }
}
TempDir::~TempDir() {
  std::error_code ec;
  // The error_code form does not report a failed removal by throwing, which would end the program
  // if it left a destructor.
  std::filesystem::remove_all(path_, ec);
}

void writeFile(const std::filesystem::path& p, const std::string& content) {
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary);
  f << content;
}

// A file that cannot be opened reads as "", the same as an empty one; callers that care must check
// existence themselves.
std::string readFile(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

std::filesystem::path sourceDir() {
  const char* s = std::getenv("TESSAR_SOURCE_DIR");
  return s ? s : ".";
}

std::vector<GuideExample> luaGuideExamples() {
  std::string doc = readFile(sourceDir() / "docs/lua-api.md");
  // The lazy [\s\S]*? crosses line ends and stops at the first closing fence, so neighbouring
  // examples are not merged. Names may hold only lower-case letters and hyphens.
  std::regex block(R"(<!-- example: ([a-z-]+) -->\n```lua\n([\s\S]*?)```)");
  std::vector<GuideExample> out;
  for (std::sregex_iterator it(doc.begin(), doc.end(), block), end; it != end; ++it)
    out.push_back({(*it)[1].str(), (*it)[2].str()});
  return out;
}

std::string luaGuideExample(const std::string& name) {
  for (const GuideExample& e : luaGuideExamples())
    if (e.name == name) return e.code;
  ADD_FAILURE() << "no example " << name << " in docs/lua-api.md";
  return "";
}

void stepFrames(int n, float dt) {
  for (int i = 0; i < n; ++i) engine::Runtime::step(dt);
}

void WorldTest::SetUp() {
  engine::markMainThread();
  engine::LogHub::setEcho(false);
  engine::resetCoreState();
  engine::resetPlatformState();
}
// Whatever a test changed of the world, the device, the folders or the preferences goes back,
// however the test ended.
void WorldTest::TearDown() {
  engine::resetCoreState();
  engine::resetPlatformState();
}

}  // namespace testing_support
