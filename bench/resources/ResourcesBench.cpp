// Loading and releasing small assets that share dependency bundles, through the asset manager,
// as owners do; every asset's name is long enough for the dependency rule, so each load takes
// the dependency path. Beside it, in the same run, the read, unzip and parse of the same bundle
// files with libzip and nlohmann-json; and the load and the release at 1x, 10x and 100x assets.
#include <benchmark/benchmark.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <array>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "bench/Scaling.h"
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
constexpr int kAssets = 300;    // the batch benchmarks
constexpr int kMostAssets = 3000;  // the largest scaling size
constexpr int kPerShared = 10;     // assets sharing one dependency bundle

void writeFile(const std::string& path, const std::string& text) {
  engine::createDirs(std::filesystem::path(path).parent_path().string());
  engine::writeFileBytes(path, text);
}

std::string assetName(int i) { return "Props/Furniture/Prop" + std::to_string(i); }
std::string sharedName(int s) { return "Shared/Textures/SharedTex" + std::to_string(s); }

struct Setup {
  std::string root;
  std::vector<std::string> names;  // all of them; a size takes the first n
  std::vector<std::vector<std::string>> bundleFiles;  // per asset: its bundle and its dependencies'
  tessar::AssetManager* am = nullptr;

  Setup() {
    engine::markMainThread();
    engine::LogHub::setEcho(false);
    char tmpl[] = "/tmp/tessar-bench-XXXXXX";
    root = mkdtemp(tmpl);
    const int shared = kMostAssets / kPerShared + 1;
    for (int s = 0; s < shared; ++s)
      writeFile(root + "/content/assets/" + sharedName(s) + ".json", R"({"kind":"data","data":{"size":64}})");
    for (int i = 0; i < kMostAssets; ++i) {
      std::string a = sharedName(i / kPerShared), b = sharedName(i / kPerShared + 1);
      std::string doc = R"({"kind":"template","root":{"name":"P)" + std::to_string(i) +
                        R"(","components":[{"type":"Any","fields":{"a":{"asset":")" + a + R"("},"b":{"asset":")" + b +
                        R"("}}}],"children":[{"name":"Body"},{"name":"Hand"}]}})";
      writeFile(root + "/content/assets/" + assetName(i) + ".json", doc);
      names.push_back(assetName(i));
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
    for (int i = 0; i < kMostAssets; ++i) {
      std::string self = tessar::AssetBundleManager::Instance()->CheckExtension(lowerName(assetName(i)));
      if (abm->MyGetDeps(self).size() != 2) {
        fprintf(stderr, "%s does not take the dependency path\n", assetName(i).c_str());
        std::abort();
      }
      std::vector<std::string> files = {bundlePath(self)};
      for (auto& d : abm->MyGetDeps(self)) files.push_back(bundlePath(d));
      bundleFiles.push_back(std::move(files));
    }
    am = engine::SceneObject::create("AssetManager")->addComponent<tessar::AssetManager>();
  }
  ~Setup() {
    engine::Runtime::reset();
    engine::Bundle::unloadAll(true);
    engine::removeTree(root);
  }
  static std::string lowerName(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  }
  std::string bundlePath(const std::string& name) const {
    auto* st = tessar::AssetPosition::Instance().GetAssetState(tessar::GlobalDefine::GameName() + "/" + name);
    if (!st) {
      fprintf(stderr, "no bundle file for %s\n", name.c_str());
      std::abort();
    }
    return st->AssetPath;
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

void loadAll(Setup& s, int n) {
  for (int i = 0; i < n; ++i)
    s.am->LoadAsset(s.names[i], [](const std::string&, engine::Object* o) { benchmark::DoNotOptimize(o); });
}
void releaseAll(Setup& s, int n) {
  for (int i = 0; i < n; ++i) s.am->UnloadAsset(s.names[i]);
  tessar::AssetBundleManager::Instance()->UnloadUnusedAssetBundle();
}

// The raw work under a load: read each bundle file the assets need (each dependency once), open
// the zip, inflate every entry and parse the JSON ones. `keep` (when given) receives what was
// parsed, a bundle at a time, in the order read.
struct RawBundle {
  std::vector<std::string> entries;
  std::vector<nlohmann::json> docs;
};
void readUnzipParse(Setup& s, int n, std::vector<RawBundle>* keep = nullptr) {
  std::map<std::string, bool> seen;
  for (int i = 0; i < n; ++i)
    for (auto& path : s.bundleFiles[i]) {
      if (!seen.emplace(path, true).second) continue;
      auto bytes = engine::readFileBytes(path);
      zip_error_t err;
      zip_error_init(&err);
      zip_source_t* src = zip_source_buffer_create(bytes->data(), bytes->size(), 0, &err);
      zip_t* z = zip_open_from_source(src, ZIP_RDONLY, &err);
      zip_int64_t count = zip_get_num_entries(z, 0);
      RawBundle parsed;
      for (zip_int64_t e = 0; e < count; ++e) {
        zip_stat_t st;
        zip_stat_index(z, e, 0, &st);
        std::string content(st.size, '\0');
        zip_file_t* f = zip_fopen_index(z, e, 0);
        zip_fread(f, content.data(), st.size);
        zip_fclose(f);
        auto doc = nlohmann::json::parse(content, nullptr, false);
        benchmark::DoNotOptimize(doc);
        if (keep) {
          parsed.docs.push_back(std::move(doc));
          parsed.entries.push_back(std::move(content));
        }
      }
      zip_discard(z);
      zip_error_fini(&err);
      if (keep) keep->push_back(std::move(parsed));
    }
}

void BM_LoadAndReleaseShared(benchmark::State& state) {
  Setup& s = setup();
  for (auto _ : state) {
    loadAll(s, kAssets);
    releaseAll(s, kAssets);
    engine::Runtime::step(1.f / 30);  // the requests' routines end a frame after their load
  }
  state.SetItemsProcessed(state.iterations() * kAssets);
}
BENCHMARK(BM_LoadAndReleaseShared)->Unit(benchmark::kMillisecond);

void BM_ReadUnzipParseSameFiles(benchmark::State& state) {
  Setup& s = setup();
  for (auto _ : state) readUnzipParse(s, kAssets);
  state.SetItemsProcessed(state.iterations() * kAssets);
}
BENCHMARK(BM_ReadUnzipParseSameFiles)->Unit(benchmark::kMillisecond);

// Both in one loop at each size; "load_vs_raw" is the load's time over the raw work's.
void BM_AssetLoadVsReadUnzipParse(benchmark::State& state) {
  Setup& s = setup();
  const int n = static_cast<int>(state.range(0));
  double ours = 0, raw = 0;
  for (auto _ : state) {
    tessar_bench::Stopwatch w0;
    loadAll(s, n);
    ours += w0.seconds();
    releaseAll(s, n);
    engine::Runtime::step(1.f / 30);
    tessar_bench::Stopwatch w1;
    readUnzipParse(s, n);
    raw += w1.seconds();
  }
  state.counters["load_ns_per_asset"] = ours * 1e9 / (static_cast<double>(state.iterations()) * n);
  state.counters["raw_ns_per_asset"] = raw * 1e9 / (static_cast<double>(state.iterations()) * n);
  state.counters["load_vs_raw"] = raw > 0 ? ours / raw : 0;
}
BENCHMARK(BM_AssetLoadVsReadUnzipParse)->Arg(30)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond);

