#include "engine/lua/LuaWatchdog.h"

#include <lua.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace engine::lua {
namespace {
// Instructions between two looks at the clock: rare enough to cost nothing measurable.
constexpr int kHookCount = 10000;

double steadySeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

struct Guard {
  std::mutex mutex;  // label_, startedSteady: shared with the exit thread
  std::condition_variable wake;
  std::string label;
  double startedSteady = 0;  // 0: no run in progress
  std::thread exitThread;
  bool exitThreadStarted = false;

  // Main thread only.
  int depth = 0;
  double startedClock = 0;
  bool tripped = false;
  double limit = Watchdog::kDefaultSeconds;
  std::function<double()> clock;
};

Guard& guard() {
  static Guard* g = new Guard();  // never destroyed: the exit thread may outlive static teardown
  return *g;
}

double now() {
  Guard& g = guard();
  return g.clock ? g.clock() : steadySeconds();
}

[[noreturn]] void endRun(const std::string& label, double seconds) {
  std::fprintf(stderr,
               "Lua watchdog: %s has not returned after %.0f s and cannot be interrupted; ending the run\n",
               label.c_str(), seconds);
  std::fflush(stderr);
  std::_Exit(Watchdog::kExitStatus);
}

void exitLoop() {
  Guard& g = guard();
  std::unique_lock lock(g.mutex);
  while (true) {
    double limit = g.limit;
    if (limit <= 0 || g.startedSteady == 0) {
      g.wake.wait(lock);
      continue;
    }
    double end = g.startedSteady + 2 * limit;
    double left = end - steadySeconds();
    if (left <= 0) endRun(g.label, 2 * limit);
    g.wake.wait_for(lock, std::chrono::duration<double>(left));
  }
}

void hook(lua_State* L, lua_Debug*) {
  Guard& g = guard();
  if (g.depth == 0 || g.limit <= 0) return;
  if (!g.tripped && now() - g.startedClock <= g.limit) return;
  g.tripped = true;  // from now on every look interrupts, also after a script's own pcall
  luaL_where(L, 0);
  lua_pushfstring(L, "interrupted: %s ran longer than %d s", g.label.c_str(), int(g.limit));
  lua_concat(L, 2);
  lua_error(L);
}
}  // namespace

void Watchdog::setLimit(double seconds) {
  Guard& g = guard();
  std::lock_guard lock(g.mutex);
  g.limit = seconds;
  g.wake.notify_all();
}
double Watchdog::limit() { return guard().limit; }
void Watchdog::setClock(std::function<double()> clock) { guard().clock = std::move(clock); }
std::string Watchdog::running() {
  Guard& g = guard();
  std::lock_guard lock(g.mutex);
  return g.startedSteady != 0 ? g.label : std::string();
}

void Watchdog::install(lua_State* L) { lua_sethook(L, hook, LUA_MASKCOUNT, kHookCount); }

CallScope::CallScope(const char* label) {
  Guard& g = guard();
  if (g.depth++ > 0) return;
  g.startedClock = now();
  g.tripped = false;
  std::lock_guard lock(g.mutex);
  g.label.assign(label);
  g.startedSteady = steadySeconds();
  if (!g.exitThreadStarted && g.limit > 0) {
    g.exitThreadStarted = true;
    g.exitThread = std::thread(exitLoop);
    g.exitThread.detach();
  }
  g.wake.notify_all();
}

CallScope::~CallScope() {
  Guard& g = guard();
  if (--g.depth > 0) return;
  std::lock_guard lock(g.mutex);
  g.startedSteady = 0;
}

bool CallScope::active() { return guard().depth > 0; }

}  // namespace engine::lua
