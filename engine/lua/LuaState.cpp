#include "engine/lua/LuaState.h"

#include <lua.hpp>

#include <cstring>

#include "engine/core/Component.h"
#include "engine/core/Log.h"
#include "engine/lua/LuaBind.h"
#include "engine/lua/LuaValue.h"
#include "engine/lua/LuaWatchdog.h"
#include "engine/platform/Files.h"

namespace engine::lua {

void openValueTypes(lua_State* L);   // LuaValue.cpp
void openObjectSupport(lua_State* L);  // LuaClass.cpp
void openRoutines(lua_State* L);     // LuaRoutine.cpp

namespace {
char kStateKey;
const char* kTraceback = "engine.traceback";
int g_tracebackRef = LUA_NOREF;  // the handler's registry slot, the same in every state made alike

FileReader*& currentReader() {
  static FileReader* r = nullptr;
  return r;
}
std::vector<std::string>& paths() {
  static std::vector<std::string> p;
  return p;
}
FileReader& defaultReader() {
  struct Default : FileReader {
    Default() : FileReader() {}
  };
  static Default* d = [] {
    FileReader* saved = currentReader();
    auto* x = new Default();
    currentReader() = saved;
    return x;
  }();
  return *d;
}

// Room the handler needs to describe the error and build the traceback.
constexpr int kTracebackRoom = 40;

int traceback(lua_State* L) {
  // An overflowed stack has no room for a traceback: the bare message (which carries the file
  // and line) is better than an error inside the handler.
  if (!lua_checkstack(L, kTracebackRoom)) return 1;
  ENGINE_LUA_STACK_CHECK(L, 1);
  std::string msg = errorText(L, 1);
  luaL_traceback(L, L, msg.c_str(), 2);  // below this function and the handler
  return 1;
}

// The handler itself is a small Lua function: at the stack limit a Lua frame still fits where a
// native one (which needs LUA_MINSTACK free slots) does not, so the message with its file and
// line survives even when no traceback can be built.
const char kHandlerSource[] =
    "local tb, pcall = ... "
    "return function(m) local ok, t = pcall(tb, m) if ok then return t end return m end";

void pushHandler(lua_State* L) {
  if (luaL_loadbuffer(L, kHandlerSource, sizeof kHandlerSource - 1, "=(traceback)") != 0)
    throw LuaError("cannot build the traceback handler");
  lua_pushcfunction(L, traceback);
  lua_getglobal(L, "pcall");
  lua_call(L, 2, 1);
}

bool endsWithLua(const std::string& s) { return s.size() >= 4 && s.compare(s.size() - 4, 4, ".lua") == 0; }

// Loads a chunk read through the reader; pushes the function, or returns false with a message
// (and `found` tells a missing file from one that does not compile).
bool loadThroughReader(lua_State* L, const std::string& name, std::string* err, bool* found = nullptr) {
  std::optional<std::string> bytes = FileReader::current()->ReadFile(name);
  if (found) *found = bytes.has_value();
  if (!bytes) {
    *err = "cannot read Lua file '" + name + "'";
    return false;
  }
  std::string chunk = "@" + (endsWithLua(name) ? name : name + ".lua");
  if (luaL_loadbuffer(L, bytes->data(), bytes->size(), chunk.c_str()) != 0) {
    *err = lua_tostring(L, -1) ? lua_tostring(L, -1) : "load error";
    lua_pop(L, 1);
    return false;
  }
  return true;
}

// package.loaders entry: module "a.b" is read as "a/b".
int readerLoader(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 1);
  std::string mod = checkString(L, 1);
  for (char& c : mod)
    if (c == '.') c = '/';
  std::string err;
  bool found = false;
  if (!loadThroughReader(L, mod, &err, &found)) {
    // A module that is there but does not compile is that error, not "not found".
    if (found) return luaL_error(L, "error loading module '%s':\n\t%s", lua_tostring(L, 1), err.c_str());
    lua_pushfstring(L, "\n\t%s", err.c_str());
    return 1;
  }
  return 1;
}

// One module, one table, whatever the spelling: "UI.Panel", "ui.panel" and "UI/Panel" name the
// same file (the reader's keys are lower case), so a spelling not loaded yet takes the table of
// a loaded one with the same lower-case name and separators, and gets its own entry.
const char kRequireSource[] =
    "local require, loaded, lower, gsub, pairs, type = ... "
    "local function key(n) return (gsub(lower(n), '[%.\\\\/]', '/')) end "
    "return function(name) "
    "  local v = loaded[name] "
    "  if v ~= nil then return v end "
    "  if type(name) ~= 'string' then return require(name) end "
    "  local k = key(name) "
    "  for other, value in pairs(loaded) do "
    "    if type(other) == 'string' and key(other) == k then loaded[name] = value return value end "
    "  end "
    "  return require(name) "
    "end";

void installRequire(lua_State* L) {
  if (luaL_loadbuffer(L, kRequireSource, sizeof kRequireSource - 1, "=(require)") != 0)
    throw LuaError("cannot build require");
  lua_getglobal(L, "require");
  lua_getglobal(L, "package");
  lua_getfield(L, -1, "loaded");
  lua_remove(L, -2);
  lua_getglobal(L, "string");
  lua_getfield(L, -1, "lower");
  lua_getfield(L, -2, "gsub");
  lua_remove(L, -3);
  lua_getglobal(L, "pairs");
  lua_getglobal(L, "type");
  lua_call(L, 6, 1);
  lua_setglobal(L, "require");
}

int luaDofile(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 0);
  std::string name = checkString(L, 1);
  int top = lua_gettop(L);
  std::string err;
  if (!loadThroughReader(L, name, &err)) return luaL_error(L, "%s", err.c_str());
  lua_call(L, 0, LUA_MULTRET);
  ENGINE_LUA_STACK_EXPECT(lua_gettop(L) - top);
  return lua_gettop(L) - top;
}

