// The stack scope check: a wrong count stops the program at once; a Lua error or C++ exception
// leaving a checked scope is not a fault.
#include <gtest/gtest.h>

#include <stdexcept>

#include "LuaFixture.h"
#include "engine/lua/LuaStackCheck.h"

#ifdef ENGINE_LUA_STACK_CHECKS
namespace {

// The argument stays at the bottom of the stack and one result goes on top, so the scope ends
// exactly one higher. A non-number makes luaL_checknumber raise before the push, so 'x' leaves by
// a Lua error while 21 returns 42.
int pushesOne(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 1);
  lua_pushnumber(L, luaL_checknumber(L, 1) * 2);
  return 1;
}
// Lua itself would accept this, since returning 1 hands over only the top value. The check alone
// sees a move of 2 against the declared 1.
int leavesAnExtraValue(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 1);
  lua_pushnil(L);
  lua_pushnumber(L, 1);
  return 1;
}
// Two values are up when the error leaves, against a count of 1, so comparing counts on this way
// out would stop the program.
int raisesAfterPushing(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 1);
  lua_pushnil(L);
  lua_pushnil(L);
  return luaL_error(L, "refused");
}
int throwsThroughTheScope(lua_State* L) {
  try {
    // The scope lies inside the try block, so the exception leaves it with one value pushed
    // against a count of 0.
    ENGINE_LUA_STACK_CHECK(L, 0);
    lua_pushnil(L);
    throw std::runtime_error("native failure");
  } catch (const std::exception& e) {
    lua_pushstring(L, e.what());
  }
  // Raised after the handler has ended, so a Lua error that jumps out cannot skip the destruction
  // of the caught exception.
  return lua_error(L);
}
int branchCounts(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 1);
  if (lua_toboolean(L, 1)) {
    lua_pushnil(L);
    lua_pushstring(L, "two");
    // Replaces the count of 1 for this exit only; the path below still answers to the 1 declared
    // at the top.
    ENGINE_LUA_STACK_EXPECT(2);
    return 2;
  }
  lua_pushstring(L, "one");
  return 1;
}

class StackCheck : public lua_testing::LuaTest {
 protected:
  void SetUp() override {
    LuaTest::SetUp();
    const luaL_Reg fns[] = {{"pushesOne", pushesOne},
                            {"leavesAnExtraValue", leavesAnExtraValue},
                            {"raisesAfterPushing", raisesAfterPushing},
                            {"throwsThroughTheScope", throwsThroughTheScope},
                            {"branchCounts", branchCounts}};
    for (const luaL_Reg& r : fns) {
      lua_pushcfunction(L(), r.func);
      lua_setglobal(L(), r.name);
    }
  }
};

TEST_F(StackCheck, RightCountsErrorsAndExceptionsPass) {
  struct Case {
    const char* code;
    const char* expected;
  } cases[] = {
      {"return tostring(pushesOne(21))", "42"},
      {"return select(2, pcall(pushesOne, 'x'))", "bad argument #1"},
      {"return select(2, pcall(raisesAfterPushing))", "refused"},
      {"return select(2, pcall(throwsThroughTheScope))", "native failure"},
      {"local a, b = branchCounts(true) return b", "two"},
      {"return branchCounts(false)", "one"},
      // a coroutine's error unwinds the checked frame on its own stack
      {"return select(2, coroutine.resume(coroutine.create(function() pushesOne({}) end)))", "bad argument #1"},
  };
  for (const Case& c : cases) {
    engine::ValueArray r = run(c.code);
    ASSERT_FALSE(r.empty()) << c.code;
    EXPECT_NE(r[0].toText().find(c.expected), std::string::npos) << c.code << " gave " << r[0].toText();
  }
}

TEST_F(StackCheck, AWrongCountStopsWithTheFileAndLine) {
  // The threadsafe style runs the test binary again for the dying statement instead of continuing
  // in a plain fork of this process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(run("leavesAnExtraValue()"), "StackCheckTest.cpp:[0-9]+: Lua stack check failed: the stack moved by 2, expected 1");
}

}  // namespace
#endif
