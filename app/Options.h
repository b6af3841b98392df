#pragma once
// Command line of the host program.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Device.h"

namespace tessar::app {

struct Options {
  std::string packageDir;  // required: a packed package (tessar-pack), not the content folder
  std::string userDataDir = "userdata";
  std::string settingsFile;
  std::string inputFile;
  std::string scene;  // the launcher scene's name in the package
  std::vector<std::string> servers;
  float seconds = 10;
  float fps = 30;
  // Wall-clock seconds one Lua callback may run before it is interrupted (0: never); code that
  // cannot be interrupted ends the run after twice that.
  double luaTimeout = 30;
  // Seeds the one shared random source, so a run (and the dungeon it grows) replays.
  uint32_t seed = engine::Random::kDefaultSeed;
  // The sample's dungeon map to enter after the update (0: the scripts decide).
  int battleMap = 0;
  // A file that gets each battle frame's wall time in microseconds, one a line (for bench/play).
  std::string frameTimesFile;
  bool help = false;
};

// Exit statuses of the host program.
enum ExitStatus {
  kExitHandedOver = 0,    // the road reached Lua: Main.lua ran with Init and Main
  kExitUpdateFailed = 1,  // the update ended in its failure dialog, or stopped at a question
  kExitBadStart = 2,      // bad command line, settings, input file or package: nothing ran
  kExitScriptsFailed = 3, // the hand-over came, but Main.lua did not load or Init or Main raised
  kExitNoHandOver = 4,    // the time given by --seconds ran out before the hand-over
  kExitLuaHung = 5,       // a Lua callback ran past twice --lua-timeout and could not be interrupted
};

// True for an "http://" or "https://" address with a host.
bool isServerAddress(const std::string& url);

// Parses argv; on a bad argument gives nullopt and fills `error`.
std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error);
std::string usage();

}  // namespace tessar::app
