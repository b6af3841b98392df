/*
 * Checks how a Value holding a double, a whole number or a bool reads as a 64-bit integer, above
 * all at the ends of the range.
 */
#include <gtest/gtest.h>

#include <limits>

#include "engine/core/Value.h"

using engine::Value;

namespace {

TEST(ValueTest, NumbersReadAsWholeNumbersTruncateAndSaturate) {
  // kMax has no exact double; the nearest is 2^63, one past it. Converting that directly is
  // undefined in C++, so it has to saturate.
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max(), kMin = std::numeric_limits<int64_t>::min();
  struct Case {
    double in;
    int64_t out;
  } cases[] = {
      {2.9, 2},     {-2.9, -2},  {1e19, kMax},  {-1e19, kMin},  {9223372036854775808.0, kMax},
      {-9223372036854775808.0, kMin}, {std::numeric_limits<double>::infinity(), kMax},
      {-std::numeric_limits<double>::infinity(), kMin}, {std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (auto& c : cases) EXPECT_EQ(Value(c.in).asInt(), c.out) << c.in;
  EXPECT_EQ(Value(int64_t(kMax)).asInt(), kMax);
  EXPECT_EQ(Value(true).asInt(), 1);
}

}  // namespace
