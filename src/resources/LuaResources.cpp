// What Lua sees of the asset loader and the scene loader.
#include <lua.hpp>

#include "engine/lua/LuaBind.h"
#include "src/resources/AssetLoader.h"
#include "src/resources/AssetScene.h"

namespace tessar {
using engine::lua::Function;

namespace {
// Two Function values can refer to one Lua function, so the functions themselves are compared.
// Both must belong to the same state, since values of different states cannot be compared on one
// stack. The raw comparison runs no metamethods, and the pop leaves the stack as it was.
bool sameFunction(const Function& a, const Function& b) {
  lua_State* L = a.state();
  if (!L || L != b.state()) return false;
  a.push(L);
  b.push(L);
  bool same = lua_rawequal(L, -1, -2) != 0;
  lua_pop(L, 2);
  return same;
}
// Wraps the whole array in one value, so Lua receives the arguments as a single third parameter
// and not spread out.
engine::Value argsValue(const engine::ValueArray& args) { return engine::Value(args); }

// A Lua function handed straight back: in Lua a delegate and its function are one thing.
int identity(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 1);
  // Raises a Lua error when the first argument is not a function, before anything is pushed.
  engine::lua::checkType(L, 1, LUA_TFUNCTION);
  lua_pushvalue(L, 1);
  return 1;
}
int mainCityInstance(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 1);
  engine::lua::pushObject(L, MainCityAssetLoader::getInstance());
  return 1;
}
}  // namespace

// The delegates below capture the Function by value, so each callback keeps its own copy for as
// long as the loader holds it.
AssetLoader::LoadAssetCallback AssetLoader::LoadAssetDelegate(const Function& func) {
  return [func] { func.callVoid(); };
}
AssetLoader::LoadAssetSubCallback AssetLoader::LoadAssetSubDelegate(const Function& func) {
  return [func](const std::string& n, engine::Object* o) { func.callVoid({n, engine::Value(o)}); };
}
AssetLoader::LoadAssetSubCallbackArgs AssetLoader::LoadAssetSubArgsDelegate(const Function& func) {
  return [func](const std::string& n, engine::Object* o, const engine::ValueArray& args) {
    func.callVoid({n, engine::Value(o), argsValue(args)});
  };
}

// A std::function cannot be compared with another, so the token returned by RegisterCallBack is
// stored beside the Lua function. luaUnRegisterCallBack later finds the token by comparing
// functions. A nil function is ignored.
void AssetLoader::luaRegisterCallBack(Function func) {
  if (!func) return;
  int token = RegisterCallBack(LoadAssetDelegate(func));
  luaBatch_.emplace_back(token, std::move(func));
}
// Removes each registration of the function, not just the first: after registering f twice, one
// call here drops both tokens. The iterator continues from what erase returns, because the erased
// one is no longer valid.
void AssetLoader::luaUnRegisterCallBack(Function func) {
  for (auto it = luaBatch_.begin(); it != luaBatch_.end();) {
    if (sameFunction(it->second, func)) {
      UnRegisterCallBack(it->first);
      it = luaBatch_.erase(it);
    } else {
      ++it;
    }
  }
}
void AssetLoader::luaLoadAssetSub(const std::string& name, Function func) {
  // A missing function becomes an empty callback instead of a delegate that would call nothing.
  LoadAssetSub(name, func ? LoadAssetSubDelegate(func) : nullptr);
}
void AssetLoader::luaLoadAssetSubAsync(const std::string& name, Function func) {
  LoadAssetSubAsync(name, func ? LoadAssetSubDelegate(func) : nullptr);
}
void AssetLoader::luaLoadAssetSubArgs(const std::string& name, Function func, engine::ValueArray args) {
  LoadAssetSubArgs(name, LoadAssetSubArgsDelegate(func), std::move(args));
}
void AssetLoader::luaLoadAssetSubArgsAsync(const std::string& name, Function func, engine::ValueArray args) {
  LoadAssetSubArgsAsync(name, LoadAssetSubArgsDelegate(func), std::move(args));
}

