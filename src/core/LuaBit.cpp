/*
 * Carries out bit operations on 32-bit patterns, doing the risky steps on unsigned values and
 * returning signed results. Shift counts wrap at 32, and OrParams reduces numbers or decimal texts
 * to their low 32 bits through the low32 overloads before combining them.
 */
#include "src/core/LuaBit.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <stdexcept>

#include "engine/lua/LuaBind.h"

namespace tessar {

namespace {
// The low 32 bits of a whole number within 64 bits, signed or not (as 32-bit arguments read).
std::optional<uint32_t> low32(double d) {
  // The negated comparison also rejects NaN, which equals nothing; infinities fail the range test.
  if (!(d == std::trunc(d)) || d < -0x1p63 || d >= 0x1p64) return std::nullopt;
  // Negatives go through int64_t because converting a negative double straight to unsigned is
  // undefined. So -1 gives 0xFFFFFFFF and 4294967297 gives 1.
  return static_cast<uint32_t>(d < 0 ? static_cast<uint64_t>(static_cast<int64_t>(d)) : static_cast<uint64_t>(d));
}
std::optional<uint32_t> low32(const std::string& t) {
  const char* b = t.data();
  const char* e = b + t.size();
  if (t.empty()) return std::nullopt;
  if (t[0] == '-') {
    int64_t x = 0;
    auto [end, ec] = std::from_chars(b, e, x, 10);
    // The whole text must be used up, so "12a" fails, as do "+5" and " 5".
    if (ec != std::errc() || end != e) return std::nullopt;
    return static_cast<uint32_t>(static_cast<uint64_t>(x));
  }
  uint64_t x = 0;
  auto [end, ec] = std::from_chars(b, e, x, 10);
  if (ec != std::errc() || end != e) return std::nullopt;
  return static_cast<uint32_t>(x);
}
}  // namespace

// An empty array gives 0; one bad element throws and discards the partial result.
int32_t LuaBit::OrParams(const engine::ValueArray& param) {
  uint32_t r = 0;
  for (auto& v : param) {
    // Numbers are read as the numbers they are, never through their printed form.
    std::optional<uint32_t> x = v.isNumber() ? low32(v.asNumber()) : v.isString() ? low32(v.asString()) : std::nullopt;
    if (!x) {
      std::string t = v.isNumber() ? engine::lua::numberText(v.asNumber()) : v.toText();
      throw std::invalid_argument("LuaBit.OrParams: '" + t + "' is not a whole decimal number");
    }
    r |= *x;
  }
  return static_cast<int32_t>(r);
}

int32_t LuaBit::LeftMove(int32_t a, int32_t b) {
  // A count of 33 shifts by 1.
  return static_cast<int32_t>(static_cast<uint32_t>(a) << (static_cast<uint32_t>(b) & 31u));
}

// The sign bit is copied in, so -8 moved by 1 gives -4.
int32_t LuaBit::RightMove(int32_t a, int32_t b) { return a >> (static_cast<uint32_t>(b) & 31u); }

int32_t LuaBit::SelectBit(int32_t a, int32_t index) {
  // The index counts from 1: for a = 4, index 3 shifts by 2 and gives 1. Index 0 wraps to shift
  // 31, the top bit; the 64-bit subtraction keeps the lowest int32_t from overflowing.
  uint32_t shift = static_cast<uint32_t>(static_cast<int64_t>(index) - 1) & 31u;
  return (static_cast<uint32_t>(a) >> shift) & 1u;
}

void LuaBit::RegisterLua(lua_State* L) {
  using namespace engine::lua;
  registerFunctions(L, "LuaBit",
                    {{"And", fn<&LuaBit::And>},
                     {"Or", fn<&LuaBit::Or>},
                     {"OrParams", fn<&LuaBit::OrParams>},
                     {"LeftMove", fn<&LuaBit::LeftMove>},
                     {"RightMove", fn<&LuaBit::RightMove>},
                     {"Not", fn<&LuaBit::Not>},
                     {"SelectBit", fn<&LuaBit::SelectBit>}});
}

}  // namespace tessar
