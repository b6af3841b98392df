#include "engine/lua/LuaWatchdog.h"

#include <lua.hpp>

#include "engine/lua/LuaStackCheck.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>

namespace engine::lua {
namespace {
// Instructions between two looks at the clock: rare enough to cost nothing measurable.
constexpr int kHookCount = 10000;

double steadySeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Entering a run costs a counter and a short copy: no clock read, no lock, no system call. The
// hook notes the start at its first look in a run; the exit thread times a run by watching its
// number stay the same.
struct Guard {
  // Written by the main thread, watched by the exit thread.
  std::atomic<uint64_t> run{0};       // odd while a run is in progress
  std::atomic<double> limit{Watchdog::kDefaultSeconds};
  // The outermost run's label; the caller keeps it alive for the run, and the exit thread reads
  // it only while the run's number shows the run still going.
  std::atomic<const char*> label{""};

  // Main thread only.
  int depth = 0;
  uint64_t hookRun = 0;  // the run whose start the hook noted
  double startedClock = 0;
  bool tripped = false;
  lua_State* trippedMain = nullptr;   // the main thread of the state whose hook was tightened
  std::map<void*, lua_State*> mains;  // by the allocator data that every thread of a state shares
  std::function<double()> clock;
  bool exitThreadStarted = false;
};

Guard& guard() {
  static Guard* g = new Guard();  // never destroyed: the exit thread may outlive static teardown
  return *g;
}

double now() {
  Guard& g = guard();
  return g.clock ? g.clock() : steadySeconds();
}

std::string seconds(double s) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", s);
  return buf;
}

void exitLoop() {
  Guard& g = guard();
  uint64_t seen = 0;
  double seenAt = 0;
  while (true) {
    double limit = g.limit.load(std::memory_order_relaxed);
    double poll = limit > 0 ? std::min(1.0, limit / 8) : 1.0;
    std::this_thread::sleep_for(std::chrono::duration<double>(poll));
    uint64_t run = g.run.load(std::memory_order_acquire);
    if (limit <= 0 || (run & 1) == 0) {
      seen = 0;
      continue;
    }
    if (run != seen) {
      seen = run;
      seenAt = steadySeconds();
      continue;
    }
    if (steadySeconds() - seenAt < 2 * limit) continue;
    char label[160];
    std::snprintf(label, sizeof label, "%s", g.label.load(std::memory_order_acquire));
    if (g.run.load(std::memory_order_acquire) != run) continue;  // it returned meanwhile
    std::fprintf(stderr,
                 "Lua watchdog: %s has not returned after %s s and cannot be interrupted; ending the run\n",
                 label, seconds(2 * limit).c_str());
    std::fflush(stderr);
    std::_Exit(Watchdog::kExitStatus);
  }
}

void hook(lua_State* L, lua_Debug*) {
  ENGINE_LUA_STACK_CHECK(L, 0);
  Guard& g = guard();
  double limit = g.limit.load(std::memory_order_relaxed);
  if (g.depth == 0 || limit <= 0) return;
  uint64_t run = g.run.load(std::memory_order_relaxed);
  if (g.hookRun != run) {
    g.hookRun = run;
    g.startedClock = now();
    return;
  }
  if (!g.tripped && now() - g.startedClock <= limit) return;
  if (!g.tripped) {
    // From now on every instruction interrupts, so a script's own pcall cannot hold the run.
    g.tripped = true;
    void* ud = nullptr;
    lua_getallocf(L, &ud);
    auto it = g.mains.find(ud);
    g.trippedMain = it != g.mains.end() ? it->second : nullptr;
    if (g.trippedMain) lua_sethook(g.trippedMain, hook, LUA_MASKCOUNT, 1);
  }
  luaL_where(L, 0);
  lua_pushfstring(L, "interrupted: %s ran longer than %s s", g.label.load(std::memory_order_relaxed), seconds(limit).c_str());
  lua_concat(L, 2);
  lua_error(L);
}
}  // namespace

void Watchdog::setLimit(double seconds) { guard().limit.store(seconds, std::memory_order_relaxed); }
double Watchdog::limit() { return guard().limit.load(std::memory_order_relaxed); }
void Watchdog::setClock(std::function<double()> clock) { guard().clock = std::move(clock); }
std::string Watchdog::running() {
  Guard& g = guard();
  return g.depth > 0 ? std::string(g.label.load(std::memory_order_relaxed)) : std::string();
}

void Watchdog::install(lua_State* L) {
  void* ud = nullptr;
  lua_getallocf(L, &ud);
  guard().mains[ud] = L;
  lua_sethook(L, hook, LUA_MASKCOUNT, kHookCount);
}

void Watchdog::uninstall(lua_State* L) {
  Guard& g = guard();
  void* ud = nullptr;
  lua_getallocf(L, &ud);
  g.mains.erase(ud);
  if (g.trippedMain == L) g.trippedMain = nullptr;
}

CallScope::CallScope(const char* label) {
  Guard& g = guard();
  if (g.depth++ > 0) return;
  g.tripped = false;
  g.label.store(label, std::memory_order_relaxed);
  // Only this thread writes the number: a plain release store, no locked instruction.
  g.run.store(g.run.load(std::memory_order_relaxed) + 1, std::memory_order_release);  // odd: in progress
  if (!g.exitThreadStarted && g.limit.load(std::memory_order_relaxed) > 0) {
    g.exitThreadStarted = true;
    std::thread(exitLoop).detach();
  }
}

CallScope::~CallScope() {
  Guard& g = guard();
  if (--g.depth > 0) return;
  if (g.trippedMain) lua_sethook(g.trippedMain, hook, LUA_MASKCOUNT, kHookCount);
  g.trippedMain = nullptr;
  g.run.store(g.run.load(std::memory_order_relaxed) + 1, std::memory_order_release);  // even: idle
}

bool CallScope::active() { return guard().depth > 0; }

}  // namespace engine::lua
