// The fog of war's update for a hero who walks: one reveal around him per step (a brush of 3
// pixels over an 80-unit map, the mask uploaded once), as the camera's pre-render runs it. The
// anchor, interleaved in the same run, is a bare loop of the same pixel rule over a plain byte
// array. Reported: medians of a step and their ratio; goal: under 10 us, 1 % of the 1 ms room step.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "engine/core/Runtime.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Thread.h"
#include "engine/core/World.h"
#include "src/dungeon/FogWar.h"

using namespace tessar;
using engine::Vec3;

namespace {
using Clock = std::chrono::steady_clock;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// The same rule on a bare array: the disc's pixels, smoothstep past the core, alpha only lowered.
void bareReveal(std::vector<uint8_t>& alpha, int n, float side, float left, float top, const Vec3& p) {
  int cx = int(std::abs(p.x - left) / side * n), cy = int(std::abs(p.z - top) / side * n);
  int r = int(n * (2.f / side));
  for (int y = cy - r; y <= cy + r; ++y)
    for (int x = cx - r; x <= cx + r; ++x) {
      if (x < 0 || y < 0 || x >= n || y >= n) continue;
      int q = (x - cx) * (x - cx) + (y - cy) * (y - cy);
      if (q > r * r) continue;
      float d = std::sqrt(float(q)), a = 0;
      if (d >= float(r)) a = 1;
      else if (d >= 1.4f) {
        float t = (d - 1.4f) / (float(r) - 1.4f);
        a = t * t * (3 - 2 * t);
      }
      auto v = uint8_t(std::lround(a * 255));
      uint8_t& px = alpha[size_t(y * n + x)];
      if (v < px) px = v;
    }
}

void BM_FogStepOfAWalkingHero(benchmark::State& state) {
  engine::markMainThread();
  engine::Runtime::reset();
  engine::SceneObject* hero = engine::SceneObject::create("hero");
  auto* fog = engine::SceneObject::create("Main Camera")->addComponent<FogWar>();
  // An 80-unit square from (-30, 50), as a map of some twenty rooms gives.
  fog->m_viewer = hero;
  fog->m_ProjectorRidus = 40;
  fog->m_topLeft = Vec3(-30, 0, 50);
  fog->CreateWarFogTexture(128, 128);
  std::vector<uint8_t> bare(128 * 128, 255);
  std::vector<double> ours, anchor;
  const int steps = 20000;
  for (auto _ : state) {
    for (int i = 0; i < steps; ++i) {
      // A walk of 5 units a second at 50 steps a second, round and round the map.
      float a = float(i) * 0.1f / 25.f;
      Vec3 p(10 + 30 * std::cos(a), 0, 10 + 30 * std::sin(a));
      hero->setPosition(p);
      auto t0 = Clock::now();
      fog->_RealModifyWarFogTex();
      auto t1 = Clock::now();
      bareReveal(bare, 128, 80, -30, 50, p);
      auto t2 = Clock::now();
      benchmark::DoNotOptimize(bare.data());
      ours.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
      anchor.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
    }
  }
  state.counters["median_us"] = median(ours);
  state.counters["anchor_median_us"] = median(anchor);
  state.counters["ratio_median"] = median(anchor) > 0 ? median(ours) / median(anchor) : 0;
  state.SetLabel("one reveal of a walking hero per step; goal median < 10 us; anchor: the pixel rule on a bare array");
  engine::Runtime::reset();
}
BENCHMARK(BM_FogStepOfAWalkingHero)->Iterations(1)->Unit(benchmark::kMicrosecond);

}  // namespace
