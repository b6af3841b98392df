#pragma once
// The device profile and a seedable random source.
#include <cstdint>
#include <random>
#include <string>

namespace engine {

struct DeviceProfile {
  int memoryMB = 2048;
  int maxTextureSize = 4096;
  std::string platform = "and";
  bool isEditor = false;
  int screenWidth = 640;
  int screenHeight = 1136;
  bool onLocalAreaNetwork = true;
  bool keepScreenOn = false;
  int targetFrameRate = 30;
  bool quitRequested = false;
};

DeviceProfile& device();

class Random {
 public:
  static constexpr uint32_t kDefaultSeed = 12345;  // the seed before any call to seed()
  static void seed(uint32_t s);
  static int range(int minInclusive, int maxExclusive);  // whole numbers exclude the upper bound
  static float range(float minInclusive, float maxInclusive);
  static float value();  // [0, 1]
};

}  // namespace engine
