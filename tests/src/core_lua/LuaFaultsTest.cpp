// Scripts that overflow the stack, never return or replace the functions the system calls: the
// host logs what a script writer can act on and the frame goes on.
#include <gtest/gtest.h>

#include "HostFixture.h"
#include "engine/core/Barrier.h"
#include "engine/core/World.h"
#include "src/core/Util.h"

using namespace tessar;
using testing_support::stepFrames;

namespace {
using LuaFaults = core_lua_testing::HostTest;

constexpr const char* kRecurse = "local function deep(n) return deep(n + 1) + 1 end\n";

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
    addFile("lua/bootstrap.lua", testing_support::readFile(testing_support::sourceDir() / "content/files/lua/bootstrap.lua"));
    addFile("lua/main.lua", std::string(kRecurse) + "function Init() end\n" + c.main);
    listFiles();
    LuaManager* m = startManager();
    engine::guarded("test InitStart", [&] { m->InitStart(); });
    stepFrames(2, 0.05f);
    EXPECT_TRUE(log.contains("Main.lua:1: stack overflow"));
    EXPECT_FALSE(log.contains("error in error handling"));
    if (std::string(c.where) == "frame listener") {
      EXPECT_EQ(run("return frames")[0].asNumber(), 2);
    }
    if (std::string(c.where) == "OnUpdateFrame") {
      EXPECT_GE(run("return steps")[0].asNumber(), 4);
    }
    engine::destroy(holder);
    stepFrames(1);
  }
}
}  // namespace
