// The frame looper passes frames, ends of frames and physics steps to the Lua event lists.
#include <gtest/gtest.h>

#include "LuaFixture.h"
#include "engine/core/World.h"
#include "engine/lua/LuaLooper.h"

using namespace engine;
using namespace engine::lua;
using testing_support::stepFrames;

namespace {
// Starts the Lua state before the looper is created. The looper has no state at this point: each
// test calls setState itself once its script has run.
class LooperTest : public lua_testing::LuaTest {
 protected:
  void SetUp() override {
    LuaTest::SetUp();
    state->start();
    looper = SceneObject::create("looper")->addComponent<Looper>();
  }
  Looper* looper = nullptr;
};

TEST_F(LooperTest, EventsReachTheLuaListsInFrameOrder) {
  // The physics listener is added with counter as a second argument, so it is called with that
  // table as self ahead of the step length. The other listeners are added without one and get no
  // self.
  run(R"(
    seen = {}
    FrameEvent:Add(function(dt) seen[#seen + 1] = 'frame' lastDt = dt end)
    EndOfFrameEvent:Add(function() seen[#seen + 1] = 'end' end)
    local counter = { n = 0 }
    PhysicsStepEvent:Add(function(self, step) self.n = self.n + 1 seen[#seen + 1] = 'step' stepDt = step end, counter)
    physics = counter
  )");
  looper->setState(state.get());
  // A frame of 0.04 s has room for two physics steps of 0.02 s, and both run ahead of the frame
  // event, hence "step,step,frame,end".
  stepFrames(1, 0.04f);
  auto r = run("return table.concat(seen, ','), lastDt, stepDt, physics.n");
  EXPECT_EQ(r[0].asString(), "step,step,frame,end");
  // 0.04f is not exactly 0.04 once widened to double, so the comparison needs a tolerance.
  EXPECT_NEAR(r[1].asNumber(), 0.04, 1e-6);
  EXPECT_NEAR(r[2].asNumber(), 0.02, 1e-6);
  EXPECT_EQ(r[3].asNumber(), 2);
}

TEST_F(LooperTest, ListenerErrorIsOneLoggedLineWithTracebackAndTheNextFrameRuns) {
  // The count goes up before the error is raised, so the failing call is included: one failed
  // frame plus two good ones gives 3. The listener therefore stays in the list after its error.
  run(R"(
    frames = 0
    FrameEvent:Add(function()
      frames = frames + 1
      if frames == 1 then error('listener failed') end
    end)
  )");
  looper->setState(state.get());
  stepFrames(1);
  EXPECT_EQ(log.count("listener failed"), 1);
  EXPECT_TRUE(log.contains(LogKind::Exception, "stack traceback"));
  stepFrames(2);
  EXPECT_EQ(run("return frames")[0].asNumber(), 3);
  EXPECT_EQ(log.count("listener failed"), 1);
}

TEST_F(LooperTest, StopAndDestructionEndTheEventsAndHoldNoReferences) {
  // Taken before the listener is added and before setState, so the later comparisons show that
  // neither leaves a reference behind.
  long base = state->liveRefs();
  run("frames = 0 FrameEvent:Add(function() frames = frames + 1 end)");
  looper->setState(state.get());
  EXPECT_EQ(state->liveRefs(), base) << "the lists are looked up by name at each firing";
  stepFrames(1);
  looper->stop();
  EXPECT_EQ(state->liveRefs(), base);
  stepFrames(1);
  EXPECT_EQ(run("return frames")[0].asNumber(), 1);
  // A stopped looper can be given the state again and resumes firing.
  looper->setState(state.get());
  // destroy takes effect at the end of a frame, so of the next two frames only the first fires and
  // the count goes from 1 to 2.
  destroy(looper);
  stepFrames(2);
  EXPECT_EQ(run("return frames")[0].asNumber(), 2) << "the frame it was destroyed in still ran";
  EXPECT_EQ(state->liveRefs(), base);
}

TEST_F(LooperTest, MissingEventListsAreLogged) {
  run("FrameEvent = nil");
  looper->setState(state.get());
  // The missing list is reported by setState itself, before any frame has been stepped.
  EXPECT_TRUE(log.contains(LogKind::Error, "Lua event list not found: FrameEvent"));
  stepFrames(1);
}

TEST_F(LooperTest, AListTheScriptReplacesOrRemovesIsHeardFromTheNextFiring) {
  run("old = 0 FrameEvent:Add(function() old = old + 1 end)");
  looper->setState(state.get());
  stepFrames(1);
  // The new list takes over the global name. The old one keeps its listener but is no longer
  // found, so old stays at 1.
  run("new = 0 FrameEvent = Event.New('FrameEvent') FrameEvent:Add(function() new = new + 1 end)");
  stepFrames(1);
  run("saved = FrameEvent FrameEvent = nil");
  stepFrames(2);
  EXPECT_EQ(log.count("Lua event list not found: FrameEvent"), 1) << "logged once while it stays missing";
  run("FrameEvent = saved");
  stepFrames(1);
  // new counts one frame before the list was removed and one after it was put back. The two frames
  // between reached no listener.
  auto r = run("return old, new");
  EXPECT_EQ(r[0].asNumber(), 1);
  EXPECT_EQ(r[1].asNumber(), 2);
}
}  // namespace
