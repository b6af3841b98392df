#pragma once
// The binding layer's file reader: finds a script through the asset locations and restores
// scrambled files before the bytes reach the interpreter.
#include <optional>
#include <string>

#include "engine/lua/LuaState.h"

namespace tessar {

class LuaLoader : public engine::lua::FileReader {
 public:
  LuaLoader() = default;  // the base constructor makes it the current reader
  std::optional<std::string> ReadFile(const std::string& fileName) override;
  // "lua/" + name, ".lua" appended unless it already ends so (case-sensitive), all lower case.
  static std::string KeyOf(const std::string& fileName);
};

}  // namespace tessar
