// The hot update's two heavy loops beside raw library loops on the same files in the same run:
// the MD5 check of a few hundred files beside an OpenSSL EVP loop (and the `md5sum` command), and
// their download from the loopback resource server beside a raw libcurl loop that writes and
// syncs each file as the update does (and the `curl` command).
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/Scaling.h"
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

// The anchor: read and digest each file with OpenSSL's EVP interface, nothing else.
void rawEvpMd5(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestInit_ex(ctx, EVP_md5(), nullptr);
  static unsigned char buf[256 * 1024];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) EVP_DigestUpdate(ctx, buf, static_cast<size_t>(n));
  ::close(fd);
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned len = 0;
  EVP_DigestFinal_ex(ctx, out, &len);
  EVP_MD_CTX_free(ctx);
  benchmark::DoNotOptimize(out);
}

void BM_Md5Check_RawEvp(benchmark::State& state) {
  auto& c = corpus();
  for (auto _ : state)
    for (const auto& n : c.names) rawEvpMd5(c.path(n));
  state.SetBytesProcessed(state.iterations() * c.bytes);
}
BENCHMARK(BM_Md5Check_RawEvp)->Unit(benchmark::kMillisecond)->UseRealTime();

// Both interleaved; "ours_vs_evp" is our time over the raw loop's.
void BM_Md5Check_VsRawEvp(benchmark::State& state) {
  auto& c = corpus();
  double ours = 0, raw = 0;
  for (auto _ : state) {
    tessar_bench::Stopwatch w0;
    for (const auto& n : c.names) benchmark::DoNotOptimize(tessar::MD5Util::md5file(c.path(n)));
    ours += w0.seconds();
    tessar_bench::Stopwatch w1;
    for (const auto& n : c.names) rawEvpMd5(c.path(n));
    raw += w1.seconds();
  }
  state.counters["ours_vs_evp"] = raw > 0 ? ours / raw : 0;
}
BENCHMARK(BM_Md5Check_VsRawEvp)->Unit(benchmark::kMillisecond)->UseRealTime();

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

// The anchor: one easy handle reused over the same files, each written to its file, flushed and
// synced before the next, as the update's writer does.
size_t writeToFile(char* data, size_t size, size_t n, void* user) {
  return std::fwrite(data, size, n, static_cast<FILE*>(user)) * size;
}
bool rawCurlDownloadAll(CURL* easy, const std::string& base, const Corpus& c, const fs::path& dir) {
  for (const auto& n : c.names) {
    FILE* f = std::fopen((dir / n).string().c_str(), "wbe");
    if (!f) return false;
    curl_easy_setopt(easy, CURLOPT_URL, (base + "/" + n).c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, writeToFile);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, f);
    curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
    CURLcode rc = curl_easy_perform(easy);
    bool ok = rc == CURLE_OK && std::fflush(f) == 0 && ::fsync(::fileno(f)) == 0;
    std::fclose(f);
    if (!ok) return false;
  }
  return true;
}

void BM_Download_RawLibcurl(benchmark::State& state) {
  auto& c = corpus();
  tessar::serve::StaticServer server((c.root / "files").string());
  if (!server.start()) return state.SkipWithError("cannot start the server");
  fs::create_directories(c.root / "dl-raw");
  CURL* easy = curl_easy_init();
  for (auto _ : state)
    if (!rawCurlDownloadAll(easy, server.url(), c, c.root / "dl-raw")) state.SkipWithError("raw libcurl failed");
  curl_easy_cleanup(easy);
  state.SetBytesProcessed(state.iterations() * c.bytes);
}
BENCHMARK(BM_Download_RawLibcurl)->Unit(benchmark::kMillisecond)->UseRealTime();

// Both interleaved; "ours_vs_libcurl" is our time over the raw loop's.
void BM_Download_VsRawLibcurl(benchmark::State& state) {
  auto& c = corpus();
  tessar::serve::StaticServer server((c.root / "files").string());
  if (!server.start()) return state.SkipWithError("cannot start the server");
  fs::create_directories(c.root / "dl");
  fs::create_directories(c.root / "dl-raw");
  CURL* easy = curl_easy_init();
  double ours = 0, raw = 0;
  for (auto _ : state) {
    tessar_bench::Stopwatch w0;
    for (const auto& n : c.names) {
      auto r = engine::WebRequest::get(server.url() + "/" + n);
      r->setDownloadFile((c.root / "dl" / n).string());
      r->send();
      while (!r->isDone()) engine::WebClient::poll();
      if (!r->error().empty()) return state.SkipWithError(r->error().c_str());
    }
    ours += w0.seconds();
    tessar_bench::Stopwatch w1;
    if (!rawCurlDownloadAll(easy, server.url(), c, c.root / "dl-raw")) return state.SkipWithError("raw libcurl failed");
    raw += w1.seconds();
  }
  curl_easy_cleanup(easy);
  engine::WebClient::abortAll();
  state.counters["ours_vs_libcurl"] = raw > 0 ? ours / raw : 0;
}
BENCHMARK(BM_Download_VsRawLibcurl)->Unit(benchmark::kMillisecond)->UseRealTime();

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
