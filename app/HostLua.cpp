/*
 * Passes the chosen map id to Lua through a registrar, which reads hostBattle when it runs rather
 * than when it is added, and fetches the scripts' battle summary.
 */
#include "app/HostLua.h"

#include <lua.hpp>

#include "engine/lua/LuaBind.h"
#include "src/battle/LevelBattle.h"
#include "src/core/Util.h"

namespace tessar::app {

namespace {
int hostBattle = 0;

void registerHostLua(lua_State* L) {
  lua_newtable(L);
  lua_pushinteger(L, hostBattle);
  lua_setfield(L, -2, "battle");
  lua_setglobal(L, "Host");
}
}  // namespace

void setHostBattle(int map) {
  hostBattle = map;
  engine::lua::addRegistrar(&registerHostLua);
}

std::string battleSummary() {
  if (!LevelBattle::getInstance()) return {};
  LuaResults r = Util::CallMethod("Battle", "Summary");
  // A missing, empty or non-string first result counts as no summary.
  if (!r || r->empty() || !(*r)[0].isString()) return {};
  return (*r)[0].asString();
}

}  // namespace tessar::app
