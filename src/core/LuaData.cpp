/*
 * Reads single fields of Lua tables and hands them back as C++ values or table references. The
 * overloads that take a table name look it up through named and then call the overload that takes
 * a reference, which ends in pushField. pushField leaves the table and the field on the Lua stack,
 * so the reader that called it checks the type, copies the value out and pops two slots before it
 * returns or throws.
 */
#include "src/core/LuaData.h"
#include "src/core/Util.h"

#include <lua.hpp>

#include <climits>
#include <cmath>
#include <limits>
#include <memory>

#include "src/core/LuaManager.h"

namespace tessar {


lua_State* LuaData::luaState() const {
  LuaManager* m = LuaManager::Instance();
  engine::lua::State* s = m ? m->Lua() : nullptr;
  if (!s || !s->isOpen()) throw LuaDataError("LuaData: there is no open Lua state");
  return s->L();
}

engine::lua::Table LuaData::GetLuaTable(const std::string& tableName) {
  // Called for its exception alone: past this line Instance() and Lua() are known to be non-null.
  luaState();
  return LuaManager::Instance()->Lua()->getTable(tableName);
}

engine::lua::Table LuaData::named(const std::string& tableName, const std::string& field) {
  engine::lua::Table t = GetLuaTable(tableName);
  if (!t) throw LuaDataError("LuaData: table " + tableName + " not found (reading " + field + ")");
  return t;
}

int LuaData::pushField(const engine::lua::Table& table, const std::string& field, lua_State** out) {
  lua_State* L = luaState();
  if (!table.valid()) throw LuaDataError("LuaData: reading " + field + " of an empty table reference");
  // One slot for the table and one for the field.
  if (!lua_checkstack(L, 2)) throw LuaDataError("LuaData: stack overflow");
  table.push(L);
  std::string err;
  if (!engine::lua::getField(L, -1, field.c_str(), &err)) {
    // Two values go here as well, so the code counts on getField leaving one slot above the table
    // even when it fails.
    lua_pop(L, 2);
    throw LuaDataError("LuaData: reading " + field + " failed: " + err);
  }
  *out = L;
  return lua_type(L, -1);
}

engine::lua::Table LuaData::TryLuaTable(const engine::lua::Table& table, const std::string& field) {
  lua_State* L;
  int t = pushField(table, field, &L);
  if (t == LUA_TNIL) {
    lua_pop(L, 2);
    return {};
  }
  if (t != LUA_TTABLE) {
    lua_pop(L, 2);
    throw LuaDataError("LuaData: field " + field + " is a " + lua_typename(L, t) + ", not a table");
  }
  // The reference is made while the table is still on the stack; after the pop, index -1 would
  // name something else.
  engine::lua::Table r(L, -1);
  lua_pop(L, 2);
  return r;
}

std::optional<std::string> LuaData::TryString(const engine::lua::Table& table, const std::string& field) {
  lua_State* L;
  int t = pushField(table, field, &L);
  if (t == LUA_TNIL) {
    lua_pop(L, 2);
    return std::nullopt;
  }
  // The type is tested first because lua_tolstring would accept a number and turn it into text.
  if (t != LUA_TSTRING) {
    lua_pop(L, 2);
    throw LuaDataError("LuaData: field " + field + " is a " + lua_typename(L, t) + ", not a string");
  }
  size_t n = 0;
  const char* s = lua_tolstring(L, -1, &n);
  // Copied by length, so zero bytes inside survive, and before the pop, since Lua may free the
  // string once nothing refers to it.
  std::string r(s, n);
  lua_pop(L, 2);
  return r;
}

double LuaData::TryDouble(const engine::lua::Table& table, const std::string& field) {
  lua_State* L;
  int t = pushField(table, field, &L);
  if (t != LUA_TNUMBER) {
    lua_pop(L, 2);
    throw LuaDataError("LuaData: field " + field + " is a " + lua_typename(L, t) + ", not a number");
  }
  double d = lua_tonumber(L, -1);
  lua_pop(L, 2);
  return d;
}

float LuaData::TryFloat(const engine::lua::Table& table, const std::string& field) {
  return Util::NarrowFloat(TryDouble(table, field));
}

int LuaData::TryInt(const engine::lua::Table& table, const std::string& field) {
  double d = TryDouble(table, field);
  // NaN must be caught here: it fails both range tests below, and casting it to int is undefined.
  if (std::isnan(d)) throw LuaDataError("LuaData: field " + field + " is not a number (NaN)");
  // 3.9 gives 3, -3.9 gives -3, and 3e9 stops at INT_MAX below.
  d = std::trunc(d);
  if (d >= double(INT_MAX)) return INT_MAX;
  if (d <= double(INT_MIN)) return INT_MIN;
  return static_cast<int>(d);
}

engine::lua::Table LuaData::TryLuaTable(const std::string& n, const std::string& f) { return TryLuaTable(named(n, f), f); }
std::optional<std::string> LuaData::TryString(const std::string& n, const std::string& f) {
  return TryString(named(n, f), f);
}
double LuaData::TryDouble(const std::string& n, const std::string& f) { return TryDouble(named(n, f), f); }
float LuaData::TryFloat(const std::string& n, const std::string& f) { return TryFloat(named(n, f), f); }
int LuaData::TryInt(const std::string& n, const std::string& f) { return TryInt(named(n, f), f); }

}  // namespace tessar
