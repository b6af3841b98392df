// Scripts that overflow the stack, never return or replace the functions the system calls: the
// host logs what a script writer can act on and the frame goes on.
#include <gtest/gtest.h>

#include "HostFixture.h"
#include "engine/core/Barrier.h"
#include "engine/core/World.h"
#include "src/core/Util.h"
#include "engine/lua/LuaWatchdog.h"

#include <lua.hpp>

#include <future>

using namespace tessar;
using testing_support::stepFrames;

namespace {
using LuaFaults = core_lua_testing::HostTest;

// The "+ 1" after the call keeps it from being a tail call, which would reuse its frame and never
// overflow. The function fills the first line of the script, so the errors are reported at
// Main.lua:1.
constexpr const char* kRecurse = "local function deep(n) return deep(n + 1) + 1 end\n";

// The first overflow is caught by pcall inside the routine and the second, after a resume, is not.
// Lua must have recovered its stack from the first for the second to be reported as an ordinary
// error.
TEST_F(LuaFaults, OverflowInARoutineAfterACaughtOneIsLoggedNotACrash) {
  startHost(std::string(kRecurse) + R"(
    function Init() end
    function Main()
      Routine.start(function()
        caught = not pcall(deep, 1)
        Routine.nextFrame()
        resumed = true
        deep(1)
      end)
    end)");
  stepFrames(2);
  EXPECT_TRUE(run("return caught")[0].asBool());
  EXPECT_TRUE(run("return resumed")[0].asBool());
  EXPECT_TRUE(log.contains(engine::LogKind::Exception, "Main.lua:1: stack overflow"));
}

TEST_F(LuaFaults, InfiniteRecursionIsLoggedAsStackOverflowWithItsLineAndTheFrameGoesOn) {
  struct Case {
    const char* where;
    const char* main;
  } cases[] = {
      {"Main", "function Main() deep(1) end"},
      {"frame listener", "function Main() FrameEvent:Add(function() frames = (frames or 0) + 1 deep(1) end) end"},
      {"OnUpdateFrame", "function Main() end function OnUpdateFrame() steps = (steps or 0) + 1 deep(1) end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    log.clear();
    // Every round lists the same two paths again. The list reader keeps the last entry for a
    // repeated path, so the new main script is the one recorded.
    addFile("lua/bootstrap.lua", testing_support::readFile(testing_support::sourceDir() / "content/files/lua/bootstrap.lua"));
    addFile("lua/main.lua", std::string(kRecurse) + "function Init() end\n" + c.main);
    listFiles();
    LuaManager* m = startManager();
    // An error in Main leaves InitStart as an exception. The guard logs it here, so the round can
    // go on to the frames and the checks.
    engine::guarded("test InitStart", [&] { m->InitStart(); });
    // Two frames of 0.05 s make 0.1 s, enough for at least four steps, while the frame listener
    // runs once per frame and so twice.
    stepFrames(2, 0.05f);
    EXPECT_TRUE(log.contains("Main.lua:1: stack overflow"));
    // This is what Lua reports when the message handler itself fails, for example for lack of
    // stack; the script writer would then lose the line number.
    EXPECT_FALSE(log.contains("error in error handling"));
    if (std::string(c.where) == "frame listener") {
      EXPECT_EQ(run("return frames")[0].asNumber(), 2);
    }
    if (std::string(c.where) == "OnUpdateFrame") {
      EXPECT_GE(run("return steps")[0].asNumber(), 4);
    }
    // The manager goes before the next round creates its own, so no listener or step function of
    // this script runs again.
    engine::destroy(holder);
    stepFrames(1);
  }
}
}  // namespace

namespace {
// Functions are replaced and removed while the host runs. Both the bridge and the step call must
// follow the current value, since a reference kept from the first lookup would go on calling the
// old function.
TEST_F(LuaFaults, TheSystemCallsTheFunctionLuaHasNowAndSaysWhenItIsGone) {
  startHost(R"(
    function Init() end
    function Main() end
    GameMain = {}
    function OnUpdateFrame() last = 'first' end
    function GameMain.Which() return 'first' end
  )");
  stepFrames(1, 0.02f);
  EXPECT_EQ(Util::ResultText(Util::CallMethod("GameMain", "Which"), 0, "Which"), "first");
  run("function GameMain.Which() return 'second' end function OnUpdateFrame() last = 'second' end");
  EXPECT_EQ(Util::ResultText(Util::CallMethod("GameMain", "Which"), 0, "Which"), "second");
  stepFrames(1, 0.02f);
  EXPECT_EQ(run("return last")[0].asString(), "second");
  // The new GameMain is empty and answers through __index: Meta gives a function and every other
  // name gives nil. Which must therefore count as missing, while Meta is found although the table
  // has no such field of its own.
  run("GameMain.Which = nil OnUpdateFrame = nil GameMain = setmetatable({}, { __index = function(_, k) return k == 'Meta' and function() return 'meta' end or nil end })");
  log.clear();
  EXPECT_FALSE(Util::CallMethod("GameMain", "Which").has_value());
  EXPECT_TRUE(log.contains("Lua function not found: GameMain.Which"));
  stepFrames(1, 0.02f);
  EXPECT_TRUE(log.contains("Lua function not found: OnUpdateFrame"));
  EXPECT_EQ(Util::ResultText(Util::CallMethod("GameMain", "Meta"), 0, "Meta"), "meta") << "a module table's __index is honoured";
}

TEST_F(LuaFaults, ErrorsNameTheRunningCallbackAndDescribeNonStringErrorObjects) {
  addFile("lua/bootstrap.lua", testing_support::readFile(testing_support::sourceDir() / "content/files/lua/bootstrap.lua"));
  addFile("lua/main.lua", R"(
    function Init() end
    function Main()
      if failMain then error(setmetatable({ code = 7 }, { __tostring = function(e) return 'quest error ' .. e.code end })) end
    end
    GameMain = { Fail = function() error({}) end }
    function OnUpdateFrame() if failStep then failStep = false error('step failed') end end
  )");
  listFiles();
  LuaManager* m = startManager();
  // The flag has to be set before InitStart, because Main reads it when it is called. The error
  // object is a table, so the message is taken from its __tostring, "quest error 7".
  m->Lua()->doString("failMain = true");
  try {
    m->InitStart();
    ADD_FAILURE() << "Main's error reaches the caller";
  } catch (const engine::lua::LuaError& e) {
    EXPECT_NE(std::string(e.what()).find("Lua Main: (error object is a table value: quest error 7)"), std::string::npos)
        << e.what();
  }
  run("failMain = false");
  // A start that failed in Main can be repeated on the same manager, and the cases below run on
  // the host it leaves.
  m->InitStart();
  struct Case {
    const char* setup;
    const char* logged;
  } cases[] = {
      {"failStep = true", "Lua OnUpdateFrame: Main.lua:7: step failed"},
      {"FrameEvent:Add(function() FrameEvent.list = {} error('frame failed') end)", "Lua FrameEvent listener: test:1: frame failed"},
      {"Routine.start(function() Routine.nextFrame() error(42) end)", "Lua routine at test:1: test:1: 42"},
      {"Routine.start(function() Routine.nextFrame() error(true) end)", "(error object is a boolean value)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setup);
    log.clear();
    run(c.setup);
    stepFrames(2, 0.02f);
    EXPECT_TRUE(log.contains(engine::LogKind::Exception, c.logged));
  }
  try {
    Util::CallMethod("GameMain", "Fail");
    ADD_FAILURE() << "the error reaches the caller";
  } catch (const engine::lua::LuaError& e) {
    EXPECT_NE(std::string(e.what()).find("Lua GameMain.Fail: (error object is a table value)"), std::string::npos) << e.what();
  }
}
}  // namespace

namespace {
// The watchdog's clock moves one second at each look, so a run trips it after a few looks.
class Watchdogged : public core_lua_testing::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    // The limit of 30 s is reached after about thirty looks at this clock, so the endless loops
    // end without the test waiting in real time.
    engine::lua::Watchdog::setClock([this] { return clock += 1; });
  }
  void TearDown() override {
    // The clock function captures this fixture, so it must be removed before the fixture and its
    // counter are gone.
    engine::lua::Watchdog::setClock(nullptr);
    HostTest::TearDown();
  }
  double clock = 0;
};

// The cases hang in Main, in a step, in a routine and in a listener whose own pcall sits inside a
// second endless loop. There a single interruption would be swallowed and the loop would start
// over, so it has to be raised until the callback is left.
TEST_F(Watchdogged, ALoopThatNeverEndsIsInterruptedWithItsCallbackAndTheFrameGoesOn) {
  struct Case {
    const char* where;
    const char* code;
    const char* logged;
  } cases[] = {
      {"Main", "function Main() while true do end end", "Main.lua:4: interrupted: Main ran longer than 30 s"},
      {"OnUpdateFrame", "function Main() end function OnUpdateFrame() steps = steps + 1 if steps == 2 then while true do end end end",
       "interrupted: OnUpdateFrame ran longer than 30 s"},
      {"routine", "function Main() Routine.start(function() Routine.nextFrame() while true do local x = {} end end) end",
       "interrupted: routine at Main.lua:4 ran longer than 30 s"},
      {"listener that catches", "function Main() FrameEvent:Add(function() while true do pcall(function() while true do end end) end end) end",
       "interrupted: FrameEvent listener ran longer than 30 s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    log.clear();
    addFile("lua/bootstrap.lua", testing_support::readFile(testing_support::sourceDir() / "content/files/lua/bootstrap.lua"));
    addFile("lua/main.lua", std::string("steps = 0\nframes = 0\nfunction Init() end\n") + c.code +
                                "\nFrameEvent:Add(function() frames = frames + 1 end)");
    listFiles();
    LuaManager* m = startManager();
    engine::guarded("test InitStart", [&] { m->InitStart(); });
    stepFrames(3, 0.04f);
    EXPECT_TRUE(log.contains(c.logged));
    // The interrupted callback must also be taken off the watchdog's list, or later looks would
    // still measure it.
    EXPECT_TRUE(engine::lua::Watchdog::running().empty());
    // When Main itself was interrupted the start may not have completed, so the frame count is
    // checked just where it did.
    if (m->m_IsInited) {
      EXPECT_GE(run("return frames")[0].asNumber(), 2) << "the frames go on";
    }
    if (std::string(c.where) == "OnUpdateFrame") {
      // Three frames of 0.04 s make 0.12 s. The second step hangs and is interrupted, and the
      // loop's condition holds for that step alone, so the later ones count on.
      EXPECT_GE(run("return steps")[0].asNumber(), 5) << "the next step calls it again";
    }
    engine::destroy(holder);
    stepFrames(1);
  }
}

int blockForever(lua_State*) {
  // The temporary promise lives until the end of this expression and is never fulfilled, so the
  // wait does not return. No Lua instruction runs meanwhile, which leaves a Lua hook no chance to
  // act.
  std::promise<void>().get_future().wait();
  return 0;
}

TEST(WatchdogDeathTest, CodeTheHookCannotReachEndsTheRunNamingTheCallback) {
  // The threadsafe style starts the child process afresh instead of continuing from a fork, which
  // matters when other threads are involved.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        engine::lua::Watchdog::setLimit(0.2);
        engine::lua::State state;
        lua_register(state.L(), "block", blockForever);
        state.doString("function Main() block() end");
        state.getFunction("Main").callVoid({}, "Main");
      },
      testing::ExitedWithCode(engine::lua::Watchdog::kExitStatus),
      "Lua watchdog: Main has not returned after 0.4 s and cannot be interrupted; ending the run");
}
}  // namespace
