// Bound paths of the binding layer beside hand-written raw C API baselines, in one run:
//  - a Lua call of a native function (typed wrapper vs. a raw lua_CFunction);
//  - a native call of a Lua function by dotted name (Util::CallMethod vs. getglobal/getfield/pcall);
//  - a field read and write from Lua (a described field vs. a raw userdata with __index/__newindex);
//  - a method with three arguments (a bound method vs. a raw method table);
//  - object creation (a constructible class's New vs. a raw userdata with a metatable and __gc);
//  - vector construction and arithmetic (the value types vs. the same written in plain Lua).
// BM_LuaRatios runs every pair interleaved and prints each ratio (bound / raw) as a counter; the
// pairs that make garbage take turns of many loops, each closed by a full collection.
// LUABENCH_NOJIT=1 runs them all in the interpreter.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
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

// The raw baseline: a userdata with the field, reached by name through a member table upvalue.
struct RawTarget {
  int hp = 0;
};
int rawIndex(lua_State* L) {
  auto* t = static_cast<RawTarget*>(luaL_checkudata(L, 1, "RawTarget"));
  lua_pushvalue(L, 2);
  lua_rawget(L, lua_upvalueindex(1));
  if (!lua_isboolean(L, -1)) return 1;  // a method, or nil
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

class Target : public engine::Component {
  ENGINE_CLASS(Target, engine::Component)

 public:
  int hp = 0;
  double Add3(double a, double b, double c) { return a + b + c + hp; }
  static void describe(engine::ClassBuilder<Target>& b) {
    b.field("hp", &Target::hp);
    b.lua("Add3", engine::lua::method<&Target::Add3>);
  }
};

// A plain object Lua creates and owns.
class Token : public engine::Object {
  ENGINE_CLASS(Token, engine::Object)

 public:
  int v = 1;
  static void describe(engine::ClassBuilder<Token>& b) { b.field("v", &Token::v); }
};

// The raw baseline of creation: the object inside the userdata, destroyed by __gc.
struct RawToken {
  int v = 1;
};
int rawTokenNew(lua_State* L) {
  new (lua_newuserdata(L, sizeof(RawToken))) RawToken();
  luaL_getmetatable(L, "RawToken");
  lua_setmetatable(L, -2);
  return 1;
}
int rawTokenGc(lua_State* L) {
  static_cast<RawToken*>(lua_touserdata(L, 1))->~RawToken();
  return 0;
}
int rawAdd3(lua_State* L) {
  auto* t = static_cast<RawTarget*>(luaL_checkudata(L, 1, "RawTarget"));
  lua_pushnumber(L, luaL_checknumber(L, 2) + luaL_checknumber(L, 3) + luaL_checknumber(L, 4) + t->hp);
  return 1;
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
    engine::lua::registerClass<Token>(L);
    engine::lua::registerFunctions(L, "Bench", {{"add", engine::lua::fn<&add>}, {"rawAdd", rawAdd}, {"rawTokenNew", rawTokenNew}});
    luaL_newmetatable(L, "RawToken");
    lua_pushcfunction(L, rawTokenGc);
    lua_setfield(L, -2, "__gc");
    lua_pop(L, 1);
    luaL_newmetatable(L, "RawTarget");
    lua_newtable(L);
    lua_pushboolean(L, 1);
    lua_setfield(L, -2, "hp");
    lua_pushcfunction(L, rawAdd3);
    lua_setfield(L, -2, "Add3");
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
    if (std::getenv("LUABENCH_NOJIT")) state->doString("jit.off()");
    state->doString(R"(
      function callLoop(f, n) local s = 0 for i = 1, n do s = f(s, 1) end return s end
      function fieldLoop(o, n) for i = 1, n do o.hp = o.hp + 1 end return o.hp end
      function writeLoop(o, n) for i = 1, n do o.hp = i end return o.hp end
      function methodLoop(o, n) local s = 0 for i = 1, n do s = s + o:Add3(i, 2, 3) end return s end
      function newLoop(make, n) local last for i = 1, n do last = make() end return 0 end
      -- The same value type written in plain Lua: the anchor of the vector benchmarks.
      local PV = {}
      PV.__index = PV
      function PV.New(x, y, z) return setmetatable({x = x, y = y, z = z}, PV) end
      PV.__add = function(a, b) return setmetatable({x = a.x + b.x, y = a.y + b.y, z = a.z + b.z}, PV) end
      PlainVector3 = PV
      function vecNewLoop(V, n) local s = 0 for i = 1, n do local v = V.New(i, 2, 3) s = s + v.x end return s end
      function vecAddLoop(V, n)
        local a, b, s = V.New(1, 2, 3), V.New(0.5, 0.25, 0.125), 0
        for i = 1, n do local c = a + b s = s + c.y end
        return s
      end
      TokenNew = Token.New
      BenchLua = { add = function(a, b) return a + b end }
    )");
  }
  ~Host() { engine::Runtime::reset(); }
  void pushPath(const char* dotted) { engine::lua::pushPath(L, dotted); }
  // Calls a Lua loop function with (arg global, n) through the raw API.
  void loop(const char* fn, const char* arg) {
    lua_getglobal(L, fn);
    pushPath(arg);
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

void BM_LuaFieldWrite_Raw(benchmark::State& s) {
  Host& h = host();
  for (auto _ : s) h.loop("writeLoop", "raw");
  s.SetItemsProcessed(s.iterations() * kCallsPerLoop);
}
void BM_LuaFieldWrite_Bound(benchmark::State& s) {
  Host& h = host();
  for (auto _ : s) h.loop("writeLoop", "bound");
  s.SetItemsProcessed(s.iterations() * kCallsPerLoop);
}
void BM_LuaMethod3Args_Raw(benchmark::State& s) {
  Host& h = host();
  for (auto _ : s) h.loop("methodLoop", "raw");
  s.SetItemsProcessed(s.iterations() * kCallsPerLoop);
}
void BM_LuaMethod3Args_Bound(benchmark::State& s) {
  Host& h = host();
  for (auto _ : s) h.loop("methodLoop", "bound");
  s.SetItemsProcessed(s.iterations() * kCallsPerLoop);
}
// A run that makes garbage starts from a finished collection, not amid the collection of the
// run before it.
void startClean(Host& h) { lua_gc(h.L, LUA_GCCOLLECT, 0); }

void BM_LuaObjectNew_Raw(benchmark::State& s) {
  Host& h = host();
  startClean(h);
  for (auto _ : s) h.loop("newLoop", "Bench.rawTokenNew");
  s.SetItemsProcessed(s.iterations() * kCallsPerLoop);
}
void BM_LuaObjectNew_Bound(benchmark::State& s) {
  Host& h = host();
  startClean(h);
  for (auto _ : s) h.loop("newLoop", "TokenNew");
  s.SetItemsProcessed(s.iterations() * kCallsPerLoop);
}
void BM_LuaVectorNew_PlainLua(benchmark::State& s) {
  Host& h = host();
  startClean(h);
  for (auto _ : s) h.loop("vecNewLoop", "PlainVector3");
  s.SetItemsProcessed(s.iterations() * kCallsPerLoop);
}
void BM_LuaVectorNew_Bound(benchmark::State& s) {
  Host& h = host();
  startClean(h);
  for (auto _ : s) h.loop("vecNewLoop", "Vector3");
  s.SetItemsProcessed(s.iterations() * kCallsPerLoop);
}
void BM_LuaVectorAdd_PlainLua(benchmark::State& s) {
  Host& h = host();
  startClean(h);
  for (auto _ : s) h.loop("vecAddLoop", "PlainVector3");
  s.SetItemsProcessed(s.iterations() * kCallsPerLoop);
}
void BM_LuaVectorAdd_Bound(benchmark::State& s) {
  Host& h = host();
  startClean(h);
  for (auto _ : s) h.loop("vecAddLoop", "Vector3");
  s.SetItemsProcessed(s.iterations() * kCallsPerLoop);
}

// Every pair in one run, interleaved loop by loop; each counter is bound time over raw (or plain
// Lua) time. Goals: vectors and creation at most 1.5, method calls and field writes at most 1.2.
// Util::CallMethod against the raw lookup and call (getglobal, getfield, pcall, results read
// back), interleaved in blocks of calls; bound time over raw time.
double callMethodRatio(Host& h, int rounds) {
  lua_State* L = h.L;
  using Clock = std::chrono::steady_clock;
  const engine::ValueArray args{1, 2};
  double raw = 0, bound = 0;
  lua_pushcfunction(L, traceback);
  int handler = lua_gettop(L);
  for (int r = 0; r < rounds; ++r) {
    auto t0 = Clock::now();
    for (int i = 0; i < kCallsPerLoop; ++i) {
      lua_getglobal(L, "BenchLua");
      lua_getfield(L, -1, "add");
      lua_remove(L, -2);
      lua_pushnumber(L, 1);
      lua_pushnumber(L, 2);
      if (lua_pcall(L, 2, LUA_MULTRET, handler) != 0) std::abort();
      int n = lua_gettop(L) - handler;
      std::vector<double> results;
      results.reserve(n);
      for (int k = 1; k <= n; ++k) results.push_back(lua_tonumber(L, handler + k));
      benchmark::DoNotOptimize(results);
      lua_settop(L, handler);
    }
    auto t1 = Clock::now();
    for (int i = 0; i < kCallsPerLoop; ++i) benchmark::DoNotOptimize(tessar::Util::CallMethod("BenchLua", "add", args));
    auto t2 = Clock::now();
    raw += std::chrono::duration<double>(t1 - t0).count();
    bound += std::chrono::duration<double>(t2 - t1).count();
  }
  lua_settop(L, handler - 1);
  return raw > 0 ? bound / raw : 0;
}

// The pairs that make garbage cannot be interleaved loop by loop: a collection cycle here spans a
// few loops, so which side pays its atomic and finalizer steps follows the rotation, not the work
// (the same code measured 0.7 to 2.3 as the rotation changed). Each side of such a pair runs kCollectLoops loops and then a
// full collection, both timed: every turn starts from a finished collection and pays the whole
// collection of its own garbage, and nothing of the other side's.
constexpr int kCollectLoops = 50;

void BM_LuaRatios(benchmark::State& s) {
  Host& h = host();
  struct Pair {
    const char* name;
    const char* loop;
    const char* raw;
    const char* bound;
    bool garbage;
    double raw_s = 0, bound_s = 0;
  } pairs[] = {
      {"vector_new", "vecNewLoop", "PlainVector3", "Vector3", true},
      {"vector_add", "vecAddLoop", "PlainVector3", "Vector3", true},
      {"object_new", "newLoop", "Bench.rawTokenNew", "TokenNew", true},
      {"method_3_args", "methodLoop", "raw", "bound", false},
      {"field_write", "writeLoop", "raw", "bound", false},
      {"field_read_write", "fieldLoop", "raw", "bound", false},
  };
  using Clock = std::chrono::steady_clock;
  auto secs = [](Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); };
  auto turn = [&h](const Pair& p, const char* side) {
    if (!p.garbage) return h.loop(p.loop, side);
    for (int i = 0; i < kCollectLoops; ++i) h.loop(p.loop, side);
    lua_gc(h.L, LUA_GCCOLLECT, 0);
  };
  lua_gc(h.L, LUA_GCCOLLECT, 0);  // nothing left over from the benchmarks before
  for (auto _ : s) {
    for (Pair& p : pairs) {
      auto t0 = Clock::now();
      turn(p, p.raw);
      auto t1 = Clock::now();
      turn(p, p.bound);
      auto t2 = Clock::now();
      p.raw_s += secs(t0, t1);
      p.bound_s += secs(t1, t2);
    }
  }
  for (Pair& p : pairs) s.counters[p.name] = p.raw_s > 0 ? p.bound_s / p.raw_s : 0;
  s.counters["call_method"] = callMethodRatio(h, 20);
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
LUA_BENCH(BM_LuaFieldWrite_Raw);
LUA_BENCH(BM_LuaFieldWrite_Bound);
LUA_BENCH(BM_LuaMethod3Args_Raw);
LUA_BENCH(BM_LuaMethod3Args_Bound);
LUA_BENCH(BM_LuaObjectNew_Raw);
LUA_BENCH(BM_LuaObjectNew_Bound);
LUA_BENCH(BM_LuaVectorNew_PlainLua);
LUA_BENCH(BM_LuaVectorNew_Bound);
LUA_BENCH(BM_LuaVectorAdd_PlainLua);
LUA_BENCH(BM_LuaVectorAdd_Bound);
BENCHMARK(BM_LuaRatios)->Repetitions(5)->ComputeStatistics("min", minimum);
}  // namespace
