// The state: scripts through the reader, protected calls with tracebacks, lookups by dotted
// name, references across close, waiting routines started from Lua.
#include <gtest/gtest.h>

#include "LuaFixture.h"
#include "engine/core/World.h"

using namespace engine;
using namespace engine::lua;
using testing_support::stepFrames;

namespace {
using LuaState = lua_testing::LuaTest;

TEST_F(LuaState, RequireDofileAndStartReadThroughTheReader) {
  // The dots of a module name become slashes, so require 'UI.Panel' is answered by this key.
  reader->files["UI/Panel"] = "local M = {} function M.size() return 3 end return M";
  // The counter rises with each execution. One run from C++ and one from Lua must give 2, which
  // shows that dofile does not cache as require does.
  reader->files["Main.lua"] = "mainRan = (mainRan or 0) + 1 return 'main', 2";
  state->start();
  EXPECT_EQ(reader->asked.front(), "Bootstrap.lua");
  auto r = run("local p = require 'UI.Panel'; return p.size(), require('UI.Panel') == p");
  EXPECT_EQ(r[0].asNumber(), 3);
  EXPECT_TRUE(r[1].asBool()) << "require caches the module";
  auto d = state->doFile("Main.lua");
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0].asString(), "main");
  run("dofile('Main.lua')");
  EXPECT_EQ(run("return mainRan")[0].asNumber(), 2);
  // A missing file gives nil from loadfile, while require and doFile raise for the same reason.
  EXPECT_TRUE(run("return loadfile('Missing.lua') == nil")[0].asBool());
  std::string err = runError("require 'No.Such'");
  EXPECT_NE(err.find("module 'No.Such' not found"), std::string::npos) << err;
  EXPECT_NE(err.find("No/Such"), std::string::npos);
  EXPECT_THROW(state->doFile("Missing.lua"), LuaError);
}

TEST_F(LuaState, NothingLoadsFromDiskPathsOrSharedObjects) {
  auto r = run("return package.path, package.cpath, #package.loaders");
  EXPECT_EQ(r[0].asString(), "");
  EXPECT_EQ(r[1].asString(), "");
  // Lua 5.1 normally has four loaders, two of which look for shared objects through cpath. The
  // empty paths and the shorter list are checked together because scripts may come only through
  // the reader.
  EXPECT_EQ(r[2].asNumber(), 2);
}

TEST_F(LuaState, ErrorsCarryTheMessageAndATraceback) {
  reader->files["Bad.lua"] = "local function inner() error('broken here') end\nfunction outer() inner() end\n";
  state->doFile("Bad.lua");
  Function f = state->getFunction("outer");
  ASSERT_TRUE(f);
  try {
    f.call();
    FAIL() << "expected a Lua error";
  } catch (const LuaError& e) {
    std::string m = e.what();
    EXPECT_NE(m.find("Bad.lua:1: broken here"), std::string::npos) << m;
    EXPECT_NE(m.find("stack traceback"), std::string::npos) << m;
    EXPECT_NE(m.find("in function 'inner'"), std::string::npos) << m;
  }
  EXPECT_EQ(lua_gettop(L()), 0) << "a failed call leaves the stack as it was";
  reader->files["Syntax.lua"] = "function (";
  EXPECT_THROW(state->doFile("Syntax.lua"), LuaError);
  // The raised value is a table, not a string, and the script's own pcall catches it, so no
  // LuaError reaches C++ here.
  auto r = run("return pcall(error, setmetatable({}, {__tostring = function() return 'custom' end}))");
  EXPECT_FALSE(r[0].asBool());
}

TEST_F(LuaState, FunctionsAreFoundByDottedNameAndMissingOnesLogged) {
  run("UI = { UIBattle = { f = function(x) return x + 1 end } } function g() return 'g' end");
  Function f = state->getFunction("UI.UIBattle.f");
  ASSERT_TRUE(f);
  EXPECT_EQ(f.call({1})[0].asNumber(), 2);
  EXPECT_EQ(state->getFunction("g").call()[0].asString(), "g");
  // The four names fail at different points: the last key, the first table, a step into a function
  // as if it were a table, and a plain global.
  for (const char* missing : {"UI.UIBattle.nope", "NoTable.f", "UI.UIBattle.f.x", "nothing"}) {
    // Cleared for each name, so a message left by an earlier lookup cannot satisfy the check.
    log.clear();
    EXPECT_FALSE(state->getFunction(missing)) << missing;
    EXPECT_TRUE(log.contains(std::string("Lua function not found: ") + missing)) << missing;
  }
  // Strict-globals scripts raise on unknown names. The lookup runs this handler, so it has to be
  // protected and turn the error into an empty function plus a log entry.
  run("setmetatable(_G, {__index = function(_, k) error('strict: ' .. k) end})");
  EXPECT_FALSE(state->getFunction("undeclared")) << "a failing lookup reads as missing";
  EXPECT_TRUE(log.contains("strict: undeclared"));
}

