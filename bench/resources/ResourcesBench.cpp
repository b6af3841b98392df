// Loading and releasing a few hundred small assets that share dependency bundles, through the
// asset manager, as owners do; reported per asset.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/assets/Bundle.h"
#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Thread.h"
#include "engine/platform/Files.h"
#include "engine/platform/Paths.h"
#include "src/core/GlobalDefine.h"
#include "src/resources/AssetBundleManager.h"
#include "src/resources/AssetLoader.h"
#include "src/resources/AssetManager.h"
#include "src/resources/AssetPosition.h"
#include "tools/pack/Packer.h"

namespace {
constexpr int kAssets = 300;
constexpr int kShared = 10;

void writeFile(const std::string& path, const std::string& text) {
  engine::createDirs(std::filesystem::path(path).parent_path().string());
  engine::writeFileBytes(path, text);
}

struct Setup {
  std::string root;
  std::vector<std::string> names;
  tessar::AssetManager* am = nullptr;

  Setup() {
    engine::markMainThread();
    engine::LogHub::setEcho(false);
    char tmpl[] = "/tmp/tessar-bench-XXXXXX";
    root = mkdtemp(tmpl);
    for (int s = 0; s < kShared; ++s)
      writeFile(root + "/content/assets/Shared/Tex" + std::to_string(s) + ".json",
                             R"({"kind":"data","data":{"size":64}})");
    for (int i = 0; i < kAssets; ++i) {
      std::string a = "Shared/Tex" + std::to_string(i % kShared), b = "Shared/Tex" + std::to_string((i * 7 + 3) % kShared);
      std::string doc = R"({"kind":"template","root":{"name":"P)" + std::to_string(i) +
                        R"(","components":[{"type":"Any","fields":{"a":{"asset":")" + a + R"("},"b":{"asset":")" + b +
                        R"("}}}],"children":[{"name":"Body"},{"name":"Hand"}]}})";
      writeFile(root + "/content/assets/Props/P" + std::to_string(i) + ".json", doc);
      names.push_back("Props/P" + std::to_string(i));
    }
    std::string error;
    if (!tessar_pack::pack({root + "/content", root + "/user"}, error)) {
      fprintf(stderr, "pack failed: %s\n", error.c_str());
      std::abort();
    }
    engine::Paths::setUserData(root + "/user");
    tessar::AssetPosition::Instance().Init();
    auto* abm = tessar::AssetBundleManager::Instance();
    abm->IsCanUseManifest = true;
    abm->InitDepandList();
    am = engine::SceneObject::create("AssetManager")->addComponent<tessar::AssetManager>();
  }
  ~Setup() {
    engine::Runtime::reset();
    engine::Bundle::unloadAll(true);
    engine::removeTree(root);
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

void BM_LoadAndReleaseShared(benchmark::State& state) {
  Setup& s = setup();
  auto* abm = tessar::AssetBundleManager::Instance();
  for (auto _ : state) {
    for (auto& n : s.names) s.am->LoadAsset(n, [](const std::string&, engine::Object* o) { benchmark::DoNotOptimize(o); });
    for (auto& n : s.names) s.am->UnloadAsset(n);
    abm->UnloadUnusedAssetBundle();
    engine::Runtime::step(1.f / 30);  // the requests' routines end a frame after their load
  }
  state.SetItemsProcessed(state.iterations() * kAssets);
}
BENCHMARK(BM_LoadAndReleaseShared)->Unit(benchmark::kMillisecond);

void BM_LoaderBatchAndClear(benchmark::State& state) {
  Setup& s = setup();
  auto* abm = tessar::AssetBundleManager::Instance();
  auto* owner = engine::SceneObject::create("Owner");
  auto* loader = owner->addComponent<tessar::AssetLoader>();
  for (auto _ : state) {
    bool done = false;
    for (auto& n : s.names) loader->LoadAsset(n);
    loader->RegisterCallBack([&] { done = true; });
    loader->LoadingAsset();
    benchmark::DoNotOptimize(done);
    loader->Clear();
    abm->UnloadUnusedAssetBundle();
    engine::Runtime::step(1.f / 30);
  }
  state.SetItemsProcessed(state.iterations() * kAssets);
  engine::destroyImmediate(owner);
}
BENCHMARK(BM_LoaderBatchAndClear)->Unit(benchmark::kMillisecond);

}  // namespace
