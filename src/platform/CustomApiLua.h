#pragma once
// Makes CustomApi's Lua-visible operations the functions of the global table "CustomApi". It is
// also one of the binding's registrars, so every state set up through registerAll has them.
struct lua_State;

namespace tessar {

void RegisterCustomApi(lua_State* L);

}  // namespace tessar