int luaLoadfile(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 1);
  std::string name = checkString(L, 1);
  std::string err;
  if (!loadThroughReader(L, name, &err)) {
    lua_pushnil(L);
    lua_pushstring(L, err.c_str());
    ENGINE_LUA_STACK_EXPECT(2);
    return 2;
  }
  return 1;
}

int isNull(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 1);
  lua_pushboolean(L, isNullLike(L, 1));
  return 1;
}

void installLoaders(lua_State* L) {
  lua_getglobal(L, "package");
  // Every script comes through the reader; nothing is loaded from disk paths or shared objects.
  lua_pushstring(L, "");
  lua_setfield(L, -2, "path");
  lua_pushstring(L, "");
  lua_setfield(L, -2, "cpath");
  lua_getfield(L, -1, "loaders");
  lua_createtable(L, 2, 0);
  lua_rawgeti(L, -2, 1);  // the preload searcher
  lua_rawseti(L, -2, 1);
  lua_pushcfunction(L, readerLoader);
  lua_rawseti(L, -2, 2);
  lua_setfield(L, -3, "loaders");
  lua_pop(L, 2);
  lua_pushcfunction(L, luaDofile);
  lua_setglobal(L, "dofile");
  lua_pushcfunction(L, luaLoadfile);
  lua_setglobal(L, "loadfile");
  installRequire(L);
}
}  // namespace

// ---- FileReader ----

FileReader::FileReader() { currentReader() = this; }
FileReader::~FileReader() {
  if (currentReader() == this) currentReader() = nullptr;
}
FileReader* FileReader::current() {
  FileReader* r = currentReader();
  return r ? r : &defaultReader();
}
void FileReader::addSearchPath(const std::string& dir) {
  for (auto& p : paths())
    if (p == dir) return;
  paths().push_back(dir);
}
const std::vector<std::string>& FileReader::searchPaths() { return paths(); }
void FileReader::clearSearchPaths() { paths().clear(); }

