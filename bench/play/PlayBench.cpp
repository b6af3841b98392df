// The headless sample battle as `make run` plays it: the sample content packed and served on
// 127.0.0.1, then the host program `tessar --battle 3` with scripts/sample-battle.input (the update
// road, then 40 s of battle: all actors, physics, Lua and the scripts' reports). The host writes
// each battle frame's wall time, from its wait for the load worker to the frame's end
// (--frame-times). Counters: simulated seconds per wall second of the battle's frames, the median
// and 99th percentile of one steady frame (goal: under 2 ms at the 99th percentile), the slowest
// steady frame, and apart the load frames (those before the hero stands in the built map: the
// map's growth, its room copies and navigation, the first loads), their count, slowest and sum.
// The build is the battle's own work in those frames and its replay counts them, so it is
// reported, not spread; a few slow frames there would otherwise be the whole 99th percentile at
// 30 fps.
// No anchor runs beside it: a frame of the whole game has no bare library doing the same work.
#include <benchmark/benchmark.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/pack/Packer.h"
#include "tools/serve/StaticServer.h"

namespace {
namespace fs = std::filesystem;

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

void BM_SampleBattle(benchmark::State& state) {
  const int fps = int(state.range(0));
  const double seconds = 40;
  const fs::path work(TESSAR_WORK_DIR), src(TESSAR_SOURCE_DIR);
  fs::remove_all(work);
  for (bool server : {false, true}) {
    tessar_pack::PackOptions o;
    o.contentDir = (src / "content").string();
    o.outDir = (work / (server ? "server" : "package")).string();
    o.server = server;
    if (!server) o.settingsFile = (src / "content/settings.json").string();
    std::string error;
    if (!tessar_pack::pack(o, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
  tessar::serve::StaticServer srv((work / "server").string());
  if (!srv.start()) {
    state.SkipWithError("the resource server did not start");
    return;
  }
  std::vector<double> us, loadUs;
  for (auto _ : state) {
    fs::remove_all(work / "user");
    std::string cmd = std::string(TESSAR_EXE) + " --package " + (work / "package").string() + " --user-data " +
                      (work / "user").string() + " --server " + srv.url() + " --battle 3 --seconds " +
                      std::to_string(int(seconds)) + " --fps " + std::to_string(fps) + " --input " +
                      (src / "scripts/sample-battle.input").string() + " --frame-times " + (work / "frames.txt").string() +
                      " > " + (work / "out.txt").string() + " 2> " + (work / "err.txt").string();
    int rc = std::system(cmd.c_str());
    if (!WIFEXITED(rc) || WEXITSTATUS(rc) != 0) {
      state.SkipWithError("the host program failed; see err.txt in the work folder");
      return;
    }
    std::ifstream in(work / "frames.txt");
    for (std::string line; std::getline(in, line);) {
      std::istringstream fields(line);
      double v = 0;
      std::string mark;
      if (!(fields >> v)) continue;
      (fields >> mark && mark == "load" ? loadUs : us).push_back(v);
    }
  }
  srv.stop();
  double wall = 0, loadWall = 0;
  for (double v : us) wall += v;
  for (double v : loadUs) loadWall += v;
  const double frames = double(us.size() + loadUs.size());
  state.counters["sim_s_per_wall_s"] = frames == 0 ? 0 : frames / fps / ((wall + loadWall) * 1e-6);
  state.counters["frame_median_us"] = percentile(us, 0.5);
  state.counters["frame_p99_us"] = percentile(us, 0.99);
  state.counters["frame_max_us"] = percentile(us, 1.0);
  state.counters["frames"] = double(us.size());
  state.counters["load_frames"] = double(loadUs.size());
  state.counters["load_max_us"] = percentile(loadUs, 1.0);
  state.counters["load_sum_us"] = loadWall;
  std::ifstream out(work / "out.txt");
  std::string line, last;
  while (std::getline(out, line))
    if (line.rfind("[battle] ended: ", 0) == 0) last = line.substr(16);
  state.SetLabel(last);
}
BENCHMARK(BM_SampleBattle)->Arg(30)->Arg(60)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
