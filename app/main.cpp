// tessar: the host program. Sets the folders, loads the build settings, builds the launcher scene
// from the package, runs frames headless and exits.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <utility>
#include <iostream>
#include <string>
#include <vector>

#include "app/BattleTrace.h"
#include "app/HostLua.h"
#include "app/InputScript.h"
#include "app/Options.h"
#include "engine/assets/IoWorker.h"
#include "engine/core/Device.h"
#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/core/Thread.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/data/Template.h"
#include "engine/lua/LuaWatchdog.h"
#include "engine/web/Http.h"
#include "engine/platform/Files.h"
#include "engine/platform/Paths.h"
#include "src/battle/LevelBattle.h"
#include "src/battle/PlayerController.h"
#include "src/core/BuildSettings.h"
#include "src/core/GlobalDefine.h"
#include "app/Classes.h"
#include "app/Launch.h"

using namespace tessar;

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  auto opts = app::parseOptions(args, error);
  if (!opts) {
    std::cerr << "tessar: " << error << "\n\n" << app::usage();
    return app::kExitBadStart;
  }
  if (opts->help) {
    std::cout << app::usage();
    return 0;
  }
  engine::markMainThread();
  static_assert(engine::lua::Watchdog::kExitStatus == app::kExitLuaHung);
  engine::lua::Watchdog::setLimit(opts->luaTimeout);
  engine::Random::seed(opts->seed);
  engine::logInfo("random seed " + std::to_string(opts->seed));
  engine::Paths::setPackage(opts->packageDir);
  engine::Paths::setUserData(opts->userDataDir);
  engine::Paths::setStreamingAssets(engine::joinPath(opts->packageDir, "StreamingAssets"));
  engine::createDirs(opts->userDataDir);
  std::string settings = opts->settingsFile.empty() ? engine::joinPath(opts->packageDir, "settings.json") : opts->settingsFile;
  if (!opts->settingsFile.empty() && !engine::fileExists(settings)) {
    std::cerr << "tessar: no settings file " << settings << "\n";
    return app::kExitBadStart;
  }
  if (engine::fileExists(settings) && !BuildSettings::load(settings)) {
    std::cerr << "tessar: cannot use the settings file " << settings << " (see the log above)\n";
    return app::kExitBadStart;
  }
  if (!opts->servers.empty()) {
    GlobalDefine::RequestUrl1() = opts->servers[0];
    GlobalDefine::RequestUrl2() = opts->servers.size() > 1 ? opts->servers[1] : opts->servers[0];
  }

  std::optional<app::InputScript> input;
  if (!opts->inputFile.empty()) {
    auto text = engine::readFileBytes(opts->inputFile);
    if (!text) {
      std::cerr << "tessar: cannot read " << opts->inputFile << "\n";
      return app::kExitBadStart;
    }
    input = app::InputScript::parse(*text, error);
    if (!input) {
      std::cerr << "tessar: " << opts->inputFile << ": " << error << "\n";
      return app::kExitBadStart;
    }
  }

  app::ConsoleReporter reporter;
  app::registerAllClasses();
  app::setHostBattle(opts->battleMap);
  if (!app::buildLauncherScene(opts->scene.empty() ? "Launcher" : opts->scene, error)) {
    std::cerr << "tessar: " << error << "\n";
    return app::kExitBadStart;
  }

  float dt = 1.f / opts->fps;
  engine::Runtime::maxPhysicsStepsPerFrame = app::physicsStepsPerFrame(opts->fps);
  int frames = static_cast<int>(opts->seconds * opts->fps + 0.5f);
  // With --battle the input's clock, the state lines and --seconds count from the frame the battle
  // appears, so the time the update took on the network does not move or shorten the battle.
  int battleFrame = opts->battleMap > 0 ? -1 : 0;
  std::vector<std::pair<double, bool>> frameUs;  // wall time, load frame
  float battleStart = 0;
  // Before the battle appears the update may wait on the network: up to a minute, or --seconds.
  int waitFrames = opts->battleMap > 0 ? std::max(frames, static_cast<int>(60 * opts->fps + 0.5f)) : frames;
  for (int i = 0; (battleFrame < 0 ? i < waitFrames : i - battleFrame < frames) && !engine::device().quitRequested; ++i) {
    if (battleFrame < 0 && LevelBattle::getInstance()) {
      battleFrame = i;
      battleStart = engine::Time::time();
      engine::Time::dropFixedRemainder();  // the battle's physics steps fall on the same frames
    }
    if (input && battleFrame >= 0) input->inject(engine::Time::time() - battleStart);
    // Loads answer in the frame after their bytes are read, whatever the worker thread's speed.
    // A frame that starts before the hero stands in the built map is a load frame.
    LevelBattle* lb = LevelBattle::getInstance();
    bool loadFrame = !lb || !lb->m_playerController;
    auto frameStart = std::chrono::steady_clock::now();
    engine::IoWorker::waitIdle();
    engine::Runtime::step(dt);
    if (battleFrame >= 0 && !opts->frameTimesFile.empty())
      frameUs.push_back({std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - frameStart).count(), loadFrame});
    reporter.poll();
    if (battleFrame >= 0) app::traceBattleSecond(i + 1 - battleFrame, opts->fps);
    // Frames run faster than real time; while a transfer is in flight, give the network a moment
    // so that simulated seconds do not run out before a loopback answer can arrive.
    if (engine::WebClient::activeCount() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  reporter.finish();
  if (!opts->frameTimesFile.empty()) {
    std::string text;
    for (auto& [us, load] : frameUs) text += std::to_string(us) + (load ? " load\n" : "\n");
    if (!engine::writeFileBytes(opts->frameTimesFile, text)) engine::logError("cannot write " + opts->frameTimesFile);
  }
  std::string summary = app::battleSummary();
  if (!summary.empty()) {
    engine::logInfo("[battle] ended: " + summary);
    std::fprintf(stdout, "[battle] ended: %s\n", summary.c_str());
    std::fflush(stdout);
  }
  std::string reason;
  int status = app::outcome(reporter, battleFrame < 0 ? float(waitFrames) / opts->fps : opts->seconds, reason);
  engine::Runtime::quit();
  engine::WebClient::abortAll();  // kept-alive connections go with the process
  if (status != app::kExitHandedOver) std::cerr << "tessar: " << reason << "\n";
  return status;
}