// Per asset, with n assets (and n/10 dependency bundles) held at once. Each size loads the same
// number of assets in all (3000 = 100 rounds of 30 = 1 of 3000), so a one-off cost such as the
// allocator gathering what the previous size freed weighs the same at every size.
template <bool TimeLoad>
std::pair<double, int> loadReleaseRounds(Setup& s, int n) {
  double t = 0;
  for (int round = 0; round < kMostAssets / n; ++round) {
    tessar_bench::Stopwatch w0;
    loadAll(s, n);
    if (TimeLoad) t += w0.seconds();
    tessar_bench::Stopwatch w1;
    releaseAll(s, n);
    if (!TimeLoad) t += w1.seconds();
    engine::Runtime::step(1.f / 30);
  }
  return {t, kMostAssets};
}

void BM_AssetLoadScaling(benchmark::State& state) {
  Setup& s = setup();
  tessar_bench::scaling(state, {kMostAssets / 100, kMostAssets / 10, kMostAssets},
                        [&](int n) { return loadReleaseRounds<true>(s, n); });
}
BENCHMARK(BM_AssetLoadScaling)->Unit(benchmark::kMillisecond);

void BM_AssetReleaseScaling(benchmark::State& state) {
  Setup& s = setup();
  tessar_bench::scaling(state, {kMostAssets / 100, kMostAssets / 10, kMostAssets},
                        [&](int n) { return loadReleaseRounds<false>(s, n); });
}
BENCHMARK(BM_AssetReleaseScaling)->Unit(benchmark::kMillisecond);

