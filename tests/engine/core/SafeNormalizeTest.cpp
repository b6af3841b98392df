// Normalising vectors that may have no direction.
#include <gtest/gtest.h>

#include <limits>

#include "engine/core/Math.h"

using engine::Vec3;

// (3, 0, 4) has length 5 and gives (0.6, 0, 0.8). A length of 1e-3 still counts as a direction and
// 1e-9 does not, so the cutoff lies between them. 3e38 fits a float, but its square does not.
TEST(SafeNormalize, GivesTheUnitVectorOrTheFallback) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    Vec3 v, fallback, expected;
  } cases[] = {
      {{3, 0, 4}, {0, 0, 0}, {0.6f, 0, 0.8f}},
      {{0, -2, 0}, {1, 0, 0}, {0, -1, 0}},
      {{1e-3f, 0, 0}, {0, 0, 0}, {1, 0, 0}},     // short but with a direction
      {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
      {{0, 0, 0}, {0, 0, 1}, {0, 0, 1}},
      {{1e-9f, 0, 0}, {0, 1, 0}, {0, 1, 0}},     // rounding noise has no direction
      {{nan, 1, 0}, {0, 0, 1}, {0, 0, 1}},
      {{inf, 0, 0}, {0, 0, 0}, {0, 0, 0}},
      {{3e38f, 3e38f, 0}, {0, 0, 0}, {0, 0, 0}},  // its length overflows
  };
  for (const Case& c : cases) {
    Vec3 r = engine::safeNormalize(c.v, c.fallback);
    // A NaN in the result fails this comparison too, so none can slip through from the input.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(r[i], c.expected[i], 1e-6f) << c.v.x << "," << c.v.y << "," << c.v.z;
  }
  EXPECT_EQ(engine::safeNormalize(Vec3(0)), Vec3(0)) << "the fallback defaults to zero";
}