TEST_F(LuaState, ReferencesAreCountedAndHarmlessAfterClose) {
  run("t = { a = 1 } function h() return 5 end");
  // Counts are taken relative to this base because the state may already hold references of its
  // own.
  long base = state->liveRefs();
  Table t = state->getTable("t");
  Function h = state->getFunction("h");
  // A copy takes a reference of its own: t, h and copy make three. Resetting the copy gives back
  // one and leaves t usable.
  Table copy = t;
  EXPECT_EQ(state->liveRefs(), base + 3);
  copy.reset();
  EXPECT_EQ(state->liveRefs(), base + 2);
  EXPECT_EQ(t.get("a").asNumber(), 1);
  state->close();
  // The two still held are t and h. They outlive the state, so from here reads give null and calls
  // throw.
  EXPECT_TRUE(log.contains("still holds 2 Lua reference(s)"));
  EXPECT_FALSE(t.valid());
  EXPECT_TRUE(t.get("a").isNull());
  EXPECT_THROW(h.call(), LuaError);
  t.reset();  // releasing into a closed state does nothing
  EXPECT_FALSE(state->getFunction("h"));
  EXPECT_THROW(state->doString("return 1"), LuaError);
}

TEST_F(LuaState, StackRoomIsCheckedBeforeVariableCounts) {
  // Ten million slots are far past Lua's stack limit, so the request must fail as a LuaError
  // before anything is pushed.
  EXPECT_THROW(ensureStack(L(), 10000000), LuaError);
  run("function count(...) return select('#', ...) end");
  // Lua promises a C function only 20 free slots, so passing 300 arguments works only if the call
  // makes room first.
  ValueArray many(300, Value(1));
  EXPECT_EQ(state->getFunction("count").call(many)[0].asNumber(), 300);
}

// An empty component; the routine tests need one only as the owner on which routines run.
class Host : public Component {
  ENGINE_CLASS(Host, Component)
};

TEST_F(LuaState, RoutinesStartedFromLuaWaitOnTheirHost) {
  auto* host = SceneObject::create("host")->addComponent<Host>();
  state->setRoutineHost(host);
  run(R"(
    trace = {}
    Routine.start(function(tag)
      trace[#trace + 1] = tag .. 1
      Routine.nextFrame()
      trace[#trace + 1] = tag .. 2
      Routine.wait(0.1)
      trace[#trace + 1] = tag .. 3
      Routine.waitUntil(function() return go end)
      trace[#trace + 1] = tag .. 4
    end, 'r')
  )");
  auto size = [&] { return run("return #trace")[0].asNumber(); };
  EXPECT_EQ(size(), 1) << "the first segment runs inside start";
  // The first frame resumes nextFrame, records the second entry and starts the 0.1 second wait.
  stepFrames(1, 0.02f);
  EXPECT_EQ(size(), 2);
  // Two frames add 0.04 seconds, short of 0.1, so the routine must still be waiting.
  stepFrames(2, 0.02f);
  EXPECT_EQ(size(), 2);
  // Four more bring the wait to 0.12 seconds, past 0.1. The routine then stops at waitUntil,
  // because the global go is still nil.
  stepFrames(4, 0.02f);
  EXPECT_EQ(size(), 3);
  run("go = true");
  stepFrames(1, 0.02f);
  EXPECT_EQ(run("return trace[4]")[0].asString(), "r4");
}

TEST_F(LuaState, RoutineErrorsAreLoggedAndStopOnlyThatRoutine) {
  auto* host = SceneObject::create("host")->addComponent<Host>();
  state->setRoutineHost(host);
  // The second routine counts once inside start and once in each of the two frames, giving 3. The
  // first one fails on the first frame, so a count of 3 proves that its error did not halt the
  // other.
  run(R"(
    ticks = 0
    Routine.start(function() Routine.nextFrame() error('routine broke') end)
    local id = Routine.start(function() while true do ticks = ticks + 1 Routine.nextFrame() end end)
    stopper = id
  )");
  stepFrames(2, 0.02f);
  EXPECT_TRUE(log.contains(LogKind::Exception, "routine broke"));
  EXPECT_TRUE(log.contains("stack traceback"));
  EXPECT_EQ(run("return ticks")[0].asNumber(), 3);
  // The id returned by start is the handle for stopping; two more frames must then leave the count
  // at 3.
  run("Routine.stop(stopper)");
  stepFrames(2, 0.02f);
  EXPECT_EQ(run("return ticks")[0].asNumber(), 3);
}

// No host is set in this test, so start must refuse with an error the script can see rather than
// drop the routine silently.
TEST_F(LuaState, RoutineWithoutHostIsALuaError) {
  EXPECT_NE(runError("Routine.start(function() end)").find("no routine host"), std::string::npos);
}
}  // namespace
