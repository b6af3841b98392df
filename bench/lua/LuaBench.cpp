// Bound paths of the binding layer beside hand-written raw C API baselines, in one run:
//  - a Lua call of a native function (typed wrapper vs. a raw lua_CFunction);
//  - a native call of a Lua function by dotted name (Util::CallMethod vs. getglobal/getfield/pcall);
//  - a field read and write from Lua (a described field vs. a raw userdata with __index/__newindex).
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/core/Runtime.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/lua/LuaBind.h"
#include "engine/platform/Paths.h"
#include "src/core/LuaManager.h"
#include "src/core/Util.h"

namespace {
constexpr int kCallsPerLoop = 1000;

double add(double a, double b) { return a + b; }

int rawAdd(lua_State* L) {
  lua_pushnumber(L, luaL_checknumber(L, 1) + luaL_checknumber(L, 2));
  return 1;
}

class Target : public engine::Component {
  ENGINE_CLASS(Target, engine::Component)

 public:
  int hp = 0;
  static void describe(engine::ClassBuilder<Target>& b) { b.field("hp", &Target::hp); }
};

// The raw baseline: a userdata with the field, reached by name through a member table upvalue.
struct RawTarget {
  int hp = 0;
};
int rawIndex(lua_State* L) {
  auto* t = static_cast<RawTarget*>(luaL_checkudata(L, 1, "RawTarget"));
  lua_pushvalue(L, 2);
  lua_rawget(L, lua_upvalueindex(1));
  if (lua_isnil(L, -1)) return 1;
  lua_pushnumber(L, t->hp);
  return 1;
}
int rawNewindex(lua_State* L) {
  auto* t = static_cast<RawTarget*>(luaL_checkudata(L, 1, "RawTarget"));
  lua_pushvalue(L, 2);
  lua_rawget(L, lua_upvalueindex(1));
  if (lua_isnil(L, -1)) return luaL_error(L, "no field");
  t->hp = static_cast<int>(luaL_checknumber(L, 3));
  return 0;
}

struct Host {
  Host() {
    engine::Runtime::reset();
    engine::Paths::setUserData("bench-userdata");
    manager = engine::SceneObject::create("Lua")->addComponent<tessar::LuaManager>();
    manager->start();
    state = manager->Lua();
    L = state->L();
    engine::lua::registerClass<Target>(L);
    engine::lua::registerFunctions(L, "Bench", {{"add", engine::lua::fn<&add>}, {"rawAdd", rawAdd}});
    luaL_newmetatable(L, "RawTarget");
    lua_newtable(L);
    lua_pushboolean(L, 1);
    lua_setfield(L, -2, "hp");
    lua_pushvalue(L, -1);
    lua_pushcclosure(L, rawIndex, 1);
    lua_setfield(L, -3, "__index");
    lua_pushcclosure(L, rawNewindex, 1);
    lua_setfield(L, -2, "__newindex");
    lua_pop(L, 1);
    new (lua_newuserdata(L, sizeof(RawTarget))) RawTarget();
    luaL_getmetatable(L, "RawTarget");
    lua_setmetatable(L, -2);
    lua_setglobal(L, "raw");
    target = engine::SceneObject::create("target")->addComponent<Target>();
    engine::lua::pushObject(L, target);
    lua_setglobal(L, "bound");
    state->doString(R"(
      function callLoop(f, n) local s = 0 for i = 1, n do s = f(s, 1) end return s end
      function fieldLoop(o, n) for i = 1, n do o.hp = o.hp + 1 end return o.hp end
      BenchLua = { add = function(a, b) return a + b end }
    )");
  }
  ~Host() { engine::Runtime::reset(); }
  // Calls a Lua loop function with (arg global, n) through the raw API.
  void loop(const char* fn, const char* arg) {
    lua_getglobal(L, fn);
    lua_getglobal(L, arg);
    lua_pushnumber(L, kCallsPerLoop);
    if (lua_pcall(L, 2, 1, 0) != 0) std::abort();
    benchmark::DoNotOptimize(lua_tonumber(L, -1));
    lua_pop(L, 1);
  }
  tessar::LuaManager* manager;
  engine::lua::State* state;
  lua_State* L;
  Target* target;
};

Host& host() {
  static Host h;
  return h;
}

void prepareAddArgs(Host& h, const char* name) {
  lua_getglobal(h.L, "Bench");
  lua_getfield(h.L, -1, name);
  lua_setglobal(h.L, name);
  lua_pop(h.L, 1);
}

void BM_LuaCallsNative_Raw(benchmark::State& s) {
  Host& h = host();
  prepareAddArgs(h, "rawAdd");
  for (auto _ : s) h.loop("callLoop", "rawAdd");
  s.SetItemsProcessed(s.iterations() * kCallsPerLoop);
}
void BM_LuaCallsNative_Bound(benchmark::State& s) {
  Host& h = host();
  prepareAddArgs(h, "add");
  for (auto _ : s) h.loop("callLoop", "add");
  s.SetItemsProcessed(s.iterations() * kCallsPerLoop);
}

int traceback(lua_State* L) {
  luaL_traceback(L, L, lua_tostring(L, 1), 1);
  return 1;
}

void BM_NativeCallsLua_Raw(benchmark::State& s) {
  Host& h = host();
  lua_State* L = h.L;
  lua_pushcfunction(L, traceback);
  int handler = lua_gettop(L);
  for (auto _ : s) {
    lua_getglobal(L, "BenchLua");
    lua_getfield(L, -1, "add");
    lua_remove(L, -2);
    lua_pushnumber(L, 1);
    lua_pushnumber(L, 2);
    if (lua_pcall(L, 2, LUA_MULTRET, handler) != 0) std::abort();
    // The same job as the bridge: the results come back to native code as an array.
    int n = lua_gettop(L) - handler;
    std::vector<double> results;
    results.reserve(n);
    for (int i = 1; i <= n; ++i) results.push_back(lua_tonumber(L, handler + i));
    benchmark::DoNotOptimize(results);
    lua_settop(L, handler);
  }
  lua_settop(L, 0);
}
void BM_NativeCallsLua_CallMethod(benchmark::State& s) {
  host();
  const engine::ValueArray args{1, 2};
  for (auto _ : s) benchmark::DoNotOptimize(tessar::Util::CallMethod("BenchLua", "add", args));
}

void BM_LuaFieldReadWrite_Raw(benchmark::State& s) {
  Host& h = host();
  for (auto _ : s) h.loop("fieldLoop", "raw");
  s.SetItemsProcessed(s.iterations() * kCallsPerLoop);
}
void BM_LuaFieldReadWrite_Bound(benchmark::State& s) {
  Host& h = host();
  for (auto _ : s) h.loop("fieldLoop", "bound");
  s.SetItemsProcessed(s.iterations() * kCallsPerLoop);
}

// Repeated, with the minimum reported: the fastest run is the least disturbed by other load.
double minimum(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
#define LUA_BENCH(fn) BENCHMARK(fn)->Repetitions(5)->ComputeStatistics("min", minimum)
LUA_BENCH(BM_LuaCallsNative_Raw);
LUA_BENCH(BM_LuaCallsNative_Bound);
LUA_BENCH(BM_NativeCallsLua_Raw);
LUA_BENCH(BM_NativeCallsLua_CallMethod);
LUA_BENCH(BM_LuaFieldReadWrite_Raw);
LUA_BENCH(BM_LuaFieldReadWrite_Bound);
}  // namespace
