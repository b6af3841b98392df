#pragma once
// The native Lua modules: cjson and cjson.safe, lpeg, bit and socket.core from Debian's packages,
// and pb (protobuf dynamic messages) of our own.
struct lua_State;

extern "C" {
int luaopen_cjson(lua_State* L);
int luaopen_cjson_safe(lua_State* L);
int luaopen_lpeg(lua_State* L);
int luaopen_bit(lua_State* L);
int luaopen_socket_core(lua_State* L);
}

namespace engine::lua {

int luaopen_pb(lua_State* L);

// Opens pb, lpeg, bit and socket.core by their opening functions, then stores cjson and
// cjson.safe in the table of loaded modules so that `require` finds every one. Clears the stack.
void openNativeModules(lua_State* L);

}  // namespace engine::lua
