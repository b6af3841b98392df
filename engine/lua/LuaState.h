#pragma once
// The one Lua state of the binding layer: LuaJIT over the Lua 5.1 C API. Opens the standard
// libraries, the value types and the object support; every script it reads comes through the
// FileReader; every call into Lua is protected with a traceback handler.
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/Value.h"
#include "engine/lua/LuaError.h"
#include "engine/lua/LuaRef.h"

struct lua_State;

namespace engine {
class Component;
}

namespace engine::lua {

// The hook through which `require`, `dofile`, `loadfile` and the state's start read scripts.
// Constructing one makes it the current reader; destroying the current one restores the default.
class FileReader {
 public:
  FileReader();
  virtual ~FileReader();
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;
  // `fileName` is a script name ("Main.lua") or a module path without extension ("UI/UIBattle").
  // The default looks the file up below each search path, with ".lua" appended when missing.
  virtual std::optional<std::string> ReadFile(const std::string& fileName);

  static FileReader* current();  // never null
  static void addSearchPath(const std::string& dir);
  static const std::vector<std::string>& searchPaths();
  static void clearSearchPaths();
};

class State {
 public:
  // The binding's own support script, read through the reader by start().
  static constexpr const char* kSupportScript = "Bootstrap.lua";

  State();
  ~State();
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  lua_State* L() const;  // null once closed
  bool isOpen() const;
  // Closes the state; logs references still held by native code. Safe to call twice.
  void close();
  const std::shared_ptr<StateCore>& core() const { return core_; }
  static State* of(lua_State* L);  // the State owning L (any of its threads), or null

  void addSearchPath(const std::string& dir) { FileReader::addSearchPath(dir); }
  // Runs the support script. Throws LuaError when it is missing or fails.
  void start();
  bool started() const { return started_; }

  // Runs a script read through the reader; throws LuaError. Returns the chunk's results.
  ValueArray doFile(const std::string& fileName);
  ValueArray doString(const std::string& code, const std::string& chunkName = "=(native)");

  // The function reached by a global name or a dotted path ("UI.UIBattle.f"), or an empty one.
  // The name is looked up at every call, so a redefined function is found from the next call; a
  // missing one is logged on every lookup.
  Function getFunction(const std::string& name);
  // Pushes the function; pushes nothing and returns false when it is missing.
  bool pushFunction(std::string_view name);
  // The same for module.func, without composing the name when it was looked up before. Gives the
  // full name (null-terminated, valid while the state is open), or null when it is missing.
  const char* pushFunction(std::string_view module, std::string_view func);
  // The table reached by a global name or a dotted path, or an empty one (logged).
  Table getTable(const std::string& name, bool logMissing = true);

  void collectGarbage();
  long liveRefs() const { return core_ ? core_->liveRefs : 0; }

  // Waiting routines started from Lua run on this host.
  void setRoutineHost(Component* host);
  Component* routineHost() const;

 private:
  // The interned key strings of each name looked up, as registry references.
  const std::vector<int>& keysOf(std::string_view name);
  using Recent = std::pair<const std::string*, const std::vector<int>*>;
  Recent keysOf(std::string_view module, std::string_view func);
  bool pushPathKeys(std::string_view name, const std::vector<int>& keys);
  std::vector<int> splitKeys(std::string_view name);
  static constexpr size_t kRecentKeys = 16;
  // Entries point into pathKeys_, whose nodes never move.
  std::array<Recent, kRecentKeys> recentKeys_{};
  std::array<Recent, kRecentKeys> recentPairs_{};  // the same, for module.func lookups
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, std::vector<int>, NameHash, std::equal_to<>> pathKeys_;
  std::shared_ptr<StateCore> core_;
  bool started_ = false;
  ObjectId routineHost_;
};

// ---- helpers over a raw lua_State ----

// Protected call of the function below `nargs` arguments on top of the stack, with a traceback
// handler. On failure leaves nothing of the call on the stack and returns false with the message.
// The call runs in a CallScope named `label` (or after the function, when it is the outermost
// run), and a failure's message then begins with "Lua <label>: ".
bool pcall(lua_State* L, int nargs, int nresults, std::string* error, const char* label = nullptr);
// The message of a failed lua_pcall (status, error value on top), begun with "Lua <label>: "
// when there is a label.
std::string failureText(lua_State* L, int status, const char* label);
// The text of the error value at `index`: a string or number as it is; any other value as
// "(error object is a <type> value[: <its __tostring text>])".
std::string errorText(lua_State* L, int index);
// "function at Main.lua:12" for the function at `index` (where it was defined).
std::string functionLabel(lua_State* L, int index);
// Pushes the traceback handler that pcall uses (for callers that place it themselves).
void pushTraceback(lua_State* L);
// Pushes the value reached by a global name or dotted path; pushes nil when any part is missing.
void pushPath(lua_State* L, const std::string& dotted);
// table[field] onto the stack, protected (nil and false with the message on a Lua error).
bool getField(lua_State* L, int index, const char* field, std::string* error = nullptr);
// Pops a value and stores it as table[field], protected.
bool setField(lua_State* L, int index, const char* field, std::string* error = nullptr);
// Makes room for `n` more stack slots; throws LuaError("stack overflow") when there is none.
void ensureStack(lua_State* L, int n);

}  // namespace engine::lua
