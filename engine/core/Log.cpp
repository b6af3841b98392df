/*
 * Echoes each log line to stderr while echo is on, then hands it to the subscribed listeners if it
 * was written on the main thread. The listeners and the delivering flag sit in one Hub behind a
 * mutex; the echo flag is atomic and needs no lock. Listeners run on a copy of the list with the
 * mutex released, so they may subscribe or unsubscribe from inside a call.
 */
#include "engine/core/Log.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <sstream>

#include "engine/core/Thread.h"

namespace engine {
namespace {
struct Hub {
  std::mutex mutex;
  std::map<int, LogHub::Listener> listeners;
  int nextId = 1;
  bool delivering = false;
};
Hub& hub() {
  static Hub h;
  return h;
}
std::atomic<bool> g_echo{true};
}  // namespace

const char* logKindName(LogKind kind) {
  switch (kind) {
    case LogKind::Error: return "Error";
    case LogKind::Assert: return "Assert";
    case LogKind::Warning: return "Warning";
    case LogKind::Log: return "Log";
    case LogKind::Exception: return "Exception";
  }
  return "Log";
}

int LogHub::subscribe(Listener listener) {
  auto& h = hub();
  std::lock_guard lock(h.mutex);
  int id = h.nextId++;
  h.listeners.emplace(id, std::move(listener));
  return id;
}

void LogHub::unsubscribe(int id) {
  auto& h = hub();
  std::lock_guard lock(h.mutex);
  h.listeners.erase(id);
}

void LogHub::setEcho(bool on) { g_echo = on; }
bool LogHub::echo() { return g_echo; }

void LogHub::write(LogKind kind, std::string text, std::string stack) {
  // Skipping 2 frames leaves out captureStack and write themselves.
  if (stack.empty() && (kind == LogKind::Error || kind == LogKind::Exception || kind == LogKind::Assert))
    stack = captureStack(2);
  if (g_echo) {
    std::fprintf(stderr, "[%s] %s\n", logKindName(kind), text.c_str());
  }
  // Lines from other threads stop here, after the echo.
  if (!isMainThread()) return;
  auto& h = hub();
  std::vector<Listener> copy;
  {
    std::lock_guard lock(h.mutex);
    // A listener that logs must not recurse into itself.
    if (h.delivering) return;
    // A listener removed during delivery still gets this line, since the copy holds it.
    for (auto& [id, l] : h.listeners) copy.push_back(l);
    h.delivering = true;
  }
  LogLine line{kind, std::move(text), std::move(stack)};
  for (auto& l : copy) {
    try {
      l(line);
    } catch (...) {
    }
  }
  std::lock_guard lock(h.mutex);
  h.delivering = false;
}

std::string captureStack(int skipFrames) {
  void* frames[32];
  int n = backtrace(frames, 32);
  char** symbols = backtrace_symbols(frames, n);
  std::ostringstream out;
  for (int i = skipFrames; i < n && symbols; ++i) {
    std::string s = symbols[i];
    auto open = s.find('(');
    auto plus = s.find('+', open);
    // "app(_Z3foov+0x1a)" gives "_Z3foov", printed as foo(); "app(+0x1a)" has no name, so its raw
    // text stays.
    if (open != std::string::npos && plus != std::string::npos && plus > open + 1) {
      std::string mangled = s.substr(open + 1, plus - open - 1);
      int status = 0;
      char* dem = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
      if (status == 0 && dem) s = dem;
      std::free(dem);
    }
    out << "  at " << s << "\n";
  }
  std::free(symbols);
  return out.str();
}

}  // namespace engine
