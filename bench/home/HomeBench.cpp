// The home grid at 64 x 64, filled by several hundred entities of 1 x 1 to 3 x 3 but for a free
// band in the last rows: the free check and a footprint's re-marking (goal under 1 us each), the first
// and random 3 x 3 fits (under 200 us each), and a 3 x 3 entity's drag step and drop (under
// 100 us each). The free check runs beside a plain occupancy array scan of the same rectangles,
// its anchor, and reports the ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <fstream>
#include <vector>

#include "engine/core/Device.h"
#include "engine/core/Runtime.h"
#include "engine/core/Time.h"
#include "engine/data/Layers.h"
#include "engine/physics/Colliders.h"
#include "engine/platform/Paths.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"
#include "src/core/GameLogger.h"
#include "src/core/GlobalDefine.h"
#include "src/home/GridManager.h"
#include "src/home/HomeClasses.h"
#include "src/home/HomeEntity.h"
#include "src/home/HomeInputCtrl.h"
#include "src/resources/AssetManager.h"

namespace {

using engine::SceneObject;
using engine::Vec2;
using engine::Vec3;
using namespace tessar;

constexpr int kSize = 64;

struct Home {
  GridManager* grid = nullptr;
  HomeEntity* mover = nullptr;  // a 3 x 3 entity that drags and drops
  engine::Camera* camera = nullptr;
  std::vector<char> plain;  // the anchor's occupancy, row by row
  int entities = 0;
};

Home& home() {
  static Home h = [] {
    Home h;
    registerHomeClasses();
    engine::MeshRenderer::staticClass();
    engine::BoxCollider::staticClass();
    GameLogger::m_ShowDebugLog = false;
    auto dir = std::filesystem::temp_directory_path() / ("tessar-home-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "JiaYuan/Arts");
    std::ofstream(dir / "JiaYuan/Arts/Grid.json") << R"({"kind": "template", "root": {"name": "Cell", "layer": "FloorTile",
      "components": [{"type": "MeshRenderer"}, {"type": "BoxCollider", "fields": {"size": [1, 0.1, 1]}}, {"type": "HomeGrid"}]}})";
    engine::Paths::setPackage(dir.string());
    GlobalDefine::IsUseResources() = true;
    SceneObject::create("Services")->addComponent<AssetManager>();
    SceneObject* cam = SceneObject::create("HomeCamera");
    cam->setPosition(Vec3(32, 50, -32));
    cam->setEulerAngles(Vec3(90, 0, 0));
    h.camera = cam->addComponent<engine::Camera>();
    h.camera->orthographic = true;
    h.camera->orthographicSize = 40;
    cam->addComponent<HomeInputCtrl>();
    SceneObject* g = SceneObject::create("Grid");
    g->setActive(false);
    h.grid = g->addComponent<GridManager>();
    h.grid->m_Width = h.grid->m_Height = kSize;
    g->setActive(true);
    for (int i = 0; i < 200 && !h.grid->IsInited; ++i) engine::Runtime::step(1.f / 30);
    std::filesystem::remove_all(dir);
    // Strips of footprints of 1 x 1 to 3 x 3 from the seeded source, side by side, fill every row
    // but the last eight, so each fit searches the whole filled part first.
    engine::Random::seed(64);
    h.plain.assign(kSize * kSize, 0);
    int placed = 0;
    for (int z = 0; z < kSize - 8;) {
      int d = std::min(engine::Random::range(1, 4), kSize - 8 - z);
      for (int x = 0; x < kSize;) {
        int w = std::min(engine::Random::range(1, 4), kSize - x);
        h.grid->SetUsed(x, z, w, d, 1000 + placed++);
        for (int r = z; r < z + d; ++r)
          for (int c = x; c < x + w; ++c) h.plain[size_t(c + r * kSize)] = 1;
        x += w;
      }
      z += d;
    }
    h.entities = placed;
    // The mover, placed by hand on the free band with its overlay.
    SceneObject* m = SceneObject::create("Mover");
    m->setLayer(engine::Layers::nameToLayer("HomeEntity"));
    h.mover = m->addComponent<HomeEntity>();
    h.mover->m_Uniid = 1;
    h.mover->m_GridX = 30;
    h.mover->m_GridZ = kSize - 5;
    h.mover->m_Width = h.mover->m_Height = 3;
    h.mover->m_IsCanMove = true;
    m->setPosition(h.grid->GetPositionGrid(30, kSize - 5, 3, 3));
    auto ids = h.grid->SetUsed(30, kSize - 5, 3, 3, 1);
    h.mover->m_IsPlaced = true;
    h.mover->CreateAroundCube(*ids);
    h.mover->m_ClickStatus = HBS_DRAG;
    engine::Runtime::step(1.f / 30);
    // The world goes before the engine's own statics do.
    std::atexit([] { engine::Runtime::reset(); });
    return h;
  }();
  return h;
}

