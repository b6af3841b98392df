/*
 * Opens the native modules inside one protected call, so that an error raised by an opening
 * function reaches the caller as a LuaError. Each module ends up in the registry's _LOADED table,
 * which must exist beforehand.
 */
#include "engine/lua/LuaStackCheck.h"
#include "engine/lua/NativeModules.h"

#include <lua.hpp>

#include <string>

#include "engine/lua/LuaError.h"

namespace engine::lua {
namespace {
// Calls an opening function; makes `require(name)` give its table as well.
void openModule(lua_State* L, lua_CFunction open, const char* name) {
  ENGINE_LUA_STACK_CHECK(L, 0);
  lua_pushcfunction(L, open);
  lua_pushstring(L, name);
  lua_call(L, 1, 1);
  lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
  lua_getfield(L, -1, name);
  // A module that registered itself keeps its entry; one that only returned a table has that table
  // stored.
  if (lua_isnil(L, -1) && lua_istable(L, -3)) {
    lua_pushvalue(L, -3);
    lua_setfield(L, -3, name);
  }
  lua_pop(L, 3);
}

int openAll(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 0);
  openModule(L, luaopen_pb, "pb");
  openModule(L, luaopen_lpeg, "lpeg");
  openModule(L, luaopen_bit, "bit");
  openModule(L, luaopen_socket_core, "socket.core");
  lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
  lua_pushcfunction(L, luaopen_cjson);
  lua_call(L, 0, 1);
  lua_setfield(L, -2, "cjson");
  lua_pushcfunction(L, luaopen_cjson_safe);
  lua_call(L, 0, 1);
  lua_setfield(L, -2, "cjson.safe");
  lua_pop(L, 1);
  return 0;
}
}  // namespace

void openNativeModules(lua_State* L) {
  if (lua_cpcall(L, openAll, nullptr) != 0) {
    // Copied before the stack is cleared, since Lua may collect a string once it is popped.
    std::string err = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
    lua_settop(L, 0);
    throw LuaError("opening the native Lua modules failed: " + err);
  }
  lua_settop(L, 0);
}

}  // namespace engine::lua
