/*
 * Registers the start-up classes in two steps: touch calls staticClass on each of them at once,
 * while registerCoreAppLua is only queued with the Lua binding and does its work when given a Lua
 * state.
 */
#include "src/core/CoreAppClasses.h"

#include <lua.hpp>

#include "engine/lua/LuaBind.h"
#include "src/core/GameApp.h"
#include "src/core/LuaManager.h"

namespace tessar {
namespace {
// Profiler samples are no-ops here, whatever the arguments.
int profilerNoop(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 0);
  return 0;
}

void registerCoreAppLua(lua_State* L) {
  using namespace engine::lua;
  registerFunctions(L, "MyProfiler",
                    {{"BeginSample", profilerNoop},
                     {"EndSample", profilerNoop},
                     {"QuitGame", fn<&MyProfiler::QuitGame>},
                     {"GetAssetCount", fn<&MyProfiler::GetAssetCount>}});
  LuaManager::PushStaticClass(L, "MyProfiler");
  registerClass<CheckFps>(L);
}

// The fold over the comma operator calls staticClass for each listed type, from left to right; the
// results are not needed.
template <class... T>
void touch() {
  ((void)T::staticClass(), ...);
}
}  // namespace

void registerCoreAppClasses() {
  touch<GameApp, Launcher, GlobalSetting, CheckFps, UtilFPS, UnloadUnusedAssets, MyProfiler>();
  engine::lua::addRegistrar(&registerCoreAppLua);
}

void resetCoreAppState() { GameApp::m_Is1GMem = false; }

}  // namespace tessar
