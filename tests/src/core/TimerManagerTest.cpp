#include "src/core/TimerManager.h"

#include <gtest/gtest.h>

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
    engine::Time::setTickClock([this] { return now; });
  }
  void TearDown() override { engine::Time::setTickClock({}); }
  // Advances the device clock and ticks once.
  void tickAt(int64_t ms) {
    now = ms;
    tm.Update();
  }
  QAV::TIMER_ANY_PARAM record(const std::string& name) {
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
  EXPECT_EQ(tm.AddOneTimer(1, record("d")), 3u);
  EXPECT_EQ(tm.GenTimerId(), 4u);
  EXPECT_TRUE(tm.IsExistLoopTimer("named"));
  EXPECT_FALSE(tm.IsExistLoopTimer("Named"));
  EXPECT_TRUE(tm.RemoveLoopTimer(0u)) << "the named timer reports id 0";
  EXPECT_FALSE(tm.IsExistLoopTimer("named"));
}

TEST_F(Timers, OneShotsFireOnceInOrderAndStayMarkedUntilTheNextTick) {
  tm.AddOneTimer(0.5f, record("a"));
  tm.AddOneTimer(0.3f, record("b"));
  uint32_t late = tm.AddOneTimer(2, record("late"));
  tickAt(1299);
  EXPECT_TRUE(fired.empty());
  tickAt(1500);  // both are due: order of adding, not of due time
  EXPECT_EQ(fired, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(tm.oneTimerCount(), 3u) << "fired one-shots stay until the next tick";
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
  tickAt(1000);
  EXPECT_EQ(fired, (std::vector<std::string>{"outer"}));
  tickAt(1000);
  EXPECT_EQ(fired, (std::vector<std::string>{"outer", "inner"}));
}

TEST_F(Timers, LoopFiresAtMostOncePerTickAndCountsFromTheTickThatFired) {
  tm.AddLoopTimer("fade", 0.03f, record("fade"));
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
  EXPECT_FALSE(tm.RemoveLoopTimer(std::string()));
  EXPECT_TRUE(log.contains(engine::LogKind::Error, "RemoveLoopTimer() name is null!"));

  tm.AddLoopTimer("x", 0, record("first"));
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
  tickAt(1100);
  EXPECT_EQ(fired, (std::vector<std::string>{"one-shot after", "loop after"}));
  EXPECT_EQ(log.count("timer boom"), 2);
  EXPECT_TRUE(log.contains(engine::LogKind::Exception, "timer boom"));
  tickAt(1150);  // the failed loop was rescheduled before its call; the failed one-shot counts as fired
  EXPECT_EQ(log.count("timer boom"), 2);
  tickAt(1200);
  EXPECT_EQ(log.count("timer boom"), 3);
}

TEST_F(Timers, CallbacksMayAddAndRemoveTimersByIdDuringTheWalk) {
  uint32_t victimLoop = 0, victimShot = 0;
  tm.AddLoopTimer(0, [&](const engine::ValueArray&) {
    fired.push_back("remover");
    EXPECT_TRUE(tm.RemoveLoopTimer(victimLoop));
    tm.AddLoopTimer("added", 0, record("added"));
    for (int i = 0; i < 50; ++i) tm.AddLoopTimer(0, [](const engine::ValueArray&) {});  // forces the list to grow
  });
  victimLoop = tm.AddLoopTimer(0, record("victim loop"));
  tm.AddOneTimer(0, [&](const engine::ValueArray&) { EXPECT_TRUE(tm.RemoveOneTimer(victimShot)); });
  victimShot = tm.AddOneTimer(0, record("victim one-shot"));
  tickAt(1000);
  EXPECT_EQ(fired, (std::vector<std::string>{"remover"}));
  fired.clear();
  tm.RemoveLoopTimer(1u);
  tickAt(1001);
  EXPECT_EQ(fired, (std::vector<std::string>{"added"}));
}

TEST_F(Timers, ClockIsSixtyFourBitMillisecondsWithoutCoarsening) {
  now = int64_t(30) * 24 * 3600 * 1000;  // 30 days of uptime: past a 32-bit count and a float's precision
  tm.AddOneTimer(0.01f, record("shot"));
  tm.AddLoopTimer("loop", 0.03f, record("loop"));
  tickAt(now + 9);
  EXPECT_TRUE(fired.empty());
  tickAt(now + 1);  // +10 ms
  EXPECT_EQ(fired, (std::vector<std::string>{"shot"}));
  tickAt(now + 20);  // +30 ms
  EXPECT_EQ(fired, (std::vector<std::string>{"shot", "loop"}));
  EXPECT_DOUBLE_EQ(TimerManager::GetSystemTime(), static_cast<double>(now) / 1000.0);
}

TEST_F(Timers, TimersIgnoreGameTimeScale) {
  engine::Time::setTimeScale(0);
  tm.AddOneTimer(0.1f, record("shot"));
  tickAt(1100);
  engine::Time::setTimeScale(1);
  EXPECT_EQ(fired.size(), 1u);
}

TEST_F(Timers, TerminateDropsEveryTimerWithoutCallingIt) {
  tm.AddOneTimer(0, [&](const engine::ValueArray&) {
    fired.push_back("terminator");
    tm.Terminate();
  });
  tm.AddOneTimer(0, record("dropped shot"));
  tm.AddLoopTimer("dropped loop", 0, record("dropped loop"));
  tickAt(1000);
  EXPECT_EQ(fired, (std::vector<std::string>{"terminator"}));
  EXPECT_EQ(TimerManager::self, nullptr);
  EXPECT_EQ(tm.oneTimerCount() + tm.loopTimerCount(), 0u);
}