void AssetLoader::describe(engine::ClassBuilder<AssetLoader>& b) {
  using engine::lua::method;
  // Methods that take a callback are bound to their lua versions under the plain names, so scripts
  // pass functions and never see the C++ callback types. The delegate entries expect the function
  // as their first argument, so scripts call them with a dot; a colon would put the class there
  // and fail the type check.
  b.lua("LoadAsset", method<&AssetLoader::LoadAsset>)
      .lua("LoadAssetAsync", method<&AssetLoader::LoadAssetAsync>)
      .lua("RegisterCallBack", method<&AssetLoader::luaRegisterCallBack>)
      .lua("UnRegisterCallBack", method<&AssetLoader::luaUnRegisterCallBack>)
      .lua("LoadingAsset", method<&AssetLoader::LoadingAsset>)
      .lua("LoadAssetSub", method<&AssetLoader::luaLoadAssetSub>)
      .lua("LoadAssetSubAsync", method<&AssetLoader::luaLoadAssetSubAsync>)
      .lua("LoadAssetSubArgs", method<&AssetLoader::luaLoadAssetSubArgs>)
      .lua("LoadAssetSubArgsAsync", method<&AssetLoader::luaLoadAssetSubArgsAsync>)
      .lua("GetAsset", method<&AssetLoader::GetAsset>)
      .lua("GetAssetSub", method<&AssetLoader::GetAssetSub>)
      .lua("HasAsset", method<&AssetLoader::HasAsset>)
      .lua("UnloadAsset", method<&AssetLoader::UnloadAsset>)
      .lua("UnloadAssetSub", method<&AssetLoader::UnloadAssetSub>)
      .lua("UnloadAssetInLoader", method<&AssetLoader::UnloadAssetInLoader>)
      .lua("Clear", method<&AssetLoader::Clear>)
      .lua("ForceClear", method<&AssetLoader::ForceClear>)
      .lua("OnLoadedAsset", method<&AssetLoader::OnLoadedAsset>)
      .lua("LoadAssetDelegate", identity, true)
      .lua("LoadAssetSubDelegate", identity, true)
      .lua("LoadAssetSubArgsDelegate", identity, true);
}

void MainCityAssetLoader::describe(engine::ClassBuilder<MainCityAssetLoader>& b) {
  using engine::lua::method;
  b.lua("getInstance", mainCityInstance, true).lua("getAssetLoader", method<&MainCityAssetLoader::getAssetLoader>);
}

AssetScene::LoadLevelCallback AssetScene::LoadLevelDelegate(const Function& func) {
  return [func](const std::string& n) { func.callVoid({n}); };
}
void AssetScene::luaLoadLevel(const std::string& levelName, engine::LoadSceneMode mode, Function func) {
  // Without a function the callback is empty, and the load routine tests for that before calling
  // it.
  LoadLevel(levelName, mode, func ? LoadLevelDelegate(func) : nullptr);
}
void AssetScene::luaLoadLevelAsync(const std::string& levelName, engine::LoadSceneMode mode, Function func) {
  LoadLevelAsync(levelName, mode, func ? LoadLevelDelegate(func) : nullptr);
}

void AssetScene::describe(engine::ClassBuilder<AssetScene>& b) {
  using engine::lua::method;
  // Scripts can read Instance but not assign it; awake sets it from C++.
  b.staticField("Instance", &AssetScene::instance, engine::kLua | engine::kReadOnly)
      .lua("LoadLevel", method<&AssetScene::luaLoadLevel>)
      .lua("LoadLevelAsync", method<&AssetScene::luaLoadLevelAsync>)
      .lua("UnloadLevel", method<&AssetScene::UnloadLevel>)
      .lua("SetMainOk", method<&AssetScene::SetMainOk>)
      .lua("LoadLevelDelegate", identity, true);
}

}  // namespace tessar
