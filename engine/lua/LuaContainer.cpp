/*
 * Gives Lua live access to list and dictionary members of native objects through small userdata
 * proxies. A proxy stores the owner's id and the field description; metamethods that touch the
 * contents look the owner up again and go through the field's ContainerAccess, so Lua keeps no
 * copy. Assigning a whole member first collects the incoming entries, then clears and refills it.
 * openContainerSupport must run on a state before pushContainer, because it fills the metatable
 * that new proxies receive.
 */
#include "engine/lua/LuaContainer.h"

#include <lua.hpp>

#include <utility>
#include <vector>

#include "engine/lua/LuaBind.h"
#include "engine/lua/LuaValue.h"

namespace engine::lua {
namespace {
constexpr uint32_t kProxyMagic = 0xC047A1E5u;
const char* kProxyMeta = "engine.container";

// Plain data inside a userdata. The metatable has no __gc, so a member that owned memory would not
// be released. The id does not keep the owner alive, and ownerClass lets messages name the class
// after the owner is gone.
struct Proxy {
  uint32_t magic;
  ObjectId owner;
  const FieldDesc* field;
  const ClassDesc* ownerClass;
};

Proxy* toProxy(lua_State* L, int i) {
  // The size is compared first, so the magic is read only from a block large enough to hold it.
  if (lua_type(L, i) != LUA_TUSERDATA || lua_objlen(L, i) != sizeof(Proxy)) return nullptr;
  auto* p = static_cast<Proxy*>(lua_touserdata(L, i));
  return p->magic == kProxyMagic ? p : nullptr;
}

const char* ownerName(const Proxy* p) { return p->ownerClass ? p->ownerClass->name.c_str() : "Object"; }

// The live owner, or a Lua error naming the member.
Object* liveOwner(lua_State* L, Proxy* p, const char* verb) {
  Object* o = Object::find(p->owner);
  if (!o) luaL_error(L, "attempt to %s field '%s' of a destroyed %s object", verb, p->field->name.c_str(), ownerName(p));
  return o;
}

Value keyAt(lua_State* L, int i) { return toValue(L, i, FieldKind::Other); }

int proxyIndex(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 1);
  Proxy* p = toProxy(L, 1);
  Object* o = liveOwner(L, p, "read");
  Value v;
  protect(L, [&] {
    v = p->field->container->get(o, keyAt(L, 2));
    return 0;
  });
  pushValue(L, v);
  return 1;
}

int proxyNewindex(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 0);
  Proxy* p = toProxy(L, 1);
  Object* o = liveOwner(L, p, "write");
  if (p->field->flags & kReadOnly) return luaL_error(L, "field '%s' of %s is read-only", p->field->name.c_str(), ownerName(p));
  const ContainerAccess& a = *p->field->container;
  Value key = keyAt(L, 2);
  Value value = toValue(L, 3, a.valueKind);
  bool ok = false;
  protect(L, [&] {
    ok = a.set(o, key, value);
    return 0;
  });
  if (!ok)
    return luaL_error(L, "field '%s' of %s cannot take a %s under the key %s", p->field->name.c_str(), ownerName(p),
                      luaL_typename(L, 3), key.toText().c_str());
  return 0;
}

int proxyLen(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 1);
  Proxy* p = toProxy(L, 1);
  Object* o = liveOwner(L, p, "read");
  lua_pushnumber(L, lua_Number(p->field->container->size(o)));
  return 1;
}

int proxyNext(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 1);
  Proxy* p = toProxy(L, 1);
  if (!p) return luaL_error(L, "bad argument #1: container expected");
  Object* o = liveOwner(L, p, "read");
  Value k, v;
  bool more = false;
  // The previous key is the whole iteration state: proxyPairs starts with nil, and the loop hands
  // each returned key back as argument 2.
  Value after = keyAt(L, 2);
  protect(L, [&] {
    more = p->field->container->next(o, after, k, v);
    return 0;
  });
  if (!more) {
    lua_pushnil(L);
    return 1;
  }
  pushValue(L, k);
  pushValue(L, v);
  ENGINE_LUA_STACK_EXPECT(2);
  return 2;
}

