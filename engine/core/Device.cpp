/*
 * Holds the process-wide device profile and one random generator, both built on first use and used
 * without locking.
 */
#include "engine/core/Device.h"

namespace engine {

DeviceProfile& device() {
  static DeviceProfile d;
  return d;
}

namespace {
std::mt19937& rng() {
  static std::mt19937 r(Random::kDefaultSeed);
  return r;
}
}  // namespace

void Random::seed(uint32_t s) { rng().seed(s); }
int Random::range(int lo, int hi) {
  if (hi <= lo) return lo;
  // The distribution includes both ends, so hi - 1 keeps hi out: range(0, 3) gives 0, 1 or 2.
  return std::uniform_int_distribution<int>(lo, hi - 1)(rng());
}
float Random::range(float lo, float hi) {
  if (hi <= lo) return lo;
  return std::uniform_real_distribution<float>(lo, hi)(rng());
}
float Random::value() { return std::uniform_real_distribution<float>(0.f, 1.f)(rng()); }

}  // namespace engine
