#pragma once
// The binding as Lua sees it, written from the class descriptions and function tables registered
// into a state: the text of docs/lua-reference.md.
#include <string>

struct lua_State;

namespace engine::lua {

std::string referenceMarkdown(lua_State* L);

}  // namespace engine::lua
