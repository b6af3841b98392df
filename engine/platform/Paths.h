#pragma once
// The folders the engine hands the system: the user data folder (persistent, writable), the
// package folder (read-only resources shipped with the app) and the streaming-assets folder.
#include <string>

namespace engine {

struct Paths {
  static const std::string& userData();
  static const std::string& package();
  static const std::string& streamingAssets();
  static void setUserData(std::string dir);
  static void setPackage(std::string dir);
  static void setStreamingAssets(std::string dir);
  static void reset();  // the folders at start: "userdata", "package", "package/StreamingAssets"
};

}  // namespace engine
