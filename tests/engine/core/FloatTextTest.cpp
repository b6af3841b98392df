// The one float-to-text form shared by attribute tables and labels.
#include <gtest/gtest.h>

#include <clocale>
#include <limits>

#include "engine/core/Value.h"

// 12345678 has eight whole digits, one too many, so it turns to exponent form, while 1234567 stays
// plain. 1.1f widened to double is about 1.10000002, which seven digits round back to 1.1.
TEST(FloatText, SevenSignificantDigitsWithoutTrailingZeros) {
  struct Case {
    double in;
    const char* out;
  } cases[] = {
      {12, "12"},          {0.5, "0.5"},          {0.12345678, "0.1234568"}, {12345678, "1.234568E+07"},
      {-3.25, "-3.25"},    {0, "0"},              {1e-5, "1E-05"},           {1234567, "1234567"},
      {0.1, "0.1"},        {100, "100"},          {1.1f, "1.1"},
  };
  for (auto& c : cases) EXPECT_EQ(engine::floatText(c.in), c.out) << c.in;
  EXPECT_EQ(engine::floatText(std::numeric_limits<double>::infinity()), "Infinity");
  EXPECT_EQ(engine::floatText(1e300), "Infinity") << "beyond the float range";
}

TEST(FloatText, IgnoresTheProcessLocale) {
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // Copied because a later setlocale call may overwrite the text behind the returned pointer.
  std::string saved = old ? old : "C";
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "no comma-decimal locale installed";
  EXPECT_EQ(engine::floatText(0.5), "0.5");
  // The locale belongs to the whole process, so later tests would inherit it.
  std::setlocale(LC_NUMERIC, saved.c_str());
}
