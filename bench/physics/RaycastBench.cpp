// Ray casts through Physics::raycast against a raw Bullet rayTest loop on the same collision world.
#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>

#include <chrono>
#include <random>
#include <vector>

#include "engine/core/Runtime.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Thread.h"
#include "engine/physics/Colliders.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"

using namespace engine;

namespace {

// Builds one static scene of colliders with a fixed set of 1024 rays, then casts those rays both
// through the engine and straight into the Bullet world behind it. The first call to scene() fills
// the scene, and the benchmarks share it, so they meet the same geometry and rays. Each benchmark
// fetches it before its timing loop, which keeps construction out of the measurement. Two
// benchmarks time one cast per iteration, and the last times whole batches of both to get ratios.
struct Scene {
  std::vector<Ray> rays;
  Scene() {
    markMainThread();
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(-40, 40), size(0.5f, 3), unit(-1, 1);
    // A floor and 400 boxes, spheres and capsules on a few layers, a tenth of them triggers.
    auto* floor = SceneObject::create("floor");
    // The box is 1 high and centred at -0.5, so its top lies at y = 0, below the rays' start
    // height of 1.5.
    floor->setPosition({0, -0.5f, 0});
    floor->addComponent<BoxCollider>()->setSize({100, 1, 100});
    for (int i = 0; i < 400; ++i) {
      auto* o = SceneObject::create("thing");
      o->setPosition({pos(rng), size(rng), pos(rng)});
      o->setLayer(8 + i % 4);
      Collider* c;
      if (i % 3 == 0) {
        auto* b = o->addComponent<BoxCollider>();
        b->setSize({size(rng), size(rng), size(rng)});
        c = b;
      } else if (i % 3 == 1) {
        auto* s = o->addComponent<SphereCollider>();
        s->setRadius(size(rng) * 0.5f);
        c = s;
      } else {
        auto* k = o->addComponent<CapsuleCollider>();
        k->setRadius(0.4f);
        k->setHeight(2);
        c = k;
      }
      c->setIsTrigger(i % 10 == 0);
    }
    for (int i = 0; i < 1024; ++i) {
      // The y part runs from -0.4 to 0.2, so more rays slope down than up.
      Vec3 dir(unit(rng), unit(rng) * 0.3f - 0.1f, unit(rng));
      // A near-zero vector has no dependable direction to normalize, so anything shorter than 0.1
      // is replaced.
      if (glm::length(dir) < 0.1f) dir = Vec3(1, -0.1f, 0);
      rays.push_back(Ray{{pos(rng), 1.5f, pos(rng)}, glm::normalize(dir)});
    }
    // rawOnce goes to the Bullet world without passing through Physics, so the new transforms are
    // pushed before any ray is cast.
    Physics::syncTransforms();
  }
};

Scene& scene() {
  static Scene s;
  return s;
}

constexpr float kLength = 60;

bool oursOnce(const Ray& r) {
  RaycastHit hit;
  return Physics::raycast(r.origin, r.direction, hit, kLength);
}

// Bullet takes two end points instead of a direction and a length; with a unit direction,
// pointAt(kLength) ends the same 60-unit segment that oursOnce casts.
bool rawOnce(const Ray& r) {
  btVector3 from(r.origin.x, r.origin.y, r.origin.z);
  Vec3 e = r.pointAt(kLength);
  btVector3 to(e.x, e.y, e.z);
  btCollisionWorld::ClosestRayResultCallback cb(from, to);
  PhysicsWorld::get().world()->rayTest(from, to, cb);
  return cb.hasHit();
}

void BM_Raycast(benchmark::State& state) {
  auto& s = scene();
  size_t i = 0;
  // The mask wraps the index, 1024 going back to 0, and works only while the ray count is 1024, a
  // power of two.
  for (auto _ : state) benchmark::DoNotOptimize(oursOnce(s.rays[i++ & 1023]));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Raycast);

void BM_RawBulletRayTest(benchmark::State& state) {
  auto& s = scene();
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(rawOnce(s.rays[i++ & 1023]));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RawBulletRayTest);

// Both loops in one run, two ways: interleaved batch by batch, and as separate runs (every
// batch of ours, then every batch of Bullet's), so that a ratio helped or hurt by the order of
// the batches shows. The counters are our rate over Bullet's (goal: >= 0.8) each way.
void BM_RaycastVsRaw(benchmark::State& state) {
  auto& s = scene();
  using Clock = std::chrono::steady_clock;
  constexpr int kBatches = 8;
  auto ourBatch = [&] {
    for (const Ray& r : s.rays) benchmark::DoNotOptimize(oursOnce(r));
  };
  auto rawBatch = [&] {
    for (const Ray& r : s.rays) benchmark::DoNotOptimize(rawOnce(r));
  };
  auto secs = [](Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); };
  double ours = 0, raw = 0, oursApart = 0, rawApart = 0;
  for (auto _ : state) {
    for (int b = 0; b < kBatches; ++b) {
      auto t0 = Clock::now();
      ourBatch();
      auto t1 = Clock::now();
      rawBatch();
      auto t2 = Clock::now();
      ours += secs(t0, t1);
      raw += secs(t1, t2);
    }
    auto t0 = Clock::now();
    for (int b = 0; b < kBatches; ++b) ourBatch();
    auto t1 = Clock::now();
    for (int b = 0; b < kBatches; ++b) rawBatch();
    auto t2 = Clock::now();
    oursApart += secs(t0, t1);
    rawApart += secs(t1, t2);
  }
  // One iteration casts 8 x 1024 = 8192 rays per side in each of the two ways, so this count
  // serves all four rates.
  const double rays = static_cast<double>(state.iterations()) * kBatches * 1024.0;
  // Both sides cast equally many rays, so the rate ratio is the inverse of the time ratio: 2 s for
  // ours and 1.6 s for raw give 0.8.
  state.counters["ours_vs_raw"] = ours > 0 ? raw / ours : 0;
  state.counters["ours_vs_raw_separate"] = oursApart > 0 ? rawApart / oursApart : 0;
  state.counters["ours_rays_per_s"] = ours > 0 ? rays / ours : 0;
  state.counters["raw_rays_per_s"] = raw > 0 ? rays / raw : 0;
  state.counters["ours_rays_per_s_separate"] = oursApart > 0 ? rays / oursApart : 0;
  state.counters["raw_rays_per_s_separate"] = rawApart > 0 ? rays / rawApart : 0;
}
BENCHMARK(BM_RaycastVsRaw)->Unit(benchmark::kMillisecond);

}  // namespace
