#pragma once
// A Lua failure seen from native code: the message already carries the Lua traceback.
#include <stdexcept>
#include <string>

namespace engine::lua {

class LuaError : public std::runtime_error {
 public:
  explicit LuaError(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace engine::lua
