// Path searches across a dungeon of 30 rooms linked at doors: time per path, median and 99th
// percentile (goal: the 99th percentile under 50 microseconds).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <vector>

#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/core/Thread.h"
#include "engine/nav/NavWorld.h"
#include "engine/nav/PathSearch.h"

using namespace engine;

namespace {

// 30 rooms of 8 x 8 units in 6 columns and 5 rows, 2 units apart; each room's walkable mesh is a
// grid of kCells x kCells squares, two triangles each (the benchmark's argument).
constexpr int kCols = 6, kRows = 5;
constexpr float kRoom = 8, kGap = 2, kPitch = kRoom + kGap;

NavMeshSource roomMesh(int kCells) {
  NavMeshSource s;
  for (int r = 0; r <= kCells; ++r)
    for (int c = 0; c <= kCells; ++c) s.vertices.push_back({c * kRoom / kCells, 0, r * kRoom / kCells});
  auto at = [&](int c, int r) { return r * (kCells + 1) + c; };
  for (int r = 0; r < kCells; ++r)
    for (int c = 0; c < kCells; ++c) {
      s.triangles.insert(s.triangles.end(), {at(c, r), at(c, r + 1), at(c + 1, r + 1)});
      s.triangles.insert(s.triangles.end(), {at(c, r), at(c + 1, r + 1), at(c + 1, r)});
    }
  return s;
}

void link(NavMeshGraph* a, NavMeshGraph* b, const Vec3& door) {
  NavNode* x = a->nearestNode(door);
  NavNode* y = b->nearestNode(door);
  uint32_t cost = intDistance(x->position, y->position);
  x->addConnection(y, cost);
  y->addConnection(x, cost);
}

struct Dungeon {
  NavWorld* nav;
  std::vector<std::pair<Vec3, Vec3>> trips;
  explicit Dungeon(int cells) {
    markMainThread();
    nav = SceneObject::create("AStar")->addComponent<NavWorld>();
    std::vector<NavMeshGraph*> rooms;
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c)
        rooms.push_back(nav->addNavMeshGraph(roomMesh(cells), {c * kPitch, 0, r * kPitch}, Vec3(0), 1));
    nav->scan();
    // A snake through the rows, plus a few shortcuts between rows: a tree-like dungeon with loops.
    auto room = [&](int c, int r) { return rooms[r * kCols + c]; };
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c + 1 < kCols; ++c)
        link(room(c, r), room(c + 1, r), {c * kPitch + kRoom + kGap / 2, 0, r * kPitch + kRoom / 2});
    for (int r = 0; r + 1 < kRows; ++r) {
      int c = r % 2 == 0 ? kCols - 1 : 0;
      link(room(c, r), room(c, r + 1), {c * kPitch + kRoom / 2, 0, r * kPitch + kRoom + kGap / 2});
      if (r == 1) link(room(2, r), room(2, r + 1), {2 * kPitch + kRoom / 2, 0, r * kPitch + kRoom + kGap / 2});
    }
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> pick(0, kCols * kRows - 1);
    std::uniform_real_distribution<float> in(0.3f, kRoom - 0.3f);
    for (int i = 0; i < 512; ++i) {
      int a = pick(rng), b = pick(rng);
      Vec3 from(a % kCols * kPitch + in(rng), 0, a / kCols * kPitch + in(rng));
      Vec3 to(b % kCols * kPitch + in(rng), 0, b / kCols * kPitch + in(rng));
      trips.emplace_back(from, to);
    }
  }
};

// One dungeon at a time: the path-finding instance is a singleton.
Dungeon& dungeon(int cells) {
  static std::unique_ptr<Dungeon> d;
  static int built = 0;
  if (built != cells) {
    if (d) destroyImmediate(d->nav->sceneObject());
    d = std::make_unique<Dungeon>(cells);
    built = cells;
  }
  return *d;
}

void BM_DungeonPath(benchmark::State& state) {
  auto& d = dungeon(static_cast<int>(state.range(0)));
  std::vector<double> micros;
  micros.reserve(1 << 20);
  size_t i = 0, failed = 0;
  NavPath path;
  for (auto _ : state) {
    auto& trip = d.trips[i++ % d.trips.size()];
    path.start = trip.first;
    path.end = trip.second;
    auto t0 = std::chrono::steady_clock::now();
    PathSearch::run(d.nav->graphs(), path);
    auto t1 = std::chrono::steady_clock::now();
    failed += path.error;
    micros.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
  }
  std::sort(micros.begin(), micros.end());
  if (!micros.empty()) {
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
  }
  state.counters["failed"] = static_cast<double>(failed);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DungeonPath)->Arg(4)->Arg(8);

}  // namespace

namespace {
void BM_DungeonNearest(benchmark::State& state) {
  auto& d = dungeon(static_cast<int>(state.range(0)));
  size_t i = 0;
  for (auto _ : state) {
    auto& trip = d.trips[i++ % d.trips.size()];
    Vec3 snapped;
    benchmark::DoNotOptimize(PathSearch::nearest(d.nav->graphs(), trip.first, &snapped));
  }
}
BENCHMARK(BM_DungeonNearest)->Arg(4)->Arg(8);
}  // namespace
