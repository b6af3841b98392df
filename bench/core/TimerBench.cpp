// Timers at 1x, 10x and 100x held: adding and removing by id, a named loop's life, and a tick
// with nothing due. Each should cost the same whatever the number of timers held.
#include <benchmark/benchmark.h>

#include <string>
#include <utility>

#include "bench/Scaling.h"
#include "engine/core/Thread.h"
#include "engine/core/Time.h"
#include "src/core/TimerManager.h"

namespace {

using tessar_bench::scaling;
using tessar_bench::Stopwatch;

constexpr std::array<int, 3> kSizes = {200, 2000, 20000};
constexpr int kOps = 20000;
int64_t g_now = 1000;

void noop(const engine::ValueArray&) {}

// n timers of both kinds held, none due for a long while.
void fill(QAV::TimerManager& tm, int n) {
  engine::markMainThread();
  engine::Time::setTickClock([] { return g_now; });
  for (int i = 0; i < n; ++i) {
    if (i % 3 == 0)
      tm.AddLoopTimer(std::string("held").append(std::to_string(i)), 1000 + i % 7, noop);
    else if (i % 3 == 1)
      tm.AddLoopTimer(1000 + i % 5, noop);
    else
      tm.AddOneTimer(1000 + i % 11, noop);
  }
  tm.Update();  // a tick has seen them all
}

void BM_TimerAddRemoveById(benchmark::State& state) {
  scaling(state, kSizes, [](int n) {
    QAV::TimerManager tm;
    fill(tm, n);
    Stopwatch w;
    for (int i = 0; i < kOps; ++i) {
      tm.RemoveOneTimer(tm.AddOneTimer(5, noop));
      tm.RemoveLoopTimer(tm.AddLoopTimer(5, noop));
    }
    return std::pair{w.seconds(), kOps};
  });
}
BENCHMARK(BM_TimerAddRemoveById)->Unit(benchmark::kMillisecond);

// The fade's pattern: a named loop added, asked for and removed by name, gone at the next tick.
void BM_TimerNamedLoop(benchmark::State& state) {
  scaling(state, kSizes, [](int n) {
    QAV::TimerManager tm;
    fill(tm, n);
    Stopwatch w;
    for (int i = 0; i < kOps; ++i) {
      tm.AddLoopTimer("fade", 0.03f, noop);
      benchmark::DoNotOptimize(tm.IsExistLoopTimer("fade"));
      tm.RemoveLoopTimer("fade");
      tm.Update();
    }
    return std::pair{w.seconds(), kOps};
  });
}
BENCHMARK(BM_TimerNamedLoop)->Unit(benchmark::kMillisecond);

// Per tick: nothing due, so a tick should cost the same with 200 timers or 20000.
void BM_TimerIdleTick(benchmark::State& state) {
  scaling(state, kSizes, [](int n) {
    QAV::TimerManager tm;
    fill(tm, n);
    Stopwatch w;
    for (int i = 0; i < kOps; ++i) {
      ++g_now;
      tm.Update();
    }
    return std::pair{w.seconds(), kOps};
  });
}
BENCHMARK(BM_TimerIdleTick)->Unit(benchmark::kMillisecond);

// Per fired timer: a hundredth of the timers due at each of a hundred ticks.
void BM_TimerDueTick(benchmark::State& state) {
  scaling(state, kSizes, [](int n) {
    engine::markMainThread();
    engine::Time::setTickClock([] { return g_now; });
    QAV::TimerManager tm;
    for (int i = 0; i < n; ++i) tm.AddOneTimer(0.001f * static_cast<float>(1 + i % 100), noop);
    Stopwatch w;
    for (int i = 0; i < 101; ++i) {
      ++g_now;
      tm.Update();
    }
    return std::pair{w.seconds(), n};
  });
}
BENCHMARK(BM_TimerDueTick)->Unit(benchmark::kMillisecond);

}  // namespace
