// Widgets at 1x, 10x and 100x under one panel, ten to a draw call: the render-queue query of every
// widget, and one widget changed at a time (its colour) with the panel brought up to date. Each
// should cost the same per widget, or per change, whatever the panel holds.
#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

#include "bench/Scaling.h"
#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Thread.h"
#include "engine/core/World.h"
#include "engine/ui/Panel.h"
#include "engine/ui/Sprite.h"

using namespace engine;

namespace {

constexpr std::array<int, 3> kSizes = {100, 1000, 10000};
constexpr int kPerCall = 10;
constexpr int kChanges = 20000;

struct PanelOf {
  SpriteAtlas a, b;
  SceneObject* root = nullptr;
  Panel* panel = nullptr;
  std::vector<Sprite*> sprites;
  explicit PanelOf(int n) {
    markMainThread();
    LogHub::setEcho(false);
    a.setName("A");
    b.setName("B");
    root = SceneObject::create("UI Root");
    panel = root->addComponent<Panel>();
    for (int i = 0; i < n; ++i) {
      auto* s = SceneObject::create(std::string("w").append(std::to_string(i)), root)->addComponent<Sprite>();
      s->setDepth(i);
      s->setAtlas((i / kPerCall) % 2 ? &b : &a);
      sprites.push_back(s);
    }
    panel->drawCalls();
  }
  // The memory of what destroyImmediate takes goes at the end of the frame: end it here, so each
  // size starts on the heap the last one gave back, as a game's frames would.
  ~PanelOf() {
    destroyImmediate(root);
    World::get().runDestroys();
  }
};

void BM_WidgetRenderQueueQuery(benchmark::State& state) {
  tessar_bench::scaling(state, kSizes, [](int n) {
    PanelOf p(n);
    const int rounds = kSizes[2] / n;
    tessar_bench::Stopwatch w;
    for (int r = 0; r < rounds; ++r)
      for (Sprite* s : p.sprites) benchmark::DoNotOptimize(s->renderQueue());
    return std::pair{w.seconds(), rounds * n};
  });
}
BENCHMARK(BM_WidgetRenderQueueQuery)->Unit(benchmark::kMillisecond);

void BM_WidgetChangedOne(benchmark::State& state) {
  tessar_bench::scaling(state, kSizes, [](int n) {
    PanelOf p(n);
    tessar_bench::Stopwatch w;
    for (int i = 0; i < kChanges; ++i) {
      Sprite* s = p.sprites[(static_cast<size_t>(i) * 7919) % p.sprites.size()];
      s->setColor(Color{static_cast<float>(i & 255) / 255.f, 0, 0, 1});  // never the colour it has
      benchmark::DoNotOptimize(p.panel->drawCalls().size());
    }
    return std::pair{w.seconds(), kChanges};
  });
}
BENCHMARK(BM_WidgetChangedOne)->Unit(benchmark::kMillisecond);

}  // namespace
