/*
 * Starts coroutines on a Host component and steps frames to see which parts have run. Routines
 * push numbers into a vector or set a stage, so the recorded values show where each one is
 * waiting. The tests cover waits on frames, time, conditions, operations and nested routines, and
 * what ends a routine early: an exception, or its host being switched off or destroyed.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/Runtime.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "support/TestSupport.h"

using namespace engine;
using testing_support::stepFrames;

namespace {
class Host : public Component {
  ENGINE_CLASS(Host, Component)
};
using Routines = testing_support::WorldTest;

// Each number marks one stretch between waits. The pointer is kept across frames, so the vector
// must outlive the routine.
Routine counter(std::vector<int>* out) {
  out->push_back(1);
  co_await nextFrame();
  out->push_back(2);
  co_await seconds(0.1f);
  out->push_back(3);
  co_await endOfFrame();
  out->push_back(4);
}

Routine child(std::vector<int>* out) {
  out->push_back(10);
  co_await nextFrame();
  out->push_back(11);
}
Routine parent(std::vector<int>* out) {
  out->push_back(1);
  co_await child(out);
  out->push_back(2);
}
Routine thrower() {
  co_await nextFrame();
  throw std::runtime_error("routine failed");
}
// An operation the test finishes by hand through done.
struct Op : AsyncOperation {
  bool done = false;
  bool isDone() const override { return done; }
};
}  // namespace

TEST_F(Routines, FirstSegmentRunsInsideStartThenWaits) {
  auto* h = SceneObject::create("h")->addComponent<Host>();
  std::vector<int> out;
  // Runs up to the first co_await before returning, so 1 is already there without a frame.
  h->startRoutine(counter(&out));
  EXPECT_EQ(out, (std::vector<int>{1}));
  Runtime::step(0.02f);
  EXPECT_EQ(out, (std::vector<int>{1, 2}));
  // Only 0.05 s of the 0.1 s wait has passed, so nothing new is pushed.
  Runtime::step(0.05f);
  EXPECT_EQ(out.size(), 2u);
  Runtime::step(0.06f);  // 0.11 s since the wait began
  EXPECT_EQ(out, (std::vector<int>{1, 2, 3, 4})) << "the end-of-frame wait resumes in the same frame";
  Runtime::step(0.02f);
  EXPECT_EQ(World::get().routineCount(), 0u);
}

TEST_F(Routines, NestedRoutineResumesParentWhenDone) {
  auto* h = SceneObject::create("h")->addComponent<Host>();
  std::vector<int> out;
  h->startRoutine(parent(&out));
  EXPECT_EQ(out, (std::vector<int>{1, 10}));
  Runtime::step(0.02f);
  Runtime::step(0.02f);
  EXPECT_EQ(out, (std::vector<int>{1, 10, 11, 2}));
}

TEST_F(Routines, StopsWithHostDeactivationAndDestruction) {
  auto* o = SceneObject::create("h");
  auto* h = o->addComponent<Host>();
  std::vector<int> out;
  h->startRoutine(counter(&out));
  // Switching the host off ends the routine for good; switching it on again does not resume it.
  o->setActive(false);
  o->setActive(true);
  stepFrames(10, 0.05f);
  EXPECT_EQ(out, (std::vector<int>{1}));
  h->startRoutine(counter(&out));
  destroy(o);  // the object lives to the end of this frame, so one more segment runs
  stepFrames(10, 0.05f);
  // The second 1 comes from the new start and the 2 from the object's last frame; 3 would need a
  // further 0.1 s.
  EXPECT_EQ(out, (std::vector<int>{1, 1, 2}));
}

TEST_F(Routines, ExceptionIsLoggedAndRoutineEnds) {
  auto* h = SceneObject::create("h")->addComponent<Host>();
  h->startRoutine(thrower());
  stepFrames(2);
  EXPECT_TRUE(log.contains(LogKind::Exception, "routine failed"));
  EXPECT_EQ(World::get().routineCount(), 0u);
}

TEST_F(Routines, WaitsForAsyncOperationAndCondition) {
  auto* h = SceneObject::create("h")->addComponent<Host>();
  auto op = std::make_shared<Op>();
  int stage = 0;
  bool flag = false;
  // Everything is passed as a parameter because parameters are copied into the coroutine's own
  // frame. Captures would live in the lambda object, which is gone after this statement while the
  // routine is still waiting.
  h->startRoutine([](std::shared_ptr<Op> op, int* stage, bool* flag) -> Routine {
    co_await operation(op);
    *stage = 1;
    co_await until([flag] { return *flag; });
    *stage = 2;
    co_await realSeconds(0.5f);
    *stage = 3;
  }(op, &stage, &flag));
  stepFrames(3);
  EXPECT_EQ(stage, 0);
  op->done = true;
  stepFrames(1);
  EXPECT_EQ(stage, 1);
  flag = true;
  stepFrames(1);
  EXPECT_EQ(stage, 2);
  Time::setTimeScale(0);
  // 16 / 30 is about 0.53 s, just past the 0.5 s wait; a wait on game time would not move at scale
  // 0.
  stepFrames(16, 1.f / 30);  // real time goes on while the game is paused
  EXPECT_EQ(stage, 3);
}
