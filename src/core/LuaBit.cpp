#include "src/core/LuaBit.h"

#include <charconv>
#include <stdexcept>

#include "engine/lua/LuaBind.h"

namespace tessar {

int32_t LuaBit::OrParams(const engine::ValueArray& param) {
  int32_t r = 0;
  for (auto& v : param) {
    std::string t = v.toText();
    int32_t x = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), x, 10);
    if (t.empty() || ec != std::errc() || end != t.data() + t.size())
      throw std::invalid_argument("LuaBit.OrParams: '" + t + "' is not a whole decimal number");
    r |= x;
  }
  return r;
}

int32_t LuaBit::LeftMove(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) << (static_cast<uint32_t>(b) & 31u));
}

int32_t LuaBit::RightMove(int32_t a, int32_t b) { return a >> (static_cast<uint32_t>(b) & 31u); }

int32_t LuaBit::SelectBit(int32_t a, int32_t index) {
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
