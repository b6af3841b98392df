/*
 * Binds the CustomApi operations to the Lua global table "CustomApi" and makes s_http_reponses
 * behave like a field of it. Most calls go through the fn wrappers, while the request with a
 * header list is unpacked by hand. The field is not stored in the Lua table: a metatable sends
 * reads and writes of absent keys to luaIndex and luaNewIndex, which convert between a Lua table
 * and the C++ response map.
 */
#include "src/platform/CustomApiLua.h"

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "engine/lua/LuaBind.h"
#include "src/platform/CustomApi.h"

namespace tessar {
namespace {

using engine::lua::fn;

// The header list arrives as a Lua array of texts.
int luaAsyncHttpGetByHeaders(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 1);
  size_t n = 0;
  const char* url = engine::lua::checkString(L, 1, &n);
  std::string urlText(url, n);
  std::vector<std::string> headers;
  if (!lua_isnoneornil(L, 2)) {
    engine::lua::checkType(L, 2, LUA_TTABLE);
    int count = static_cast<int>(lua_objlen(L, 2));
    for (int k = 1; k <= count; ++k) {
      lua_rawgeti(L, 2, k);
      size_t len = 0;
      // lua_tolstring turns a number into text in this stack copy, leaving the script's table as
      // it was. An entry that is neither text nor a number gives null and is stored as an empty
      // string, so later headers keep their positions.
      const char* s = lua_tolstring(L, -1, &len);
      headers.emplace_back(s ? std::string(s, len) : std::string());
      lua_pop(L, 1);
    }
  }
  int timeout = engine::lua::Arg<int>::get(L, 3);
  std::string type = engine::lua::Arg<std::string>::get(L, 4);
  std::string body = engine::lua::Arg<std::string>::get(L, 5);
  int id = 0;
  engine::lua::protect(L, [&] {
    id = CustomApi::AsyncHttpGetByHeaders(urlText, headers, timeout, type, body);
    return 0;
  });
  lua_pushnumber(L, id);
  return 1;
}

constexpr const char* kResponses = "s_http_reponses";

// Reading CustomApi.s_http_reponses gives a copy of the response table taken under its lock.
int luaIndex(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 1);
  // Lua asks __index only for keys the table lacks, so the registered functions are found without
  // coming here. Other names read as nil.
  if (lua_type(L, 2) != LUA_TSTRING || std::string(lua_tostring(L, 2)) != kResponses) {
    lua_pushnil(L);
    return 1;
  }
  // Changes a script makes to the table it gets reach the C++ side only if it assigns the table
  // back.
  std::map<int, std::string> copy = CustomApi::HttpResponses();
  lua_createtable(L, 0, static_cast<int>(copy.size()));
  for (const auto& [id, text] : copy) {
    lua_pushlstring(L, text.data(), text.size());
    lua_rawseti(L, -2, id);
  }
  return 1;
}

// Assigning a table (or nil) to CustomApi.s_http_reponses replaces the response table.
int luaNewIndex(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 0);
  if (lua_type(L, 2) != LUA_TSTRING || std::string(lua_tostring(L, 2)) != kResponses) {
    // A raw set stores the key without calling __newindex again, which would recurse without end.
    // It pops the key and value arguments, hence the expected stack change of -2.
    lua_rawset(L, 1);
    ENGINE_LUA_STACK_EXPECT(-2);
    return 0;
  }
  std::map<int, std::string> fresh;
  // Nil leaves `fresh` empty, so the assignment clears the stored responses.
  if (!lua_isnil(L, 3)) {
    engine::lua::checkType(L, 3, LUA_TTABLE);
    lua_pushnil(L);
    while (lua_next(L, 3) != 0) {
      // Only whole numbers in the id range are request ids; anything else would alias one.
      double key = lua_type(L, -2) == LUA_TNUMBER ? lua_tonumber(L, -2) : 0.5;
      // The range test comes before the cast because converting a double outside int's range is
      // undefined. Key 7 becomes id 7, 7.5 fails the floor test, and 1e10 passes that but fails
      // the range; a key that is not a number was given 0.5 so that it fails too.
      if (lua_type(L, -1) == LUA_TSTRING && key == std::floor(key) && key >= std::numeric_limits<int>::min() &&
          key <= std::numeric_limits<int>::max()) {
        size_t n = 0;
        const char* text = lua_tolstring(L, -1, &n);
        fresh[static_cast<int>(key)] = std::string(text, n);
      }
      // Only the value goes; lua_next needs the key left on top to find the next pair.
      lua_pop(L, 1);
    }
  }
  CustomApi::ReplaceHttpResponses(std::move(fresh));
  return 0;
}

}  // namespace

void RegisterCustomApi(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 0);
  engine::lua::registerFunctions(L, "CustomApi",
                                 {
                                     {"socket_create", fn<&CustomApi::socket_create>},
                                     {"socket_connect", fn<&CustomApi::socket_connect>},
                                     {"socket_send", fn<&CustomApi::socket_send>},
                                     {"socket_getevent", fn<&CustomApi::socket_getevent>},
                                     {"socket_close", fn<&CustomApi::socket_close>},
                                     {"close_all_socket", fn<&CustomApi::close_all_socket>},
                                     {"AsyncHttpGet", fn<&CustomApi::AsyncHttpGet>},
                                     {"AsyncHttpPost", fn<&CustomApi::AsyncHttpPost>},
                                     {"AsyncHttpGetByHeaders", luaAsyncHttpGetByHeaders},
                                     {"GetHttpResponse", fn<&CustomApi::GetHttpResponse>},
                                     {"mkint64", fn<&CustomApi::mkint64>},
                                     {"mkuint64", fn<&CustomApi::mkuint64>},
                                     {"cmpint64", fn<&CustomApi::cmpint64>},
                                     {"cmpuint64", fn<&CustomApi::cmpuint64>},
                                     {"high32", fn<&CustomApi::high32>},
                                     {"low32", fn<&CustomApi::low32>},
                                     {"bitShiftLeft", fn<&CustomApi::bitShiftLeft>},
                                     {"bitShiftRight", fn<&CustomApi::bitShiftRight>},
                                     {"XGetTickCount", fn<&CustomApi::XGetTickCount>},
                                     {"SHA256Encrypt", fn<&CustomApi::SHA256Encrypt>},
                                     {"encode_int64", fn<&CustomApi::encode_int64>},
                                     {"encode_uint64", fn<&CustomApi::encode_uint64>},
                                     {"decode_int64", fn<&CustomApi::decode_int64>},
                                     {"decode_uint64", fn<&CustomApi::decode_uint64>},
                                     {"UrlEncode", fn<&CustomApi::UrlEncode>},
                                     {"debugout", fn<&CustomApi::debugout>},
                                 });
  lua_getglobal(L, "CustomApi");
  // A table that already has a metatable keeps it (a second registration into the same state).
  bool hasMeta = lua_getmetatable(L, -1) != 0;
  // lua_getmetatable pushes nothing when there is none, so the pop belongs to this branch alone.
  if (hasMeta) {
    lua_pop(L, 1);
  } else {
    lua_createtable(L, 0, 2);
    lua_pushcfunction(L, luaIndex);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, luaNewIndex);
    lua_setfield(L, -2, "__newindex");
    lua_setmetatable(L, -2);
  }
  lua_pop(L, 1);
}

}  // namespace tessar