std::optional<std::string> FileReader::ReadFile(const std::string& fileName) {
  std::string rel = endsWithLua(fileName) ? fileName : fileName + ".lua";
  if (!isSafeRelativePath(rel)) return std::nullopt;
  for (auto& dir : paths()) {
    std::string full = joinPath(dir, rel);
    if (fileExists(full)) return readFileBytes(full);
  }
  return std::nullopt;
}

// ---- State ----

State::State() : core_(std::make_shared<StateCore>()) {
  lua_State* L = luaL_newstate();
  if (!L) throw LuaError("cannot create the Lua state");
  core_->L = L;
  lua_pushlightuserdata(L, &kStateKey);
  lua_pushlightuserdata(L, this);
  lua_rawset(L, LUA_REGISTRYINDEX);
  luaL_openlibs(L);
  // Scripts run in the interpreter: compiled code runs no hooks, so the watchdog could not stop a
  // loop that never ends, and compiled recursion overflows the stack by whole frames at once,
  // leaving no room to report where. Phones that forbid the JIT run the same way.
  luaJIT_setmode(L, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_OFF);
  pushHandler(L);
  lua_pushvalue(L, -1);
  lua_setfield(L, LUA_REGISTRYINDEX, kTraceback);
  int ref = luaL_ref(L, LUA_REGISTRYINDEX);
  if (g_tracebackRef == LUA_NOREF) g_tracebackRef = ref;
  installLoaders(L);
  openValueTypes(L);
  openObjectSupport(L);
  openRoutines(L);
  registerCoreClasses(L);
  Watchdog::install(L);
  lua_pushcfunction(L, isNull);
  lua_setglobal(L, "IsNull");
  lua_settop(L, 0);
}

State::~State() { close(); }

lua_State* State::L() const { return core_ ? core_->L : nullptr; }
bool State::isOpen() const { return L() != nullptr; }

void State::close() {
  if (!isOpen()) return;
  lua_State* L = core_->L;
  long held = core_->liveRefs;
  if (held != 0)
    logWarning("Lua state closed while native code still holds " + std::to_string(held) + " Lua reference(s)");
  core_->L = nullptr;  // references released while closing have nothing to do
  pathKeys_.clear();
  recentKeys_ = {};
  recentPairs_ = {};
  Watchdog::uninstall(L);
  lua_close(L);
}

State* State::of(lua_State* L) {
  if (!L) return nullptr;
  lua_pushlightuserdata(L, &kStateKey);
  lua_rawget(L, LUA_REGISTRYINDEX);
  auto* s = static_cast<State*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  return s;
}

void State::start() {
  if (!isOpen()) throw LuaError("start of a closed Lua state");
  doFile(kSupportScript);
  started_ = true;
}

namespace {
// Runs the loaded chunk above `top` and gives its results; the stack goes back to `top` either way.
ValueArray runChunk(lua_State* L, int top) {
  std::string err;
  if (!pcall(L, 0, LUA_MULTRET, &err)) {
    lua_settop(L, top);
    throw LuaError(err);
  }
  ValueArray out;
  for (int i = top + 1; i <= lua_gettop(L); ++i) out.push_back(toValue(L, i));
  lua_settop(L, top);
  return out;
}
}  // namespace

ValueArray State::doFile(const std::string& fileName) {
  lua_State* L = this->L();
  if (!L) throw LuaError("doFile on a closed Lua state");
  int top = lua_gettop(L);
  std::string err;
  if (!loadThroughReader(L, fileName, &err)) throw LuaError(err);
  return runChunk(L, top);
}

