/*
 * Builds two Lua folder paths afresh on each call, one under the package and one under user data,
 * beside compile-time constants.
 */
#pragma once
// Settings only the binding layer reads.
#include <string>

#include "engine/platform/Paths.h"
#include "src/core/GlobalDefine.h"

namespace tessar {

struct LuaConst {
  static std::string luaDir() { return engine::Paths::package() + "/Lua"; }
  static constexpr const char* osDir = "Android";
  // Same path as GlobalDefine::LuaDataPath(); change both together.
  static std::string luaResDir() { return GlobalDefine::UserDataPath() + "/lua"; }
  static constexpr bool openLuaSocket = true;
  static constexpr bool openLuaDebugger = false;
};

}  // namespace tessar
