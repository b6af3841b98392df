#pragma once
// Container members (lists and dictionaries of a class description) reach Lua as proxies bound
// to the owner's handle: index, assign (nil removes), `#`, pairs and ipairs read and write the
// member itself. A proxy of a gone owner raises the destroyed-object error.
#include "engine/core/ClassDesc.h"

struct lua_State;

namespace engine::lua {

// Registry metatable and the pairs/ipairs that honour __pairs and __ipairs (Lua 5.1 ignores them).
void openContainerSupport(lua_State* L);
void pushContainer(lua_State* L, Object* owner, const FieldDesc* field);
// Replaces the member's contents from the value at `index`: a table, another proxy or nil.
int assignContainer(lua_State* L, Object* owner, const FieldDesc* field, int index);

}  // namespace engine::lua
