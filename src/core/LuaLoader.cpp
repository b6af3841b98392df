/*
 * Finds the text of a Lua script by its name. When GlobalDefine::IsUseResources() holds, the
 * script is read straight from the package; otherwise its lower-case key picks an asset record,
 * whose ApPos decides between a file on disk and a packaged text. Those two go through EncryptLua
 * before they are returned, and a script not found on this second path is logged and gives no
 * value.
 */
#include "src/core/LuaLoader.h"

#include <cctype>

#include "engine/platform/Files.h"
#include "src/core/EncryptLua.h"
#include "src/core/GameLogger.h"
#include "src/core/GlobalDefine.h"
#include "src/resources/AssetPosition.h"

namespace tessar {
namespace {
std::string withExtension(const std::string& name) {
  bool has = name.size() >= 4 && name.compare(name.size() - 4, 4, ".lua") == 0;
  return has ? name : name + ".lua";
}
}  // namespace

// "UI/Main" gives "lua/ui/main.lua". The extension is added before the lower-casing, so "Main.LUA"
// becomes "lua/main.lua.lua".
std::string LuaLoader::KeyOf(const std::string& fileName) {
  std::string key = "lua/" + withExtension(fileName);
  // tolower is undefined for negative values other than EOF, hence the cast to unsigned char.
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return key;
}

std::optional<std::string> LuaLoader::ReadFile(const std::string& fileName) {
  // This path keeps the case of the name and does not pass the text through EncryptLua.
  if (GlobalDefine::IsUseResources()) return AssetPosition::LoadPackageText("Lua/" + withExtension(fileName));
  const AssetPosition::AssetState* st = AssetPosition::Instance().GetAssetState(KeyOf(fileName));
  if (!st) {
    GameLogger::LogError("[LuaLoader] __RealGetLuaByte() error, can not find file:" + fileName);
    return std::nullopt;
  }
  switch (st->ApPos) {
    case AP_ABSOLUTE_PATH:
      if (engine::fileExists(st->AssetPath)) return EncryptLua::Decrypt(st->AssetPath);
      GameLogger::LogError("[LuaLoader] __RealGetLuaByte() error 3, can not find lua, name:" + fileName);
      return std::nullopt;
    case AP_RESOURCES: {
      std::optional<std::string> bytes = AssetPosition::LoadPackageText(st->AssetPath);
      if (!bytes) {
        GameLogger::LogError("[LuaLoader] __RealGetLuaByte() error 2, load fail, name:" + fileName);
        return std::nullopt;
      }
      // Restore receives a pointer to the string inside bytes, and that same string is returned.
      EncryptLua::YieldArgs args{&*bytes};
      EncryptLua::Restore(args);
      return bytes;
    }
    default:
      GameLogger::LogError("[LuaLoader] __RealGetLuaByte() error 4, can not find lua, name:" + fileName);
      return std::nullopt;
  }
}

}  // namespace tessar
