/*
 * Records each lifecycle callback of a Probe as text in one shared list, then drives Runtime::step
 * with chosen durations and compares the list with the expected order. Tests clear the list after
 * setup calls when only later events matter. The same probe serves for physics steps, delayed
 * calls, messages by name, exceptions and destruction, with Handles showing when an object is
 * gone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Barrier.h"
#include "engine/core/Runtime.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "support/TestSupport.h"

using namespace engine;

namespace {
// All probes append here, so the order of entries is the order of calls across objects; the tag at
// the front tells the probes apart.
std::vector<std::string> g_events;

class Probe : public Component {
  ENGINE_CLASS(Probe, Component)
 public:
  std::string tag = "p";
  int fixedCount = 0;
  bool throwInUpdate = false;
  static void describe(ClassBuilder<Probe>& b) {
    // The names given here are the ones invoke and sendMessage look up. Names not listed, such as
    // "Missing" and "Nope" in the tests, find no method.
    b.field("tag", &Probe::tag);
    b.method("Ping", &Probe::ping);
    b.method("Say", &Probe::say);
  }
  void ping() { g_events.push_back(tag + ":ping"); }
  void say(const std::string& s) { g_events.push_back(tag + ":say:" + s); }
  void awake() override { g_events.push_back(tag + ":awake"); }
  void onEnable() override { g_events.push_back(tag + ":enable"); }
  void onDisable() override { g_events.push_back(tag + ":disable"); }
  void start() override { g_events.push_back(tag + ":start"); }
  void update() override {
    // Recorded before the throw, so a failing update still leaves its entry.
    g_events.push_back(tag + ":update");
    if (throwInUpdate) throw std::runtime_error("boom");
  }
  void lateUpdate() override { g_events.push_back(tag + ":late"); }
  void fixedUpdate() override {
    ++fixedCount;
    g_events.push_back(tag + ":fixed");
  }
  void onDestroy() override { g_events.push_back(tag + ":destroy"); }
};

class FrameOrder : public testing_support::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    g_events.clear();
  }
};
}  // namespace

TEST_F(FrameOrder, LifecycleRunsInEngineOrder) {
  auto* o = SceneObject::create("A");
  // A Handle rather than a bare pointer, because the test asks about the probe after it has been
  // destroyed.
  Handle<Probe> p(o->addComponent<Probe>());
  EXPECT_EQ(g_events, (std::vector<std::string>{"p:awake", "p:enable"}));
  g_events.clear();
  // A physics step is 0.02 s, so this frame holds exactly one, run after start and before update.
  Runtime::step(0.02f);
  EXPECT_EQ(g_events, (std::vector<std::string>{"p:start", "p:fixed", "p:update", "p:late"}));
  g_events.clear();
  destroy(o);
  EXPECT_TRUE(p) << "destroy is deferred to the end of the frame";
  // 0.01 s is less than a physics step, so no "p:fixed" appears. The doomed object still gets its
  // update and late update before it is disabled and destroyed.
  Runtime::step(0.01f);
  EXPECT_EQ(g_events, (std::vector<std::string>{"p:update", "p:late", "p:disable", "p:destroy"}));
  EXPECT_FALSE(p);
}

TEST_F(FrameOrder, PhysicsStepsFollowGameTimeAndScale) {
  auto* p = SceneObject::create("A")->addComponent<Probe>();
  Runtime::step(0.05f);  // two full steps
  EXPECT_EQ(p->fixedCount, 2);
  Time::setTimeScale(0);
  // Adds no game time, but the 0.01 s left over from the first frame is kept and counts again
  // after the pause.
  Runtime::step(0.05f);
  EXPECT_EQ(p->fixedCount, 2) << "a paused game runs no physics steps";
  Time::setTimeScale(1);
  Runtime::step(0.011f);  // 0.01 left over + 0.011
  EXPECT_EQ(p->fixedCount, 3);
}

TEST_F(FrameOrder, ThePhysicsClockIsReadableOutsideTheStep) {
  SceneObject::create("A")->addComponent<Probe>();
  EXPECT_FLOAT_EQ(Time::fixedTime(), 0);
  Runtime::step(0.05f);  // two steps, 0.01 left over
  // Outside the step the game clock runs ahead; the physics clock stays at its last step.
  EXPECT_FALSE(Time::inFixedStep());
  EXPECT_FLOAT_EQ(Time::time(), 0.05f);
  EXPECT_FLOAT_EQ(Time::fixedTime(), 0.04f);
  Time::setTimeScale(0);
  Runtime::step(0.05f);
  EXPECT_FLOAT_EQ(Time::fixedTime(), 0.04f) << "a paused game's physics clock stands";
  Time::setTimeScale(1);
  Runtime::step(0.011f);
  // The leftover 0.01 s and the new 0.011 s make 0.021 s, enough for one more step: 0.04 + 0.02 =
  // 0.06.
  EXPECT_FLOAT_EQ(Time::fixedTime(), 0.06f);
}

TEST_F(FrameOrder, BarrierLogsAndFrameGoesOn) {
  auto* a = SceneObject::create("A")->addComponent<Probe>();
  a->tag = "a";
  a->throwInUpdate = true;
  auto* b = SceneObject::create("B")->addComponent<Probe>();
  b->tag = "b";
  Runtime::step(0.01f);
  EXPECT_TRUE(log.contains(LogKind::Exception, "boom"));
  EXPECT_TRUE(log.contains(LogKind::Exception, "std::runtime_error: boom")) << "the class as C++ writes it";
  EXPECT_FALSE(log.contains("St13runtime_error")) << "never the mangled name";
  // The exception in a stops neither the update of the other probe nor, as the next check shows,
  // a's own late update in the same frame.
  EXPECT_NE(std::find(g_events.begin(), g_events.end(), "b:update"), g_events.end());
  EXPECT_NE(std::find(g_events.begin(), g_events.end(), "a:late"), g_events.end());
}

TEST_F(FrameOrder, DelayedCallsByNameRepeatAndCancel) {
  auto* o = SceneObject::create("A");
  auto* p = o->addComponent<Probe>();
  p->invoke("Ping", 0.1f);
  // A first delay of 0 makes the first call due at once, which is why 0.5 s holds six calls and
  // not five.
  p->invokeRepeating("Say", 0.0f, 0.1f);
  o->setActive(false);  // delayed calls go on for inactive objects
  g_events.clear();
  for (int i = 0; i < 10; ++i) Runtime::step(0.05f);  // 0.5 s
  int pings = 0, says = 0;
  for (auto& e : g_events) {
    pings += e == "p:ping";
    // Matches the start of the entry only, since the text after "p:say:" is whatever a call
    // without an argument passes.
    says += e.rfind("p:say", 0) == 0;
  }
  EXPECT_EQ(pings, 1);
  EXPECT_EQ(says, 6) << "at 0, 0.1, ... 0.5 s";
  EXPECT_TRUE(p->isInvoking("Say"));
  p->cancelInvoke("Say");
  EXPECT_FALSE(p->isInvoking("Say"));
  p->invoke("Missing", 0);
  // The call has to come due before its failure can be looked for in the log.
  Runtime::step(0.05f);
  EXPECT_TRUE(log.contains("couldn't be called"));
}

TEST_F(FrameOrder, MessagesByNameNeedNoReceiver) {
  auto* o = SceneObject::create("A");
  o->addComponent<Probe>();
  g_events.clear();
  EXPECT_TRUE(o->sendMessage("Say", Value("hi")));
  EXPECT_EQ(g_events, (std::vector<std::string>{"p:say:hi"}));
  EXPECT_FALSE(o->sendMessage("Nope"));
  EXPECT_FALSE(log.contains("has no receiver"));
  // The third argument asks for a receiver, so an unmatched name is now logged; without it the
  // call just returns false.
  o->sendMessage("Nope", {}, true);
  EXPECT_TRUE(log.contains("has no receiver"));
}

TEST_F(FrameOrder, HandlesReadNullAfterDestroyAndSlotReuse) {
  auto* o = SceneObject::create("A");
  Handle<SceneObject> h(o);
  destroyImmediate(o);
  EXPECT_FALSE(h);
  auto* o2 = SceneObject::create("B");  // likely reuses the slot
  EXPECT_FALSE(h) << "a new object in the same slot must not revive an old handle";
  EXPECT_TRUE(Handle<SceneObject>(o2));
}

TEST_F(FrameOrder, DestroyTakesChildrenLastFirst) {
  auto* root = SceneObject::create("R");
  auto* r = root->addComponent<Probe>();
  r->tag = "r";
  for (const char* n : {"c1", "c2"}) {
    auto* c = SceneObject::create(n, root)->addComponent<Probe>();
    c->tag = n;
  }
  g_events.clear();
  destroy(root);
  Runtime::step(0.01f);
  std::vector<std::string> destroys;
  // Disable entries are in the list too; only the order of destruction is compared, children from
  // last to first and then the parent.
  for (auto& e : g_events)
    if (e.find(":destroy") != std::string::npos) destroys.push_back(e);
  EXPECT_EQ(destroys, (std::vector<std::string>{"c2:destroy", "c1:destroy", "r:destroy"}));
}

TEST_F(FrameOrder, StartWaitsUntilEnabled) {
  auto* o = SceneObject::create("A");
  o->setActive(false);
  auto* p = o->addComponent<Probe>();
  Runtime::step(0.01f);
  EXPECT_FALSE(p->started());
  EXPECT_TRUE(g_events.empty()) << "no awake while inactive";
  o->setActive(true);
  Runtime::step(0.01f);
  EXPECT_TRUE(p->started());
  // Being first in the whole list shows that awake came with activation, ahead of enable and
  // start.
  EXPECT_EQ(g_events.front(), "p:awake");
}
