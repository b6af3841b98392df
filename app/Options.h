#pragma once
// Command line of the host program.
#include <optional>
#include <string>
#include <vector>

namespace tessar::app {

struct Options {
  std::string packageDir = "content";
  std::string userDataDir = "userdata";
  std::string settingsFile;
  std::string inputFile;
  std::string scene;  // the launcher scene's name in the package
  std::vector<std::string> servers;
  float seconds = 10;
  float fps = 30;
  bool help = false;
};

// Parses argv; on a bad argument gives nullopt and fills `error`.
std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error);
std::string usage();

}  // namespace tessar::app
