#pragma once
// Scaling runs: the same operation measured with 1x, 10x and 100x items held, inside one
// benchmark run, reported as time per item at each size and the ratio of the largest to the
// smallest (goal: at most 2).
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <string>
#include <vector>

namespace tessar_bench {

// `measure(n)` sets up n items, does its operation and returns {seconds, items done}.
template <class Measure>
void scaling(benchmark::State& state, std::array<int, 3> sizes, Measure measure) {
  std::array<double, 3> secs{}, items{};
  for (auto _ : state)
    for (size_t i = 0; i < sizes.size(); ++i) {
      auto [s, k] = measure(sizes[i]);
      secs[i] += s;
      items[i] += static_cast<double>(k);
    }
  static const char* names[] = {"ns_per_item_1x", "ns_per_item_10x", "ns_per_item_100x"};
  std::array<double, 3> per{};
  for (size_t i = 0; i < sizes.size(); ++i) {
    per[i] = items[i] > 0 ? secs[i] * 1e9 / items[i] : 0;
    state.counters[names[i]] = per[i];
  }
  state.counters["ratio_100x_vs_1x"] = per[0] > 0 ? per[2] / per[0] : 0;
  state.SetLabel("n=" + std::to_string(sizes[0]) + "/" + std::to_string(sizes[1]) + "/" + std::to_string(sizes[2]) +
                 ", goal ratio <= 2");
}

// Writes a buffer twice the size of the last-level cache, so what the next timed step touches comes
// from memory at every size: a scaling run done this way shows how the work grows, apart from how
// much of it the caches happen to hold.
inline void evictCaches() {
  static std::vector<unsigned char> buffer(64u << 20);
  static unsigned char pass = 0;
  ++pass;
  for (size_t i = 0; i < buffer.size(); i += 64) buffer[i] = pass;
  benchmark::DoNotOptimize(buffer.data());
  benchmark::ClobberMemory();
}

struct Stopwatch {
  using Clock = std::chrono::steady_clock;
  Clock::time_point t0 = Clock::now();
  double seconds() const { return std::chrono::duration<double>(Clock::now() - t0).count(); }
};

}  // namespace tessar_bench
