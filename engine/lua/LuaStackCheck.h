#pragma once
// A scope check of the Lua stack for hand-written Lua C functions and stack helpers (debug and
// test builds). Put it first in the function, with how far the stack moves by its end:
//
//   int luaFoo(lua_State* L) {
//     ENGINE_LUA_STACK_CHECK(L, 1);   // leaves one result
//     ...
//     return 1;
//   }
//   ENGINE_LUA_STACK_EXPECT(n);   // where the count is known only at the end (one branch of several)
//
// A wrong count aborts with the file and line. A Lua error or C++ exception leaving the scope
// is not a fault: the check is skipped then (Lua drops the frame's stack itself).
#include <lua.hpp>

namespace engine::lua {

#ifndef NDEBUG
#define ENGINE_LUA_STACK_CHECKS 1

class StackCheck {
 public:
  StackCheck(lua_State* L, int delta, const char* file, int line) noexcept;
  ~StackCheck();
  StackCheck(const StackCheck&) = delete;
  StackCheck& operator=(const StackCheck&) = delete;
  void expect(int delta) noexcept { delta_ = delta; }

 private:
  lua_State* L_;
  int top_;
  int delta_;
  const char* file_;
  int line_;
  unsigned long raises_;
  int exceptions_;
};

// How many Lua errors this thread has raised so far (what the check compares across its scope).
unsigned long luaErrorsRaised() noexcept;

#define ENGINE_LUA_STACK_CHECK(L, delta) \
  ::engine::lua::StackCheck engineLuaStackCheck_((L), (delta), __FILE__, __LINE__)
#define ENGINE_LUA_STACK_EXPECT(delta) engineLuaStackCheck_.expect(delta)
#else
#define ENGINE_LUA_STACK_CHECK(L, delta) static_cast<void>(L)
#define ENGINE_LUA_STACK_EXPECT(delta) static_cast<void>(0)
#endif

}  // namespace engine::lua