int proxyInext(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 2);
  Proxy* p = toProxy(L, 1);
  if (!p) return luaL_error(L, "bad argument #1: container expected");
  Object* o = liveOwner(L, p, "read");
  // The control value is the last index visited. proxyIpairs starts it at 0, so the first call
  // reads entry 1; the first null value ends the loop.
  lua_Number i = checkNumber(L, 2) + 1;
  Value v;
  protect(L, [&] {
    v = p->field->container->get(o, Value(double(i)));
    return 0;
  });
  if (v.isNull()) {
    ENGINE_LUA_STACK_EXPECT(0);
    return 0;
  }
  lua_pushnumber(L, i);
  pushValue(L, v);
  return 2;
}

int proxyPairs(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 3);
  liveOwner(L, toProxy(L, 1), "read");
  lua_pushcfunction(L, proxyNext);
  lua_pushvalue(L, 1);
  lua_pushnil(L);
  return 3;
}

int proxyIpairs(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 3);
  liveOwner(L, toProxy(L, 1), "read");
  lua_pushcfunction(L, proxyInext);
  lua_pushvalue(L, 1);
  lua_pushnumber(L, 0);
  return 3;
}

int proxyEq(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 1);
  Proxy* a = toProxy(L, 1);
  Proxy* b = toProxy(L, 2);
  // Two proxies of one member are separate userdata, so equality compares owner and field. As
  // table keys they still differ, since Lua looks keys up by raw equality.
  lua_pushboolean(L, a && b && a->owner == b->owner && a->field == b->field);
  return 1;
}

int proxyToString(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 1);
  Proxy* p = toProxy(L, 1);
  Object* o = Object::find(p->owner);
  if (!o) lua_pushfstring(L, "%s.%s (destroyed)", ownerName(p), p->field->name.c_str());
  else
    lua_pushfstring(L, "%s.%s (%s of %d)", ownerName(p), p->field->name.c_str(),
                    p->field->container->isMap ? "dictionary" : "list", int(p->field->container->size(o)));
  return 1;
}

// pairs and ipairs that ask the value's metatable first; upvalue 1: the original function.
int metaAwareIter(lua_State* L, const char* event) {
  int args = lua_gettop(L);
  ENGINE_LUA_STACK_CHECK(L, 3);
  // luaL_getmetafield pushes nothing when the field is absent, so the fallback below finds just
  // the caller's arguments on the stack.
  if (luaL_getmetafield(L, 1, event)) {
    lua_pushvalue(L, 1);
    lua_call(L, 1, 3);
    return 3;
  }
  lua_pushvalue(L, lua_upvalueindex(1));
  // lua_call expects the function beneath its arguments. It consumes both and leaves 3 results, so
  // pairs(t), with 1 argument, changes the height by 3 - 1 = 2.
  lua_insert(L, 1);
  lua_call(L, args, 3);
  ENGINE_LUA_STACK_EXPECT(3 - args);
  return 3;
}
int luaPairs(lua_State* L) { return metaAwareIter(L, "__pairs"); }
int luaIpairs(lua_State* L) { return metaAwareIter(L, "__ipairs"); }

void wrapGlobal(lua_State* L, const char* name, lua_CFunction fn) {
  ENGINE_LUA_STACK_CHECK(L, 0);
  lua_getglobal(L, name);
  // A global that is already this wrapper stays as it is, so repeated setup does not stack
  // wrappers.
  if (lua_tocfunction(L, -1) == fn || !lua_isfunction(L, -1)) {
    lua_pop(L, 1);
    return;
  }
  lua_pushcclosure(L, fn, 1);
  lua_setglobal(L, name);
}

