#pragma once
// Typed reads of fields of Lua tables, by table name ("Data.userdata") or by table reference.
//   LuaData::getInstance()->TryInt("GameMain", "playerPosition")
// Errors (a missing table, a field of the wrong type) throw LuaDataError to the caller.
#include <optional>
#include <stdexcept>
#include <string>

#include "engine/lua/LuaRef.h"
#include "src/core/Singleton.h"

struct lua_State;

namespace tessar {

class LuaDataError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One owner: the singleton base (reset with the Lua host's state).
class LuaData : public Singleton<LuaData> {
 public:
  static LuaData* getInstance() { return GetInstance(); }
  lua_State* luaState() const;  // throws when there is no Lua manager or open state

  // The table, or an empty reference (logged by the binding) when it is missing.
  engine::lua::Table GetLuaTable(const std::string& tableName);

  // nil gives an empty table, a table gives it; any other type throws.
  engine::lua::Table TryLuaTable(const std::string& tableName, const std::string& field);
  engine::lua::Table TryLuaTable(const engine::lua::Table& table, const std::string& field);
  // nil gives none, a string gives its text; any other type (numbers too) throws.
  std::optional<std::string> TryString(const std::string& tableName, const std::string& field);
  std::optional<std::string> TryString(const engine::lua::Table& table, const std::string& field);
  // A number gives its value; nil or any other type throws.
  double TryDouble(const std::string& tableName, const std::string& field);
  double TryDouble(const engine::lua::Table& table, const std::string& field);
  float TryFloat(const std::string& tableName, const std::string& field);
  float TryFloat(const engine::lua::Table& table, const std::string& field);
  // Truncated toward zero; beyond the 32-bit range it saturates.
  int TryInt(const std::string& tableName, const std::string& field);
  int TryInt(const engine::lua::Table& table, const std::string& field);

 private:
  engine::lua::Table named(const std::string& tableName, const std::string& field);
  // Pushes table[field]; returns its Lua type. The caller pops two values.
  int pushField(const engine::lua::Table& table, const std::string& field, lua_State** L);
};

}  // namespace tessar