bool plainAllFree(const std::vector<char>& occ, int x, int z, int w, int h) {
  if (x < 0 || z < 0 || w < 1 || h < 1 || x + w > kSize || z + h > kSize) return false;
  for (int r = z; r < z + h; ++r)
    for (int c = x; c < x + w; ++c)
      if (occ[size_t(c + r * kSize)]) return false;
  return true;
}

void BM_IsAllFree(benchmark::State& state) {
  Home& h = home();
  int i = 0;
  using clock = std::chrono::steady_clock;
  double grid = 0, plain = 0;
  long n = 0;
  for (auto _ : state) {
    int x = (i * 7) % (kSize - 3), z = (i * 13) % (kSize - 3);
    auto t0 = clock::now();
    benchmark::DoNotOptimize(h.grid->IsAllFree(x, z, 3, 3));
    auto t1 = clock::now();
    benchmark::DoNotOptimize(plainAllFree(h.plain, x, z, 3, 3));
    auto t2 = clock::now();
    grid += std::chrono::duration<double>(t1 - t0).count();
    plain += std::chrono::duration<double>(t2 - t1).count();
    ++n;
    ++i;
  }
  state.counters["grid_ns"] = grid * 1e9 / double(n);
  state.counters["plain_array_ns"] = plain * 1e9 / double(n);
  state.counters["ratio_vs_plain"] = plain > 0 ? grid / plain : 0;
}
BENCHMARK(BM_IsAllFree);

void BM_FootprintUnusedThenUsed(benchmark::State& state) {
  Home& h = home();
  for (auto _ : state) {
    benchmark::DoNotOptimize(h.grid->SetUnused(30, kSize - 5, 3, 3, 1));
    benchmark::DoNotOptimize(h.grid->SetUsed(30, kSize - 5, 3, 3, 1));
  }
}
BENCHMARK(BM_FootprintUnusedThenUsed);

void BM_FirstFit3x3(benchmark::State& state) {
  Home& h = home();
  int x = 0, z = 0;
  for (auto _ : state) benchmark::DoNotOptimize(h.grid->GetFreeGrids(3, 3, x, z));
  state.SetLabel("at " + std::to_string(x) + "," + std::to_string(z) + ", " + std::to_string(h.entities) + " entities");
}
BENCHMARK(BM_FirstFit3x3)->Unit(benchmark::kMicrosecond);

void BM_RandomFit3x3(benchmark::State& state) {
  Home& h = home();
  int x = 0, z = 0;
  for (auto _ : state) benchmark::DoNotOptimize(h.grid->GetFreeGridsByRandom(3, 3, x, z));
}
BENCHMARK(BM_RandomFit3x3)->Unit(benchmark::kMicrosecond);

// One drag step: the floor ray, the four corner rays, the snap ray and nine occupancy rays.
void BM_DragStep3x3(benchmark::State& state) {
  Home& h = home();
  int i = 0;
  for (auto _ : state) {
    Vec3 target(20.f + float(i % 20) + 0.3f, 0, -float(kSize) + 4.5f);
    Vec3 s = h.camera->worldToScreenPoint(target);
    benchmark::DoNotOptimize(h.mover->OnDrag(Vec3(s.x, s.y, 0)));
    ++i;
  }
}
BENCHMARK(BM_DragStep3x3)->Unit(benchmark::kMicrosecond);

// A drop onto free cells of the band and back: nine occupancy rays, the re-marking and the ground ray.
void BM_Drop3x3(benchmark::State& state) {
  Home& h = home();
  SceneObject* m = h.mover->sceneObject();
  int i = 0;
  for (auto _ : state) {
    h.mover->OnDealDown();
    int x = 10 + (i % 2) * 30;
    m->setPosition(h.grid->GetPositionGrid(x, kSize - 5, 3, 3));
    h.mover->OnDealUp();
    ++i;
  }
}
BENCHMARK(BM_Drop3x3)->Unit(benchmark::kMicrosecond);

}  // namespace