ValueArray State::doString(const std::string& code, const std::string& chunkName) {
  lua_State* L = this->L();
  if (!L) throw LuaError("doString on a closed Lua state");
  int top = lua_gettop(L);
  if (luaL_loadbuffer(L, code.data(), code.size(), chunkName.c_str()) != 0) {
    std::string err = lua_tostring(L, -1) ? lua_tostring(L, -1) : "load error";
    lua_settop(L, top);
    throw LuaError(err);
  }
  return runChunk(L, top);
}

Function State::getFunction(const std::string& name) {
  lua_State* L = this->L();
  if (!L) return {};
  if (!pushFunction(name)) return {};
  Function f(L, -1);
  lua_pop(L, 1);
  return f;
}

const std::vector<int>& State::keysOf(std::string_view name) {
  // A small direct-mapped memo in front of the map: the same few names are called every step.
  size_t slot = name.empty() ? 0
                             : (name.size() * 31u + static_cast<unsigned char>(name.back()) * 7u +
                                static_cast<unsigned char>(name[name.size() / 2])) % kRecentKeys;
  auto& recent = recentKeys_[slot];
  if (recent.first && *recent.first == name) return *recent.second;
  auto it = pathKeys_.find(name);
  if (it == pathKeys_.end()) it = pathKeys_.emplace(std::string(name), splitKeys(name)).first;
  recent = {&it->first, &it->second};
  return it->second;
}

std::vector<int> State::splitKeys(std::string_view name) {
  lua_State* L = this->L();
  std::vector<int> keys;
  size_t start = 0;
  while (true) {
    size_t dot = name.find('.', start);
    std::string_view part = name.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    lua_pushlstring(L, part.data(), part.size());
    keys.push_back(luaL_ref(L, LUA_REGISTRYINDEX));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return keys;
}

State::Recent State::keysOf(std::string_view module, std::string_view func) {
  // Checked against the kept name in place, so a repeated call composes nothing.
  size_t slot = (module.size() * 131u + func.size() * 31u + (func.empty() ? 0u : static_cast<unsigned char>(func.back()) * 7u) +
                 (module.empty() ? 0u : static_cast<unsigned char>(module.back()))) % kRecentKeys;
  Recent& recent = recentPairs_[slot];
  if (const std::string* n = recent.first) {
    if (n->size() == module.size() + 1 + func.size() && (*n)[module.size()] == '.' &&
        std::memcmp(n->data(), module.data(), module.size()) == 0 &&
        std::memcmp(n->data() + module.size() + 1, func.data(), func.size()) == 0)
      return recent;
  }
  std::string name;
  name.reserve(module.size() + 1 + func.size());
  name.append(module).append(1, '.').append(func);
  auto it = pathKeys_.find(name);
  if (it == pathKeys_.end()) {
    std::vector<int> keys = splitKeys(name);
    it = pathKeys_.emplace(std::move(name), std::move(keys)).first;
  }
  recent = {&it->first, &it->second};
  return recent;
}

bool State::pushFunction(std::string_view name) {
  if (!L()) return false;
  return pushPathKeys(name, keysOf(name));
}

const char* State::pushFunction(std::string_view module, std::string_view func) {
  if (!L()) return nullptr;
  Recent path = keysOf(module, func);
  return pushPathKeys(*path.first, *path.second) ? path.first->c_str() : nullptr;
}

bool State::pushPathKeys(std::string_view name, const std::vector<int>& keys) {
  lua_State* L = this->L();
  // Looked up at every call, so a function Lua redefines is used from the next call and one it
  // removes is missing; only the interned key strings are kept. Plain tables are walked without
  // metamethods; a part missing from a table with a metatable goes through the protected walk.
  bool plain = true;
  int type = LUA_TTABLE;
  for (size_t i = 0; i < keys.size(); ++i) {
    if (type != LUA_TTABLE) {
      lua_pop(L, 1);
      lua_pushnil(L);
      type = LUA_TNIL;
      break;
    }
    // The first part is read from the globals in place; each later one replaces its table.
    int from = i == 0 ? LUA_GLOBALSINDEX : -2;
    lua_rawgeti(L, LUA_REGISTRYINDEX, keys[i]);
    lua_rawget(L, from);
    type = lua_type(L, -1);
    if (type == LUA_TNIL && lua_getmetatable(L, from)) {
      lua_pop(L, i == 0 ? 2 : 3);
      plain = false;
      break;
    }
    if (i > 0) lua_replace(L, -2);
  }
  if (!plain) {
    pushPath(L, std::string(name));
    type = lua_type(L, -1);
  }
  if (type != LUA_TFUNCTION) {
    lua_pop(L, 1);
    logWarning("Lua function not found: " + std::string(name));
    return false;
  }
  return true;
}

Table State::getTable(const std::string& name, bool logMissing) {
  lua_State* L = this->L();
  if (!L) return {};
  pushPath(L, name);
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    if (logMissing) logWarning("Lua table not found: " + name);
    return {};
  }
  Table t(L, -1);
  lua_pop(L, 1);
  return t;
}