// The entries of a table (a list's 1..n, a dictionary's every pair) or of another proxy.
bool collect(lua_State* L, int index, const ContainerAccess& a, std::vector<std::pair<Value, Value>>& out) {
  ENGINE_LUA_STACK_CHECK(L, 0);
  if (Proxy* src = toProxy(L, index)) {
    Object* so = Object::find(src->owner);
    if (!so) return false;
    Value k, v, after;
    while (src->field->container->next(so, after, k, v)) {
      // A list target numbers entries by arrival, whatever keys the source used: with 2 collected,
      // the next gets key 3.
      out.emplace_back(a.isMap ? k : Value(int64_t(out.size() + 1)), v);
      after = k;
    }
    return true;
  }
  if (a.isMap) {
    lua_pushnil(L);
    // The index must be absolute, because the pushed key and value would shift a relative one.
    // Popping only the value leaves the key for the next step.
    while (lua_next(L, index)) {
      out.emplace_back(keyAt(L, -2), toValue(L, -1, a.valueKind));
      lua_pop(L, 1);
    }
  } else {
    size_t n = lua_objlen(L, index);
    for (size_t i = 1; i <= n; ++i) {
      lua_rawgeti(L, index, int(i));
      out.emplace_back(Value(int64_t(i)), toValue(L, -1, a.valueKind));
      lua_pop(L, 1);
    }
  }
  return true;
}
}  // namespace

void openContainerSupport(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 0);
  luaL_newmetatable(L, kProxyMeta);
  const luaL_Reg meta[] = {{"__index", proxyIndex},   {"__newindex", proxyNewindex}, {"__len", proxyLen},
                           {"__pairs", proxyPairs},   {"__ipairs", proxyIpairs},     {"__eq", proxyEq},
                           {"__tostring", proxyToString}, {nullptr, nullptr}};
  luaL_register(L, nullptr, meta);
  lua_pop(L, 1);
  wrapGlobal(L, "pairs", luaPairs);
  wrapGlobal(L, "ipairs", luaIpairs);
}

void pushContainer(lua_State* L, Object* owner, const FieldDesc* field) {
  ENGINE_LUA_STACK_CHECK(L, 1);
  // The proxy keeps the raw field pointer, so the description must outlive it.
  auto* p = static_cast<Proxy*>(lua_newuserdata(L, sizeof(Proxy)));
  *p = Proxy{kProxyMagic, owner->id(), field, owner->classDesc()};
  luaL_getmetatable(L, kProxyMeta);
  lua_setmetatable(L, -2);
}

int assignContainer(lua_State* L, Object* owner, const FieldDesc* field, int index) {
  ENGINE_LUA_STACK_CHECK(L, 0);
  const ContainerAccess& a = *field->container;
  // Makes the index absolute before anything is pushed: with 5 values on the stack, -1 becomes 5 -
  // 1 + 1 = 5.
  index = index < 0 ? lua_gettop(L) + index + 1 : index;
  std::vector<std::pair<Value, Value>> incoming;
  if (!lua_isnil(L, index)) {
    if (!toProxy(L, index) && !lua_istable(L, index))
      return luaL_error(L, "field '%s' cannot take a %s value", field->name.c_str(), luaL_typename(L, index));
    if (!collect(L, index, a, incoming))
      return luaL_error(L, "attempt to read a container of a destroyed object");
    // lua_next visits a table in no defined order, so two or more object keys would be added
    // arbitrarily. A single entry has only one order, and a proxy supplies its own through next.
    if (a.objectKeys && !toProxy(L, index) && incoming.size() > 1)
      return luaL_error(L, "field '%s' keeps its entries in the order they were added: set them one by one",
                        field->name.c_str());
  }
  if (toProxy(L, index) && toProxy(L, index)->owner == owner->id() && toProxy(L, index)->field == field) return 0;
  // Keep the old contents until the new ones all fit, so a bad table loses nothing.
  std::vector<std::pair<Value, Value>> old;
  {
    Value k, v, after;
    while (a.next(owner, after, k, v)) {
      old.emplace_back(k, v);
      after = k;
    }
  }
  bool ok = true;
  std::string badKey;
  protect(L, [&] {
    a.clear(owner);
    for (auto& [k, v] : incoming)
      if (!v.isNull() && !a.set(owner, k, v)) {
        ok = false;
        badKey = k.toText();
        break;
      }
    // If key 2 of 3 is refused, entry 1 is already stored, so the member is cleared again before
    // the old entries return.
    if (!ok) {
      a.clear(owner);
      for (auto& [k, v] : old) a.set(owner, k, v);
    }
    return 0;
  });
  if (!ok) return luaL_error(L, "field '%s' cannot take the entry under the key %s", field->name.c_str(), badKey.c_str());
  return 0;
}

}  // namespace engine::lua
