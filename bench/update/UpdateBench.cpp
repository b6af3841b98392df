// The hot update's two heavy loops beside the standard tools on the same files in the same run:
// the MD5 check of a few hundred files beside `md5sum`, and their download from the loopback
// resource server beside the `curl` command.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/web/Http.h"
#include "src/update/MD5Util.h"
#include "tools/serve/StaticServer.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 300;

struct Corpus {
  fs::path root;
  std::vector<std::string> names;
  int64_t bytes = 0;
  Corpus() {
    root = fs::temp_directory_path() / ("tessar-bench-" + std::to_string(std::random_device{}()));
    fs::create_directories(root / "files");
    std::mt19937 rng(42);
    for (int i = 0; i < kFiles; ++i) {
      // Mostly small bundles with a few large ones, as a resource folder has.
      size_t size = (i % 50 == 0) ? (2u << 20) : (16u << 10) + rng() % (96u << 10);
      std::string data(size, '\0');
      for (auto& c : data) c = static_cast<char>(rng());
      std::string name = "f";  // built by appending: GCC 12 warns falsely on "f" + std::to_string()
      name += std::to_string(i);
      name += ".ab";
      std::ofstream(root / "files" / name, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
      names.push_back(name);
      bytes += static_cast<int64_t>(size);
    }
  }
  ~Corpus() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  std::string path(const std::string& name) const { return (root / "files" / name).string(); }
};

Corpus& corpus() {
  static Corpus c;
  return c;
}

void BM_Md5Check_MD5Util(benchmark::State& state) {
  auto& c = corpus();
  for (auto _ : state)
    for (const auto& n : c.names) benchmark::DoNotOptimize(tessar::MD5Util::md5file(c.path(n)));
  state.SetBytesProcessed(state.iterations() * c.bytes);
}
BENCHMARK(BM_Md5Check_MD5Util)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Md5Check_md5sum(benchmark::State& state) {
  auto& c = corpus();
  std::string cmd = "cd '" + (c.root / "files").string() + "' && md5sum *.ab > /dev/null";
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("md5sum failed");
  state.SetBytesProcessed(state.iterations() * c.bytes);
}
BENCHMARK(BM_Md5Check_md5sum)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Download_WebRequest(benchmark::State& state) {
  auto& c = corpus();
  tessar::serve::StaticServer server((c.root / "files").string());
  if (!server.start()) return state.SkipWithError("cannot start the server");
  fs::create_directories(c.root / "dl");
  for (auto _ : state) {
    // One request at a time, as the update downloads.
    for (const auto& n : c.names) {
      auto r = engine::WebRequest::get(server.url() + "/" + n);
      r->setDownloadFile((c.root / "dl" / n).string());
      r->send();
      while (!r->isDone()) engine::WebClient::poll();
      if (!r->error().empty()) return state.SkipWithError(r->error().c_str());
    }
  }
  state.SetBytesProcessed(state.iterations() * c.bytes);
  engine::WebClient::abortAll();
}
BENCHMARK(BM_Download_WebRequest)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same transfers into memory: the gap to the file form above is the sync of every file.
void BM_Download_WebRequestToMemory(benchmark::State& state) {
  auto& c = corpus();
  tessar::serve::StaticServer server((c.root / "files").string());
  if (!server.start()) return state.SkipWithError("cannot start the server");
  for (auto _ : state) {
    for (const auto& n : c.names) {
      auto r = engine::WebRequest::get(server.url() + "/" + n);
      r->send();
      while (!r->isDone()) engine::WebClient::poll();
      if (!r->error().empty()) return state.SkipWithError(r->error().c_str());
      benchmark::DoNotOptimize(r->body().size());
    }
  }
  state.SetBytesProcessed(state.iterations() * c.bytes);
  engine::WebClient::abortAll();
}
BENCHMARK(BM_Download_WebRequestToMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Download_curl(benchmark::State& state) {
  auto& c = corpus();
  tessar::serve::StaticServer server((c.root / "files").string());
  if (!server.start()) return state.SkipWithError("cannot start the server");
  fs::create_directories(c.root / "dl-curl");
  std::string config = (c.root / "curl.cfg").string();
  {
    std::ofstream cfg(config);
    for (const auto& n : c.names)
      cfg << "url = \"" << server.url() << "/" << n << "\"\noutput = \"" << (c.root / "dl-curl" / n).string() << "\"\n";
  }
  std::string cmd = "curl -sSf -K '" + config + "'";
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("curl failed");
  state.SetBytesProcessed(state.iterations() * c.bytes);
}
BENCHMARK(BM_Download_curl)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