namespace {
int collectFn(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 0);
  lua_gc(L, LUA_GCCOLLECT, 0);
  return 0;
}
}  // namespace

void State::collectGarbage() {
  lua_State* L = this->L();
  if (!L) return;
  // A finaliser may fail; that is logged, never raised through native frames.
  if (lua_cpcall(L, collectFn, nullptr) != 0) {
    logError(std::string("Lua garbage collection: ") + (lua_tostring(L, -1) ? lua_tostring(L, -1) : "?"));
    lua_pop(L, 1);
  }
}

void State::setRoutineHost(Component* host) { routineHost_ = host ? host->id() : ObjectId{}; }
Component* State::routineHost() const { return static_cast<Component*>(Object::find(routineHost_)); }

// ---- helpers ----

void pushTraceback(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 1);
  // Every state is made alike, so the handler has the same slot in each.
  lua_rawgeti(L, LUA_REGISTRYINDEX, g_tracebackRef);
}

bool pcall(lua_State* L, int nargs, int nresults, std::string* error, const char* label) {
  ENGINE_LUA_STACK_CHECK(L, -1 - nargs);
  int fnIndex = lua_gettop(L) - nargs;
  std::string derived;
  if (!label && !CallScope::active()) derived = functionLabel(L, fnIndex);
  CallScope scope(label ? label : derived.c_str());
  pushTraceback(L);
  lua_insert(L, fnIndex);
  int status = lua_pcall(L, nargs, nresults, fnIndex);
  if (status != 0) {
    if (error) *error = failureText(L, status, label);
    lua_settop(L, fnIndex - 1);
    return false;
  }
  lua_remove(L, fnIndex);
  ENGINE_LUA_STACK_EXPECT(nresults == LUA_MULTRET ? lua_gettop(L) - fnIndex - nargs : nresults - 1 - nargs);
  return true;
}

namespace {
void rawPushPath(lua_State* L, const std::string& dotted) {
  size_t start = 0;
  bool first = true;
  while (true) {
    size_t dot = dotted.find('.', start);
    std::string part = dotted.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (first) {
      lua_getglobal(L, part.c_str());
      first = false;
    } else {
      if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_pushnil(L);
        return;
      }
      lua_getfield(L, -1, part.c_str());
      lua_remove(L, -2);
    }
    if (dot == std::string::npos) return;
    start = dot + 1;
  }
}
int pushPathFn(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 1);
  rawPushPath(L, lua_tostring(L, 1));
  return 1;
}
int getFieldFn(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 1);
  lua_getfield(L, 1, lua_tostring(L, 2));
  return 1;
}
int setFieldFn(lua_State* L) {
  lua_settop(L, 3);
  ENGINE_LUA_STACK_CHECK(L, -1);
  lua_setfield(L, 1, lua_tostring(L, 2));
  return 0;
}
}  // namespace

