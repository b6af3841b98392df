#pragma once
// A limit on the wall-clock time of one run of Lua started by native code (a callback, a frame
// event, a routine step). Past the limit, a count hook interrupts interpreted Lua with an error
// naming the callback, and the frame goes on. Code the hook cannot reach (a loop compiled by the
// JIT, a native call that blocks) ends the process after twice the limit, with a message naming
// the callback and exit status kExitStatus.
#include <functional>
#include <string>

struct lua_State;

namespace engine::lua {

class Watchdog {
 public:
  static constexpr double kDefaultSeconds = 30;
  static constexpr int kExitStatus = 5;

  // Seconds one run may take before it is interrupted; 0 turns the watchdog off.
  static void setLimit(double seconds);
  static double limit();
  // The clock the interrupt reads, in seconds (tests inject one; the default is steady time).
  // The process-ending check always reads steady time.
  static void setClock(std::function<double()> clock);
  // The label of the outermost run in progress, or empty.
  static std::string running();

  // Installs the count hook on a new state; uninstall before the state is closed.
  static void install(lua_State* L);
  static void uninstall(lua_State* L);
};

// Marks native code running Lua for `label` (what a script writer recognises: "Main",
// "OnUpdateFrame", "FrameEvent listener"), which must outlive the scope. Only the outermost
// scope is timed and named.
class CallScope {
 public:
  explicit CallScope(const char* label);
  explicit CallScope(const std::string& label) : CallScope(label.c_str()) {}
  ~CallScope();
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;
  static bool active();
};

}  // namespace engine::lua
