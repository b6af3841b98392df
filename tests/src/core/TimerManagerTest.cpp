/*
 * Drives TimerManager with a fake millisecond clock and checks which callbacks run in which tick.
 * The fixture installs the clock; a test then adds timers, moves the clock and ticks, and compares
 * the names the callbacks appended to a shared list. Waits are given in seconds and the clock in
 * milliseconds, so a 0.3 s timer added at 1000 is due at 1300. Within a tick the one-shots take
 * their turns before the loops. The table test near the end runs each script on its own manager
 * and logs return values along with the callbacks.
 */
#include "src/core/TimerManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Thread.h"
#include "engine/core/Time.h"
#include "support/TestSupport.h"

using QAV::TimerManager;

namespace {
class Timers : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::markMainThread();
    engine::LogHub::setEcho(false);
    // The clock reads this fixture's time through the captured pointer, so TearDown has to take it
    // out before the fixture is destroyed.
    engine::Time::setTickClock([this] { return now; });
  }
  void TearDown() override { engine::Time::setTickClock({}); }
  // Advances the device clock and ticks once.
  void tickAt(int64_t ms) {
    // The time is set first because the tick reads it. Passing the same time twice is allowed and
    // gives two ticks with no time between them.
    now = ms;
    tm.Update();
  }
  QAV::TIMER_ANY_PARAM record(const std::string& name) {
    // The name is copied into the callback, while the list is reached through the fixture, so the
    // callback must not run after the fixture is gone.
    return [this, name](const engine::ValueArray&) { fired.push_back(name); };
  }

  int64_t now = 1000;
  TimerManager tm;
  std::vector<std::string> fired;
  testing_support::LogCapture log;
};
}  // namespace

TEST_F(Timers, IdsAreSharedByBothKindsAndNamedLoopsTakeNone) {
  EXPECT_EQ(TimerManager::self, &tm);
  EXPECT_EQ(tm.AddOneTimer(1, record("a")), 1u);
  EXPECT_EQ(tm.AddLoopTimer(1, record("b")), 2u);
  tm.AddLoopTimer("named", 1, record("c"));
  // The named loop between took no number, so the shared counter goes from 2 straight to 3.
  EXPECT_EQ(tm.AddOneTimer(1, record("d")), 3u);
  EXPECT_EQ(tm.GenTimerId(), 4u);
  EXPECT_TRUE(tm.IsExistLoopTimer("named"));
  EXPECT_FALSE(tm.IsExistLoopTimer("Named"));
  // Removal by id takes the timer out at once, with no tick needed before the next check. Removal
  // by name only flags it.
  EXPECT_TRUE(tm.RemoveLoopTimer(0u)) << "the named timer reports id 0";
  EXPECT_FALSE(tm.IsExistLoopTimer("named"));
}

