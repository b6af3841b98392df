#pragma once
// Integer bit operations for Lua on 32-bit signed integers.
#include <cstdint>
#include <string>

#include "engine/core/Value.h"

struct lua_State;

namespace tessar {

class LuaBit {
 public:
  static int32_t And(int32_t a, int32_t b) { return a & b; }
  static int32_t Or(int32_t a, int32_t b) { return a | b; }
  // Each element's text parsed as a whole decimal number; throws std::invalid_argument otherwise.
  static int32_t OrParams(const engine::ValueArray& param);
  static int32_t LeftMove(int32_t a, int32_t b);
  static int32_t RightMove(int32_t a, int32_t b);
  static int32_t Not(int32_t a) { return ~a; }
  static int32_t SelectBit(int32_t a, int32_t index);

  static void RegisterLua(lua_State* L);
};

}  // namespace tessar