// The release beside the raw free of the same parsed files, size by size in one loop: the raw side
// parses every bundle file the n assets need with libzip and nlohmann-json, holds all of it as a
// load would, and is timed freeing it in the order read. With `cold`, each side is timed from a
// cache emptied after its load. Our figures are named with `oursPrefix` in front.
void releaseBesideRawFree(benchmark::State& state, bool cold, const std::string& oursPrefix) {
  Setup& s = setup();
  constexpr std::array<int, 3> sizes = {kMostAssets / 100, kMostAssets / 10, kMostAssets};
  std::array<double, 3> ours{}, raw{};
  for (auto _ : state)
    for (size_t k = 0; k < sizes.size(); ++k) {
      const int n = sizes[k];
      for (int round = 0; round < kMostAssets / n; ++round) {
        loadAll(s, n);
        if (cold) tessar_bench::evictCaches();
        tessar_bench::Stopwatch w0;
        releaseAll(s, n);
        ours[k] += w0.seconds();
        engine::Runtime::step(1.f / 30);
        auto held = std::make_unique<std::vector<RawBundle>>();
        readUnzipParse(s, n, held.get());
        if (cold) tessar_bench::evictCaches();
        tessar_bench::Stopwatch w1;
        held.reset();
        raw[k] += w1.seconds();
      }
    }
  static const char* suffix[] = {"1x", "10x", "100x"};
  const double items = static_cast<double>(state.iterations()) * kMostAssets;
  for (size_t k = 0; k < sizes.size(); ++k) {
    state.counters[oursPrefix + "ns_per_item_" + suffix[k]] = ours[k] * 1e9 / items;
    state.counters[std::string("raw_ns_per_item_") + suffix[k]] = raw[k] * 1e9 / items;
    state.counters[std::string("release_vs_raw_") + suffix[k]] = raw[k] > 0 ? ours[k] / raw[k] : 0;
  }
  state.counters[oursPrefix + "ratio_100x_vs_1x"] = ours[0] > 0 ? ours[2] / ours[0] : 0;
  state.counters["raw_ratio_100x_vs_1x"] = raw[0] > 0 ? raw[2] / raw[0] : 0;
}

// Freeing what many loads left in memory touches lines long out of the cache, so the raw side grows
// with the size too; "release_vs_raw" at each size shows what the manager adds on top.
void BM_AssetReleaseVsRawFree(benchmark::State& state) { releaseBesideRawFree(state, false, "ours_"); }
BENCHMARK(BM_AssetReleaseVsRawFree)->Unit(benchmark::kMillisecond);

// From an emptied cache every size frees memory that is out of the cache: what is left of the
// growth is the work's, not the caches'. The goal of at most 2 applies to this run.
void BM_AssetReleaseColdCache(benchmark::State& state) {
  releaseBesideRawFree(state, true, "");
  state.SetLabel("n=30/300/3000, cold cache, goal ratio <= 2");
}
BENCHMARK(BM_AssetReleaseColdCache)->Unit(benchmark::kMillisecond);

void BM_LoaderBatchAndClear(benchmark::State& state) {
  Setup& s = setup();
  auto* abm = tessar::AssetBundleManager::Instance();
  auto* owner = engine::SceneObject::create("Owner");
  auto* loader = owner->addComponent<tessar::AssetLoader>();
  for (auto _ : state) {
    bool done = false;
    for (int i = 0; i < kAssets; ++i) loader->LoadAsset(s.names[i]);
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
