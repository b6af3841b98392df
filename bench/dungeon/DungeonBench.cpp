// Growth of the sample's 30-room map (its layouts read from content/assets, its room list from the
// map table) over fixed seeds: medians per dungeon (restarts included), per growth and per room, and
// the share of growths that restart; and the restore of a saved 30-room layout from the key/value
// store. Goal on this machine: under 1 ms median each. The anchor, timed beside each dungeon, is a
// plain walk placing the same 30 boxes on a grid with the same all-pairs overlap test.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "SampleDungeon.h"
#include "engine/core/Device.h"
#include "engine/core/Runtime.h"
#include "src/core/MyPlayerPrefs.h"

namespace {
namespace fs = std::filesystem;
using namespace tessar;
using engine::Strong;

using sample_dungeon::grow;
using sample_dungeon::newMaker;
using sample_dungeon::sample;

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
  return v[v.size() / 2];
}

double microseconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// The anchor: the same boxes laid on a grid, each checked against every placed box.
void anchorGridBoxes() {
  size_t n = sample().rooms.size();
  std::vector<MapBox> placed;
  for (size_t i = 0; i < n; ++i) {
    MapBox b = sample().rooms[i]->m_bounds;
    b.center += engine::Vec3(float(i % 6) * 20, 0, float(i / 6) * 20);
    bool hit = false;
    for (auto& p : placed) hit = hit || p.overlaps(b);
    if (!hit) placed.push_back(b);
  }
  benchmark::DoNotOptimize(placed.data());
}

// One dungeon per seed 1..N: growths until one places every room (a restart draws on from the same
// source, as the load's restart does), at most the load's restart limit. Counters: the medians of a
// dungeon, of one growth and of a room (the dungeon's over its rooms), the restart share of all
// growths, the anchor's median and the ratio of a dungeon to the anchor.
void BM_Growth30Rooms(benchmark::State& state) {
  using clock = std::chrono::steady_clock;
  MapMaker* mm = newMaker();
  const double rooms = double(sample().rooms.size());
  std::vector<double> dungeonUs, growthUs, anchorUs;
  unsigned seed = 1;
  int64_t growths = 0, restarts = 0, unfinished = 0;
  for (auto _ : state) {
    engine::Random::seed(seed++);
    auto t0 = clock::now();
    bool restarted = true;
    for (int tries = 0; restarted && tries <= MapMaker::kMaxRestarts; ++tries) {
      auto g0 = clock::now();
      restarted = grow(mm);
      growthUs.push_back(microseconds(clock::now() - g0));
      ++growths;
      restarts += restarted ? 1 : 0;
    }
    auto t1 = clock::now();
    anchorGridBoxes();
    auto t2 = clock::now();
    unfinished += restarted ? 1 : 0;
    benchmark::DoNotOptimize(mm->m_nodeRoot.get());
    dungeonUs.push_back(microseconds(t1 - t0));
    anchorUs.push_back(microseconds(t2 - t1));
  }
  const double dungeon = median(dungeonUs), anchor = median(anchorUs);
  state.counters["dungeon_median_us"] = dungeon;
  state.counters["growth_median_us"] = median(growthUs);
  state.counters["room_median_us"] = dungeon / rooms;
  state.counters["restart_share"] = growths ? double(restarts) / double(growths) : 0;
  state.counters["unfinished"] = double(unfinished);
  state.counters["anchor_median_us"] = anchor;
  state.counters["ratio_median"] = anchor > 0 ? dungeon / anchor : 0;
  engine::Runtime::reset();
}
// Fixed seeds: every repetition grows the dungeons of seeds 1 to 200.
BENCHMARK(BM_Growth30Rooms)->Iterations(200)->Repetitions(3)->Unit(benchmark::kMicrosecond);

void BM_Restore30Rooms(benchmark::State& state) {
  MapMaker* mm = newMaker();
  engine::Random::seed(7);
  while (grow(mm)) {
  }
  mm->SaveMap();
  for (auto _ : state) {
    Strong<MapNode> root;
    bool ok = mm->RestoreMap(root);
    benchmark::DoNotOptimize(ok);
  }
  MyPlayerPrefs::Clear();
  engine::Runtime::reset();
}
BENCHMARK(BM_Restore30Rooms)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