TEST_F(Timers, OneShotsFireOnceInOrderAndStayMarkedUntilTheNextTick) {
  tm.AddOneTimer(0.5f, record("a"));
  tm.AddOneTimer(0.3f, record("b"));
  uint32_t late = tm.AddOneTimer(2, record("late"));
  // One millisecond before "b" is due at 1300; "a" is due at 1500.
  tickAt(1299);
  EXPECT_TRUE(fired.empty());
  tickAt(1500);  // both are due: order of adding, not of due time
  EXPECT_EQ(fired, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(tm.oneTimerCount(), 3u) << "fired one-shots stay until the next tick";
  // This tick drops the two fired one-shots, leaving only "late", which is due at 3000 and is
  // removed before the clock gets there.
  tickAt(1600);
  EXPECT_EQ(fired.size(), 2u);
  EXPECT_EQ(tm.oneTimerCount(), 1u);
  EXPECT_TRUE(tm.RemoveOneTimer(late));
  tickAt(5000);
  EXPECT_EQ(fired.size(), 2u);
}

TEST_F(Timers, ZeroOneShotAddedDuringATickFiresInTheNextTick) {
  tm.AddOneTimer(0, [&](const engine::ValueArray&) {
    fired.push_back("outer");
    tm.AddOneTimer(0, record("inner"));
  });
  // The clock stands at 1000 for both ticks, so it is the tick itself and not elapsed time that
  // holds "inner" back.
  tickAt(1000);
  EXPECT_EQ(fired, (std::vector<std::string>{"outer"}));
  tickAt(1000);
  EXPECT_EQ(fired, (std::vector<std::string>{"outer", "inner"}));
}

TEST_F(Timers, LoopFiresAtMostOncePerTickAndCountsFromTheTickThatFired) {
  tm.AddLoopTimer("fade", 0.03f, record("fade"));
  // Ticks at 1050, 1100, 1150 and 1200. Each is 50 ms after the last, more than the 30 ms period,
  // yet missed time is not made up with extra calls. The last firing at 1200 sets the next end to
  // 1230.
  for (int frame = 1; frame <= 4; ++frame) tickAt(1000 + frame * 50);  // 20 frames per second
  EXPECT_EQ(fired.size(), 4u);
  tickAt(1200 + 29);  // next end is 1200 + 30
  EXPECT_EQ(fired.size(), 4u);
  tickAt(1230);
  EXPECT_EQ(fired.size(), 5u);
}

TEST_F(Timers, LoopRemovedByItsOwnNameFiresThatTurnAndIsGone) {
  tm.AddLoopTimer("self", 0, [&](const engine::ValueArray&) {
    fired.push_back("self");
    // Removing by name from inside the callback only flags the loop; the entry goes when the tick
    // is over.
    EXPECT_TRUE(tm.RemoveLoopTimer("self"));
  });
  tickAt(1000);
  EXPECT_EQ(fired.size(), 1u);
  EXPECT_FALSE(tm.IsExistLoopTimer("self"));
  tickAt(2000);
  EXPECT_EQ(fired.size(), 1u);
}

TEST_F(Timers, LoopFlaggedAfterItsTurnGetsOneMoreTurn) {
  tm.AddLoopTimer("early", 0, record("early"));
  tm.AddLoopTimer("late", 0, [&](const engine::ValueArray&) {
    fired.push_back("late");
    // "early" has already had its turn in this tick when the flag is set. The flag is acted on at
    // its next turn, at 1001, where it is due again, fires once more and goes.
    tm.RemoveLoopTimer("early");
  });
  tickAt(1000);
  EXPECT_TRUE(tm.IsExistLoopTimer("early"));
  tickAt(1001);
  EXPECT_FALSE(tm.IsExistLoopTimer("early"));
  EXPECT_EQ(fired, (std::vector<std::string>{"early", "late", "early", "late"}));
}

TEST_F(Timers, RemovingByNameAndDuplicateNames) {
  EXPECT_FALSE(tm.RemoveLoopTimer("nobody"));
  // An empty name gives false like an unknown one, but also logs an error.
  EXPECT_FALSE(tm.RemoveLoopTimer(std::string()));
  EXPECT_TRUE(log.contains(engine::LogKind::Error, "RemoveLoopTimer() name is null!"));

  tm.AddLoopTimer("x", 0, record("first"));
  // The second add is refused and the first timer keeps its callback, so "a" is not called.
  tm.AddLoopTimer("x", 0, record("a"));
  EXPECT_TRUE(log.contains(engine::LogKind::Error, "TimerManager::AddLoopTimer() there has the same name timer exist!"));
  EXPECT_EQ(tm.loopTimerCount(), 1u);
  tickAt(1000);
  EXPECT_EQ(fired, (std::vector<std::string>{"first"}));
}

TEST_F(Timers, FailingCallbackIsLoggedAndTheTickGoesOn) {
  auto boom = [](const engine::ValueArray&) { throw std::runtime_error("timer boom"); };
  tm.AddOneTimer(0, boom);
  tm.AddOneTimer(0, record("one-shot after"));
  tm.AddLoopTimer("bad", 0.1f, boom);
  tm.AddLoopTimer("good", 0, record("loop after"));
  // Both zero one-shots, the 0.1 s loop (due at exactly 1100) and the zero loop are due here. The
  // throwing one-shot and the throwing loop make the two log entries, and the timer after each
  // still fires.
  tickAt(1100);
  EXPECT_EQ(fired, (std::vector<std::string>{"one-shot after", "loop after"}));
  EXPECT_EQ(log.count("timer boom"), 2);
  EXPECT_TRUE(log.contains(engine::LogKind::Exception, "timer boom"));
  tickAt(1150);  // the failed loop was rescheduled before its call; the failed one-shot counts as fired
  EXPECT_EQ(log.count("timer boom"), 2);
  // The failed loop was moved on from 1100 to 1200, which makes the third entry.
  tickAt(1200);
  EXPECT_EQ(log.count("timer boom"), 3);
}

TEST_F(Timers, CallbacksMayAddAndRemoveTimersByIdDuringTheWalk) {
  // The callbacks hold these by reference because the ids are known only once the later timers are
  // added; both are filled in before the first tick.
  uint32_t victimLoop = 0, victimShot = 0;
  tm.AddLoopTimer(0, [&](const engine::ValueArray&) {
    fired.push_back("remover");
    EXPECT_TRUE(tm.RemoveLoopTimer(victimLoop));
    tm.AddLoopTimer("added", 0, record("added"));
    // The list grows while one of its own callbacks is running, so the walk must not rely on
    // references into the old storage.
    for (int i = 0; i < 50; ++i) tm.AddLoopTimer(0, [](const engine::ValueArray&) {});  // forces the list to grow
  });
  victimLoop = tm.AddLoopTimer(0, record("victim loop"));
  tm.AddOneTimer(0, [&](const engine::ValueArray&) { EXPECT_TRUE(tm.RemoveOneTimer(victimShot)); });
  victimShot = tm.AddOneTimer(0, record("victim one-shot"));
  tickAt(1000);
  // Both victims were removed by id before their turns, and the loops added during the walk wait
  // for the next tick.
  EXPECT_EQ(fired, (std::vector<std::string>{"remover"}));
  fired.clear();
  // Id 1 is the remover, the first timer added. Left in place it would run again and fail its own
  // check, since the victim loop is already gone.
  tm.RemoveLoopTimer(1u);
  tickAt(1001);
  EXPECT_EQ(fired, (std::vector<std::string>{"added"}));
}

TEST_F(Timers, ClockIsSixtyFourBitMillisecondsWithoutCoarsening) {
  // 2,592,000,000 ms is above the signed 32-bit limit of 2,147,483,647, and near it neighbouring
  // floats lie 256 ms apart, so a 10 ms wait would be lost in either type.
  now = int64_t(30) * 24 * 3600 * 1000;  // 30 days of uptime: past a 32-bit count and a float's precision
  tm.AddOneTimer(0.01f, record("shot"));
  tm.AddLoopTimer("loop", 0.03f, record("loop"));
  tickAt(now + 9);
  EXPECT_TRUE(fired.empty());
  // The argument is relative to the clock already moved by 9, so this lands on +10; the later step
  // of 20 lands on +30.
  tickAt(now + 1);  // +10 ms
  EXPECT_EQ(fired, (std::vector<std::string>{"shot"}));
  tickAt(now + 20);  // +30 ms
  EXPECT_EQ(fired, (std::vector<std::string>{"shot", "loop"}));
  EXPECT_DOUBLE_EQ(TimerManager::GetSystemTime(), static_cast<double>(now) / 1000.0);
}

TEST_F(Timers, TimersIgnoreGameTimeScale) {
  // A scale of 0 stops scaled game time, yet the timer still falls due because it follows the
  // device clock. The scale is global, so it is set back to 1 before the test ends.
  engine::Time::setTimeScale(0);
  tm.AddOneTimer(0.1f, record("shot"));
  tickAt(1100);
  engine::Time::setTimeScale(1);
  EXPECT_EQ(fired.size(), 1u);
}

TEST_F(Timers, TerminateDropsEveryTimerWithoutCallingIt) {
  tm.AddOneTimer(0, [&](const engine::ValueArray&) {
    fired.push_back("terminator");
    // The manager is emptied in the middle of its own walk. A one-shot and a loop, both due, are
    // still ahead, and neither may be called afterwards.
    tm.Terminate();
  });
  tm.AddOneTimer(0, record("dropped shot"));
  tm.AddLoopTimer("dropped loop", 0, record("dropped loop"));
  tickAt(1000);
  EXPECT_EQ(fired, (std::vector<std::string>{"terminator"}));
  EXPECT_EQ(TimerManager::self, nullptr);
  EXPECT_EQ(tm.oneTimerCount() + tm.loopTimerCount(), 0u);
}

// The ordering rules of the tick, one row a scenario: each script logs what fires and what the
// calls answer, and the whole log is compared. Run against the list-walking tick and the indexed one.
namespace {
struct TimerScript {
  const char* name;
  // Gets the manager, the log to append to and a tick function, which takes an absolute clock time
  // in milliseconds and not a step.
  std::function<void(TimerManager&, std::vector<std::string>&, const std::function<void(int64_t)>&)> run;
  std::vector<std::string> expected;
};
}  // namespace

TEST_F(Timers, OrderingRulesTable) {
  using Log = std::vector<std::string>;
  using Tick = std::function<void(int64_t)>;
  // The label is copied but the log is held by reference, so the log must outlive every call of
  // the callback.
  auto rec = [](Log& out, std::string s) { return [&out, s](const engine::ValueArray&) { out.push_back(s); }; };
  auto yes = [](bool b) { return std::string(b ? "true" : "false"); };
  const std::vector<TimerScript> cases = {
      {"zero one-shot added by a callback waits for the next tick",
       [&](TimerManager& t, Log& out, const Tick& tick) {
         t.AddOneTimer(0, [&](const engine::ValueArray&) {
           out.push_back("outer");
           t.AddOneTimer(0, rec(out, "inner"));
         });
         tick(1000);
         out.push_back("|");
         tick(1000);
       },
       {"outer", "|", "inner"}},
      {"one-shots due in one tick fire in the order added, not of due time",
       [&](TimerManager& t, Log& out, const Tick& tick) {
         t.AddOneTimer(0.5f, rec(out, "a"));
         t.AddOneTimer(0.3f, rec(out, "b"));
         t.AddOneTimer(0.4f, rec(out, "c"));
         t.AddOneTimer(0.2f, rec(out, "d"));
         // Only "d", due at 1200, has come up. By 1600 the others are due at 1500, 1300 and 1400
         // and still fire as added: a, b, c.
         tick(1250);
         out.push_back("|");
         tick(1600);
       },
       {"d", "|", "a", "b", "c"}},
      {"a 0.03 s loop at 20 frames a second fires once a frame",
       [&](TimerManager& t, Log& out, const Tick& tick) {
         t.AddLoopTimer("fade", 0.03f, rec(out, "fade"));
         for (int f = 1; f <= 3; ++f) tick(1000 + f * 50);
       },
       {"fade", "fade", "fade"}},
      {"loops due in one tick fire in the order added",
       [&](TimerManager& t, Log& out, const Tick& tick) {
         t.AddLoopTimer("slow", 0.2f, rec(out, "slow"));
         t.AddLoopTimer(0.1f, rec(out, "fast"));
         t.AddLoopTimer("mid", 0.15f, rec(out, "mid"));
         // Only "fast" is due, and its next end becomes 1200. At 1300 "slow" (1200), "fast" (1200)
         // and "mid" (1150) are all due and fire in the order added.
         tick(1100);
         out.push_back("|");
         tick(1300);
       },
       {"fast", "|", "slow", "fast", "mid"}},
      {"a loop removing itself by name fires that turn and is gone at the end of the tick",
       [&](TimerManager& t, Log& out, const Tick& tick) {
         t.AddLoopTimer("self", 0, [&](const engine::ValueArray&) {
           out.push_back("self");
           out.push_back(yes(t.RemoveLoopTimer("self")));
           // Still found here, since the flagged entry stays listed until the end of the tick; the
           // same question after the tick answers false.
           out.push_back(yes(t.IsExistLoopTimer("self")));
         });
         tick(1000);
         out.push_back(yes(t.IsExistLoopTimer("self")));
         tick(2000);
       },
       {"self", "true", "true", "false"}},
      {"a loop flagged before its turn takes it and goes, even when not due",
       [&](TimerManager& t, Log& out, const Tick& tick) {
         t.AddLoopTimer("flagger", 0, [&](const engine::ValueArray&) {
           out.push_back("flagger");
           // All three flags are set before the other two loops take their turns. "notdue" is due
           // only at 1100, so it goes silently; "due" fires and then goes.
           t.RemoveLoopTimer("notdue");
           t.RemoveLoopTimer("due");
           t.RemoveLoopTimer("flagger");
         });
         t.AddLoopTimer("notdue", 0.1f, rec(out, "notdue"));
         t.AddLoopTimer("due", 0, rec(out, "due"));
         tick(1000);
         out.push_back(yes(t.IsExistLoopTimer("notdue")) + yes(t.IsExistLoopTimer("flagger")) +
                       yes(t.IsExistLoopTimer("due")));
         tick(1200);  // "notdue" would be due now
       },
       {"flagger", "due", "falsefalsefalse"}},
      {"a loop flagged after its turn is due on its extra turn and fires",
       [&](TimerManager& t, Log& out, const Tick& tick) {
         t.AddLoopTimer("early", 0.1f, rec(out, "early"));
         t.AddLoopTimer("late", 0, [&](const engine::ValueArray&) {
           out.push_back("late");
           t.RemoveLoopTimer("early");
         });
         // "early" is not due until 1100, so it does nothing here and is flagged after its turn.
         // At 1100 it fires and goes, leaving only "late" to answer at 1300.
         tick(1000);
         out.push_back(yes(t.IsExistLoopTimer("early")));
         tick(1100);
         out.push_back(yes(t.IsExistLoopTimer("early")));
         tick(1300);
       },
       {"late", "true", "early", "late", "false", "late"}},
      {"a loop flagged by a one-shot takes its turn in that tick and goes",
       [&](TimerManager& t, Log& out, const Tick& tick) {
         t.AddLoopTimer("loop", 0.5f, rec(out, "loop"));
         // One-shots run before loops, so the flag is already set when the loop's turn comes. The
         // loop is due at exactly 1500, so it fires once before it goes.
         t.AddOneTimer(0, [&](const engine::ValueArray&) { t.RemoveLoopTimer("loop"); });
         tick(1500);
         out.push_back(yes(t.IsExistLoopTimer("loop")));
         tick(3000);
       },
       {"loop", "false"}},
      {"flagged between ticks and not due: removed by the next tick without firing",
       [&](TimerManager& t, Log& out, const Tick& tick) {
         t.AddLoopTimer("idle", 1, rec(out, "idle"));
         out.push_back(yes(t.RemoveLoopTimer("idle")));
         // True again, because a flagged loop keeps its entry until a tick takes it out and a
         // repeated removal still finds it.
         out.push_back(yes(t.RemoveLoopTimer("idle")));
         tick(1001);
         out.push_back(yes(t.IsExistLoopTimer("idle")));
         tick(5000);
       },
       {"true", "true", "false"}},
      {"a loop added by a callback is first looked at in the next tick",
       [&](TimerManager& t, Log& out, const Tick& tick) {
         t.AddLoopTimer("adder", 0, [&](const engine::ValueArray&) {
           out.push_back("adder");
           // The adder runs in every tick, so without this check the second tick would ask for a
           // duplicate name. In that tick "shot" comes first because it is a one-shot.
           if (!t.IsExistLoopTimer("added")) t.AddLoopTimer("added", 0, rec(out, "added"));
           t.AddOneTimer(0, rec(out, "shot"));
         });
         tick(1000);
         out.push_back("|");
         tick(1000);
       },
       {"adder", "|", "shot", "adder", "added"}},
      {"a loop added and flagged by a callback gets its first turn next tick and goes",
       [&](TimerManager& t, Log& out, const Tick& tick) {
         t.AddLoopTimer("adder", 0, [&](const engine::ValueArray&) {
           // In the second tick the adder runs before "added" and still finds it, so it returns;
           // "added" then fires and goes. The third tick adds it again, but the script ends before
           // that one gets a turn.
           if (t.IsExistLoopTimer("added")) return;
           t.AddLoopTimer("added", 0, rec(out, "added"));
           t.RemoveLoopTimer("added");
         });
         tick(1000);
         out.push_back(yes(t.IsExistLoopTimer("added")));
         tick(1000);
         out.push_back(yes(t.IsExistLoopTimer("added")));
         tick(1000);
       },
       {"true", "added", "false"}},
      {"removals by id inside callbacks: a removed timer before its turn takes none",
       [&](TimerManager& t, Log& out, const Tick& tick) {
         uint32_t shot = 0, loop = 0;
         // Captured by reference, since the victim's id is assigned on the next line. The removal
         // answers true during the tick, and the same id answers false after it.
         t.AddOneTimer(0, [&](const engine::ValueArray&) { out.push_back(yes(t.RemoveOneTimer(shot))); });
         shot = t.AddOneTimer(0, rec(out, "victim shot"));
         t.AddLoopTimer(0, [&](const engine::ValueArray&) { out.push_back(yes(t.RemoveLoopTimer(loop))); });
         loop = t.AddLoopTimer(0, rec(out, "victim loop"));
         tick(1000);
         out.push_back(yes(t.RemoveOneTimer(shot)));
         out.push_back(yes(t.RemoveLoopTimer(loop)));
       },
       {"true", "true", "false", "false"}},
      {"a fired one-shot stays removable until the next tick",
       [&](TimerManager& t, Log& out, const Tick& tick) {
         uint32_t a = t.AddOneTimer(0, rec(out, "a"));
         uint32_t b = t.AddOneTimer(0, rec(out, "b"));
         tick(1000);
         out.push_back(std::to_string(t.oneTimerCount()));
         // Both have fired but are still counted, so "a" can be removed. The next tick drops "b"
         // itself, after which its id is unknown.
         out.push_back(yes(t.RemoveOneTimer(a)));
         tick(1000);
         out.push_back(std::to_string(t.oneTimerCount()));
         out.push_back(yes(t.RemoveOneTimer(b)));
       },
       {"a", "b", "2", "true", "0", "false"}},
      {"unknown and empty names, duplicate names and ids across kinds",
       [&](TimerManager& t, Log& out, const Tick& tick) {
         out.push_back(yes(t.RemoveLoopTimer("nobody")));
         out.push_back(yes(t.RemoveLoopTimer(std::string())));
         out.push_back(std::to_string(t.AddOneTimer(1, rec(out, "1"))));
         out.push_back(std::to_string(t.AddLoopTimer(0.5f, rec(out, "2"))));
         t.AddLoopTimer("n", 0.5f, rec(out, "first n"));
         // Refused as a duplicate, so the loop count stays at 2: the unnamed one and the first
         // "n".
         t.AddLoopTimer("n", 0, rec(out, "second n"));
         out.push_back(std::to_string(t.AddOneTimer(0.5f, rec(out, "3"))));
         out.push_back(std::to_string(t.loopTimerCount()));
         // The one-shot "1" is due only at 2000. One-shot "3" is due now and comes before the
         // loops "2" and "first n".
         tick(1500);
       },
       {"false", "false", "1", "2", "3", "2", "3", "2", "first n"}},
      {"a one-shot added with a long wait and removed never fires; its neighbours do",
       [&](TimerManager& t, Log& out, const Tick& tick) {
         t.AddOneTimer(0.1f, rec(out, "a"));
         uint32_t gone = t.AddOneTimer(0.1f, rec(out, "gone"));
         t.AddOneTimer(0.1f, rec(out, "c"));
         t.RemoveOneTimer(gone);
         // Two hundred timers are added and removed at once, each due at 101000 had it stayed. The
         // last tick is far beyond that and shows that none was left behind.
         for (int i = 0; i < 200; ++i) t.RemoveOneTimer(t.AddOneTimer(100, rec(out, "churn")));
         tick(1100);
         tick(1000000);
       },
       {"a", "c"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row starts at 1000 on a new manager, so due times and ids, which begin at 1, do not
    // depend on the rows before it.
    now = 1000;
    TimerManager fresh;
    Log out;
    c.run(fresh, out, [&](int64_t ms) {
      now = ms;
      fresh.Update();
    });
    EXPECT_EQ(out, c.expected);
    // The remaining callbacks hold references to the log, which is destroyed before the manager,
    // so they are dropped while it still exists.
    fresh.Terminate();
  }
  tm.Terminate();
}
