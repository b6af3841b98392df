#pragma once
// The call bridge into Lua by name, and the general helpers Lua sees as `Util`.
//   Util::CallMethod("UI.UIBattle", "f", {1, "a"}) -> results, or none (no manager, no such
//   function, or the function returned nothing). Lua errors and a full stack throw LuaError.
// Callers read results through the checked accessors, which throw LuaResultError (logged by the
// frame's barrier, ending that step) for a missing or short result or a text that is no number.
#include <optional>
#include <stdexcept>
#include <string>

#include "engine/core/SceneObject.h"
#include "engine/core/Value.h"
#include "engine/lua/LuaRef.h"

struct lua_State;

namespace tessar {

class LuaResultError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using LuaResults = std::optional<engine::ValueArray>;

class Util {
 public:
  static LuaResults CallMethod(const std::string& module, const std::string& func, const engine::ValueArray& args = {});
  static void CallGlobalMethod(const std::string& funcName, const engine::ValueArray& args = {});
  static void ClearMemory();

  // Checked reads of a result element; `what` names the call in the error text.
  static const engine::Value& ResultAt(const LuaResults& r, size_t index, const std::string& what);
  static float ResultFloat(const LuaResults& r, size_t index, const std::string& what);  // text parsed as float
  static bool ResultBool(const LuaResults& r, size_t index, const std::string& what);    // must be a flag
  static std::string ResultText(const LuaResults& r, size_t index, const std::string& what);
  // Narrows to single precision; beyond the float range it gives the infinity of its sign
  // (a plain cast would be undefined there).
  static float NarrowFloat(double d);
  // The text parsed as a float, locale-independent and whole; none when it does not parse.
  static std::optional<float> ParseFloat(const std::string& text);

  // The general functions Lua sees.
  static int32_t Int(const engine::Value& o);
  static float Float(const engine::Value& o);
  static int64_t Long(const engine::Value& o);
  // Whole numbers give a whole number from min up to (not including) max; otherwise a float
  // from min to max inclusive.
  static double Random(double min, double max);
  static std::string Uid(const std::string& uid);
  static int64_t GetTime();
  static engine::SceneObject* Child(engine::SceneObject* go, const std::string& subnode);
  static engine::SceneObject* Peer(engine::SceneObject* go, const std::string& subnode);
  static std::string md5(const std::string& source);
  static std::string md5file(const std::string& file);  // throws "md5file() fail, error:" + cause
  static void ClearChild(engine::SceneObject* go);
  static std::string DataPath();
  static std::string AppContentPath();
  static void Log(const std::string& str);
  static void LogWarning(const std::string& str);
  static void LogError(const std::string& str);
  static engine::Component* AddComponent(engine::SceneObject* go, const std::string& assembly, const std::string& classname);
  static void DoFile(const std::string& filename);
  // A click listener on `go` that calls the Lua function without arguments.
  static void AddClick(engine::SceneObject* go, engine::lua::Function luafuc);
  static void ScaleEffect(engine::SceneObject* eff, float scale);
  static engine::Object* LoadPrefab(const std::string& name);
  static bool CheckEnvironment() { return true; }  // always true, by definition

  static void RegisterLua(lua_State* L);
};

}  // namespace tessar
