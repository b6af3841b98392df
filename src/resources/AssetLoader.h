/*
 * Declares two components: a loader that keeps its own table of objects by name, and one that
 * gives out such a loader through a static handle. The loader has two kinds of callback: a batch
 * callback takes no arguments, while a callback for one asset gets its name and object. Callbacks
 * waiting for an asset are grouped by name, and lists of waiting names stand beside them. The Lua
 * entry points take Lua functions, which the delegate makers turn into the same std::function
 * types.
 */
#pragma once
// The per-owner asset loading component: remembers what its owner holds, asks the asset manager
// once per name, answers its owner's callbacks and gives every reference back when cleared.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Value.h"
#include "engine/lua/LuaRef.h"
#include "src/core/WindowAssetLoader.h"

namespace tessar {

// It also serves the window manager its window assets (WindowAssetLoader).
class AssetLoader : public engine::Component, public WindowAssetLoader {
  ENGINE_CLASS(AssetLoader, engine::Component)

 public:
  using LoadAssetCallback = std::function<void()>;
  using LoadAssetSubCallback = std::function<void(const std::string&, engine::Object*)>;
  using LoadAssetSubCallbackArgs = std::function<void(const std::string&, engine::Object*, const engine::ValueArray&)>;

  // One caller waiting for an asset, with room for either callback shape. An unset std::function
  // is empty and throws std::bad_function_call when called, so each has to be tested first. The
  // stored args fit only the signature of argsCallback.
  struct MyCallBack {
    LoadAssetSubCallback subCallback;
    LoadAssetSubCallbackArgs argsCallback;
    engine::ValueArray args;
  };
  // The vector lets one key of m_CallBack_Dict hold several callers waiting for the same name.
  struct MyCallBackList {
    std::vector<MyCallBack> cbList;
  };

  static void describe(engine::ClassBuilder<AssetLoader>& b);

  AssetLoader();
  ~AssetLoader() override;
  void onEnable() override;
  void onDestroy() override;

  void LoadAsset(const std::string& assetName);
  void LoadAssetAsync(const std::string& assetName);
  // Joins the batch completion; the token removes it again.
  int RegisterCallBack(LoadAssetCallback callback);
  void UnRegisterCallBack(int token);
  void LoadingAsset();
  void LoadAssetSub(const std::string& assetName, LoadAssetSubCallback callback);
  void LoadAssetSubAsync(const std::string& assetName, LoadAssetSubCallback callback);
  void LoadAssetSubArgs(const std::string& assetName, LoadAssetSubCallbackArgs callback, engine::ValueArray args) override;
  void LoadAssetSubArgsAsync(const std::string& assetName, LoadAssetSubCallbackArgs callback,
                             engine::ValueArray args) override;
  engine::Object* GetAsset(const std::string& assetName) override;
  engine::Object* GetAssetSub(const std::string& assetName) { return GetAsset(assetName); }
  // Tests for the key and not for the object: a name whose handle has gone null still counts as
  // held.
  bool HasAsset(const std::string& assetName) const { return m_Asset_Dict.count(assetName) > 0; }
  void UnloadAsset(const std::string& assetName);
  void UnloadAssetSub(const std::string& assetName) override;
  // Erases the entry from this loader's table alone. The asset manager is not told, so a reference
  // counted there stays counted. An absent name is ignored.
  void UnloadAssetInLoader(const std::string& assetName) { m_Asset_Dict.erase(assetName); }
  void Clear();
  void ForceClear();
  void OnLoadedAsset(const std::string& assetName, engine::Object* asset);

  // The latest flag wins: adding "a" with true and then with false leaves false.
  void AddAssetInfo(const std::string& name, bool isAsync) { m_AssetInfo_Dict[name] = isAsync; }
  bool GetAssetInfo(const std::string& name) const;
  void RemoveAssetInfo(const std::string& name) { m_AssetInfo_Dict.erase(name); }
  void SetMyCallBack(const std::string& assetName, LoadAssetSubCallback aCall, LoadAssetSubCallbackArgs bCall,
                     engine::ValueArray args);
  void RunCallback();
  void RunSubCallback(const std::string& assetName, engine::Object* asset);
  bool IsInWaitLoadedList(const std::string& assetName) const;
  void FixedUpdate2() {}  // does nothing, by definition

  // The token identifies a callback for removal, because two std::function objects cannot be
  // compared with each other.
  std::vector<std::pair<int, LoadAssetCallback>> m_LACallback;  // joined in order
  // Having the key does not promise an object: the handle can read null once the object is gone.
  std::map<std::string, engine::Handle<engine::Object>> m_Asset_Dict;
  std::map<std::string, MyCallBackList> m_CallBack_Dict;
  std::vector<std::string> m_WaitLoading_List;
  std::vector<std::string> m_WaitLoaded_List;
  std::map<std::string, bool> m_AssetInfo_Dict;
  int32_t m_CurThreadId = 0;

  // Lua's side: callbacks are Lua functions; a delegate is the function itself.
  static LoadAssetCallback LoadAssetDelegate(const engine::lua::Function& func);
  static LoadAssetSubCallback LoadAssetSubDelegate(const engine::lua::Function& func);
  static LoadAssetSubCallbackArgs LoadAssetSubArgsDelegate(const engine::lua::Function& func);
  void luaRegisterCallBack(engine::lua::Function func);
  void luaUnRegisterCallBack(engine::lua::Function func);
  void luaLoadAssetSub(const std::string& name, engine::lua::Function func);
  void luaLoadAssetSubAsync(const std::string& name, engine::lua::Function func);
  void luaLoadAssetSubArgs(const std::string& name, engine::lua::Function func, engine::ValueArray args);
  void luaLoadAssetSubArgsAsync(const std::string& name, engine::lua::Function func, engine::ValueArray args);

 private:
  void takeAndCallBatch();
  int nextToken_ = 1;
  // luaUnRegisterCallBack gets only the function, while UnRegisterCallBack wants a token, so this
  // list has to lead from one to the other.
  std::vector<std::pair<int, engine::lua::Function>> luaBatch_;  // token of each Lua batch callback
};

// Gives Lua the asset loader of the home city's scene object.
class MainCityAssetLoader : public engine::Component {
  ENGINE_CLASS(MainCityAssetLoader, engine::Component)

 public:
  static void describe(engine::ClassBuilder<MainCityAssetLoader>& b);
  // Reads the handle on every call and gives null while no instance is set, so callers must test
  // the result.
  static MainCityAssetLoader* getInstance() { return _mainCityAssetLoader.get(); }
  AssetLoader* getAssetLoader() const { return _assetLoader.get(); }
  void awake() override;
  void onDestroy() override;

  static engine::Handle<MainCityAssetLoader> _mainCityAssetLoader;
  engine::Handle<AssetLoader> _assetLoader;
};

}  // namespace tessar
