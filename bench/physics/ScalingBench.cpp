// The collision world at 1x, 10x and 100x colliders (a tenth of them triggers, each trigger over a
// few colliders): the sync after one collider moved, per step; and a physics step's trigger
// contacts with a hundredth of the colliders moving, per collider. As in a battle, the movers are
// the same few actors step after step while the rest of the world stands. Each should cost the
// same whatever the world holds.
#include <benchmark/benchmark.h>

#include <cmath>
#include <utility>
#include <vector>

#include "bench/Scaling.h"
#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Thread.h"
#include "engine/physics/Colliders.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"

using namespace engine;

namespace {

constexpr std::array<int, 3> kSizes = {100, 1000, 10000};
constexpr int kSteps = 20000;

// Spheres on a grid two units apart; a box trigger over every tenth cell reaches its eight
// neighbours, so contacts grow with the world, not faster.
struct Grid {
  std::vector<SceneObject*> spheres;
  std::vector<Vec3> home;
  explicit Grid(int n) {
    markMainThread();
    LogHub::setEcho(false);
    int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
    for (int i = 0; i < n; ++i) {
      Vec3 p(2.f * static_cast<float>(i % side), 0, 2.f * static_cast<float>(i / side));
      auto* o = SceneObject::create("s");
      o->setPosition(p);
      o->addComponent<SphereCollider>()->setRadius(0.4f);
      spheres.push_back(o);
      home.push_back(p);
      if (i % 10 == 5) {
        auto* t = SceneObject::create("t");
        t->setPosition(p);
        auto* box = t->addComponent<BoxCollider>();
        box->setSize(Vec3(4.5f));
        box->setIsTrigger(true);
      }
    }
    Physics::stepTriggers();
  }
  ~Grid() { Runtime::reset(); }
  // A small step away from home and back, so contacts hold.
  void nudge(size_t i, int step) {
    float d = step % 2 ? 0.1f : 0.f;
    spheres[i]->setPosition(home[i] + Vec3(d, 0, d));
  }
};

void BM_PhysicsSyncOneMoved(benchmark::State& state) {
  tessar_bench::scaling(state, kSizes, [](int n) {
    Grid g(n);
    tessar_bench::Stopwatch w;
    for (int s = 0; s < kSteps; ++s) {
      g.nudge(static_cast<size_t>(s % 8) * (g.spheres.size() / 8), s);  // eight actors in turn
      Physics::syncTransforms();
    }
    return std::pair{w.seconds(), kSteps};
  });
}
BENCHMARK(BM_PhysicsSyncOneMoved)->Unit(benchmark::kMillisecond);

void BM_PhysicsTriggerStep(benchmark::State& state) {
  tessar_bench::scaling(state, kSizes, [](int n) {
    Grid g(n);
    const int steps = 20 * (kSizes[2] / n);  // the same number of collider-steps at every size
    const size_t moving = std::max<size_t>(1, g.spheres.size() / 100);
    tessar_bench::Stopwatch w;
    for (int s = 0; s < steps; ++s) {
      for (size_t k = 0; k < moving; ++k) g.nudge(k * 100 % g.spheres.size(), s);
      Physics::stepTriggers();
    }
    benchmark::DoNotOptimize(PhysicsWorld::get().contactCount());
    return std::pair{w.seconds(), steps * n};
  });
}
BENCHMARK(BM_PhysicsTriggerStep)->Unit(benchmark::kMillisecond);

}  // namespace
