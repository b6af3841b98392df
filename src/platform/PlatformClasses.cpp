/*
 * Connects CustomApi to the Lua binding and the Lua manager, and puts its shared state back on
 * reset.
 */
#include "src/platform/PlatformClasses.h"

#include "engine/lua/LuaBind.h"
#include "src/platform/CustomApi.h"
#include "src/platform/CustomApiLua.h"

namespace tessar {

void registerPlatformClasses() {
  engine::lua::addRegistrar(&RegisterCustomApi);
  CustomApi::InstallLuaManagerHttp();
}

void resetPlatformState() {
  CustomApi::Reset();
  CustomApi::SetHttpTransport(nullptr);
}

}  // namespace tessar
