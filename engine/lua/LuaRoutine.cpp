// Waiting routines started from Lua. A routine is a Lua coroutine resumed by a native routine on
// the state's routine host; inside it, Routine.wait/waitReal/nextFrame/endOfFrame/waitUntil yield
// a wait request that the native side awaits.
#include <lua.hpp>

#include "engine/core/Barrier.h"
#include "engine/core/Component.h"
#include "engine/lua/LuaStackCheck.h"
#include "engine/lua/LuaValue.h"
#include "engine/lua/LuaState.h"
#include "engine/lua/LuaWatchdog.h"

namespace engine::lua {
namespace {
// The number travels from the wait functions to runThread as the first yielded value, so both
// sides must agree on it.
enum Kind { kNextFrame = 1, kEndOfFrame, kSeconds, kRealSeconds, kUntil };

// The call scope covers a single resume and ends before the caller awaits anything, so it is not
// held open while the routine waits.
int resume(lua_State* co, int nargs, const std::string& label) {
  CallScope scope(label);
  return lua_resume(co, nargs);
}

// The traceback of a failed routine, built on the main state: the routine's own stack may be
// the one that overflowed.
std::string failure(lua_State* main, lua_State* co, const std::string& label) {
  // Copied first because it is the whole report when there is no main state or it cannot grow by
  // 40 slots.
  std::string msg = errorText(co, -1);
  std::string text = msg;
  if (main && lua_checkstack(main, 40)) {
    luaL_traceback(main, co, msg.c_str(), 0);
    if (const char* tb = lua_tostring(main, -1)) text = tb;
    lua_pop(main, 1);
  }
  return "Lua " + label + ": " + text;
}

// The parameters are taken by value so they live in the native routine's frame across waits. The
// thread reference keeps the Lua coroutine from being collected, which the bare co pointer cannot
// do, and the shared core can still be asked whether the state is open.
Routine runThread(std::shared_ptr<StateCore> core, [[maybe_unused]] Ref thread, lua_State* co, int nargs,
                  std::string label) {
  int status = resume(co, nargs, label);
  while (true) {
    if (status == 0) co_return;
    if (status != LUA_YIELD) {
      // The error value sits on the routine's stack, so the text is built before that stack is
      // cleared.
      std::string text = failure(core->L, co, label);
      lua_settop(co, 0);
      throw LuaError(text);
    }
    // Routine.wait(2) arrives as 3, 2 and gives kSeconds with an amount of 2. A plain
    // coroutine.yield() brings no number and waits one frame.
    int kind = lua_gettop(co) >= 1 && lua_isnumber(co, 1) ? int(lua_tointeger(co, 1)) : kNextFrame;
    double amount = lua_gettop(co) >= 2 ? lua_tonumber(co, 2) : 0;
    Function pred;
    // The predicate needs its own reference before the next line clears the stack.
    if (kind == kUntil) pred = Function(co, 2);
    lua_settop(co, 0);
    switch (kind) {
      case kEndOfFrame: co_await endOfFrame(); break;
      case kSeconds: co_await seconds(float(amount)); break;
      case kRealSeconds: co_await realSeconds(float(amount)); break;
      case kUntil: {
        bool failed = false;
        co_await until([&pred, &failed] {
          // Both a true condition and a failed one end the wait; the flag tells them apart
          // afterwards. No result or nil means keep waiting.
          if (failed) return true;
          try {
            ValueArray r = pred.call();
            return !r.empty() && !r[0].isNull() && r[0].asBool();
          } catch (const std::exception& e) {
            reportException("Lua routine condition", &e);
            failed = true;
            return true;
          }
        });
        if (failed) co_return;
        break;
      }
      default: co_await nextFrame(); break;
    }
    if (!core || !core->L) co_return;  // the state closed while waiting
    // Resumed with no arguments, so a wait call returns nothing to the script.
    status = resume(co, 0, label);
  }
}

int start(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 1);
  checkType(L, 1, LUA_TFUNCTION);
  State* s = State::of(L);
  Component* host = s ? s->routineHost() : nullptr;
  if (!host) return luaL_error(L, "Routine.start: no routine host");
  int nargs = lua_gettop(L) - 1;
  std::string label = functionLabel(L, 1);
  if (label.rfind("function", 0) == 0) label.replace(0, 8, "routine");
  lua_State* co = lua_newthread(L);
  // Taken before the pop, which removes the new thread from the stack that was keeping it alive.
  Ref thread(L, -1);
  lua_pop(L, 1);
  lua_checkstack(co, nargs + 1);
  lua_pushvalue(L, 1);
  lua_xmove(L, co, 1);
  // For start(f, a, b) the coroutine's stack becomes f, a, b with nargs 2, the layout lua_resume
  // expects.
  for (int i = 2; i <= nargs + 1; ++i) {
    lua_pushvalue(L, i);
    lua_xmove(L, co, 1);
  }
  RoutineId id = host->startRoutine(runThread(s->core(), std::move(thread), co, nargs, std::move(label)));
  lua_pushnumber(L, lua_Number(id));
  return 1;
}

int stop(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 0);
  auto id = static_cast<RoutineId>(checkNumber(L, 1));
  State* s = State::of(L);
  if (Component* host = s ? s->routineHost() : nullptr) host->stopRoutine(id);
  return 0;
}

// Expects exactly the extra values on the stack, and slides the kind beneath them.
int yieldKind(lua_State* L, int kind, int extra) {
  lua_pushnumber(L, kind);
  lua_insert(L, 1);
  return lua_yield(L, 1 + extra);
}
int nextFrameFn(lua_State* L) {
  lua_settop(L, 0);
  ENGINE_LUA_STACK_CHECK(L, 1);
  return yieldKind(L, kNextFrame, 0);
}
int endOfFrameFn(lua_State* L) {
  lua_settop(L, 0);
  ENGINE_LUA_STACK_CHECK(L, 1);
  return yieldKind(L, kEndOfFrame, 0);
}
int waitFn(lua_State* L) {
  double s = checkNumber(L, 1);
  lua_settop(L, 0);
  ENGINE_LUA_STACK_CHECK(L, 2);
  lua_pushnumber(L, s);
  return yieldKind(L, kSeconds, 1);
}
int waitRealFn(lua_State* L) {
  double s = checkNumber(L, 1);
  lua_settop(L, 0);
  ENGINE_LUA_STACK_CHECK(L, 2);
  lua_pushnumber(L, s);
  return yieldKind(L, kRealSeconds, 1);
}
int waitUntilFn(lua_State* L) {
  checkType(L, 1, LUA_TFUNCTION);
  // Drops surplus arguments, so the predicate lands at index 2 once the kind is inserted.
  lua_settop(L, 1);
  ENGINE_LUA_STACK_CHECK(L, 1);
  return yieldKind(L, kUntil, 1);
}
}  // namespace

void openRoutines(lua_State* L) {
  static const luaL_Reg fns[] = {{"start", start},         {"stop", stop},       {"nextFrame", nextFrameFn},
                                 {"endOfFrame", endOfFrameFn}, {"wait", waitFn}, {"waitReal", waitRealFn},
                                 {"waitUntil", waitUntilFn}, {nullptr, nullptr}};
  luaL_register(L, "Routine", fns);
  // luaL_register leaves the Routine table on top, so each function is fetched back from it to be
  // named.
  for (const luaL_Reg* r = fns; r->name; ++r) {
    lua_getfield(L, -1, r->name);
    nameFunction(L, -1, std::string("Routine.") + r->name);
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
}

}  // namespace engine::lua