// Lookups may run __index metamethods (strict globals, class tables): they run protected.
void pushPath(lua_State* L, const std::string& dotted) {
  ENGINE_LUA_STACK_CHECK(L, 1);
  lua_pushcfunction(L, pushPathFn);
  lua_pushlstring(L, dotted.data(), dotted.size());
  if (lua_pcall(L, 1, 1, 0) != 0) {
    logWarning("Lua lookup of " + dotted + " failed: " + (lua_tostring(L, -1) ? lua_tostring(L, -1) : "?"));
    lua_pop(L, 1);
    lua_pushnil(L);
  }
}

bool getField(lua_State* L, int index, const char* field, std::string* error) {
  ENGINE_LUA_STACK_CHECK(L, 1);
  index = (index > 0 || index <= LUA_REGISTRYINDEX) ? index : lua_gettop(L) + index + 1;
  lua_pushcfunction(L, getFieldFn);
  lua_pushvalue(L, index);
  lua_pushstring(L, field);
  if (lua_pcall(L, 2, 1, 0) != 0) {
    if (error) *error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
    lua_pop(L, 1);
    lua_pushnil(L);
    return false;
  }
  return true;
}

bool setField(lua_State* L, int index, const char* field, std::string* error) {
  ENGINE_LUA_STACK_CHECK(L, -1);
  index = (index > 0 || index <= LUA_REGISTRYINDEX) ? index : lua_gettop(L) + index + 1;
  lua_pushcfunction(L, setFieldFn);
  lua_pushvalue(L, index);
  lua_pushstring(L, field);
  lua_pushvalue(L, -4);  // the value below the three just pushed
  if (lua_pcall(L, 3, 0, 0) != 0) {
    if (error) *error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
    lua_pop(L, 2);
    return false;
  }
  lua_pop(L, 1);
  return true;
}

namespace {
int tostringFn(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 1);
  if (!luaL_callmeta(L, 1, "__tostring")) ENGINE_LUA_STACK_EXPECT(0);  // the argument is the result
  return 1;
}
}  // namespace

std::string failureText(lua_State* L, int status, const char* label) {
  // Only an overflow so deep that not even the handler could run gives LUA_ERRERR.
  std::string text = status == LUA_ERRERR ? std::string("stack overflow (too deep to tell where)") : errorText(L, -1);
  return label ? "Lua " + std::string(label) + ": " + text : text;
}

std::string errorText(lua_State* L, int index) {
  if (lua_type(L, index) == LUA_TSTRING || lua_type(L, index) == LUA_TNUMBER) {
    size_t n = 0;
    const char* s = lua_tolstring(L, index, &n);
    return std::string(s, n);
  }
  std::string kind = luaL_typename(L, index);
  std::string text = "(error object is a " + kind + " value";
  if (lua_checkstack(L, 4) && luaL_getmetafield(L, index, "__tostring")) {
    lua_pop(L, 1);
    index = index > 0 || index <= LUA_REGISTRYINDEX ? index : lua_gettop(L) + index + 1;
    lua_pushcfunction(L, tostringFn);
    lua_pushvalue(L, index);
    if (lua_pcall(L, 1, 1, 0) == 0 && lua_isstring(L, -1)) text += ": " + std::string(lua_tostring(L, -1));
    lua_pop(L, 1);
  }
  return text + ")";
}

std::string functionLabel(lua_State* L, int index) {
  lua_Debug ar;
  if (!lua_checkstack(L, 2)) return "function";
  lua_pushvalue(L, index);
  if (!lua_getinfo(L, ">S", &ar)) return "function";
  if (ar.what && std::string(ar.what) == "C") return "native function";
  return std::string("function at ") + ar.short_src + ":" + std::to_string(ar.linedefined);
}

void ensureStack(lua_State* L, int n) {
  if (!lua_checkstack(L, n)) throw LuaError("stack overflow");
}

}  // namespace engine::lua
