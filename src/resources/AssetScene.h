#pragma once
// The scene loader Lua uses: a scene's bundle first, then the scene by name, single or additive;
// the callback hears the scene's name once it is in place. It logs every scene load and unload and
// releases an unloaded scene's bundle.
#include <functional>
#include <string>

#include "engine/assets/SceneLoader.h"
#include "engine/core/Component.h"
#include "engine/lua/LuaRef.h"

namespace tessar {

class AssetScene : public engine::Component {
  ENGINE_CLASS(AssetScene, engine::Component)

 public:
  using LoadLevelCallback = std::function<void(const std::string&)>;

  static void describe(engine::ClassBuilder<AssetScene>& b);
  static AssetScene* Instance() { return instance.get(); }
  // Lua's side: the callback is a Lua function called with the scene name.
  static LoadLevelCallback LoadLevelDelegate(const engine::lua::Function& func);
  void luaLoadLevel(const std::string& levelName, engine::LoadSceneMode mode, engine::lua::Function func);
  void luaLoadLevelAsync(const std::string& levelName, engine::LoadSceneMode mode, engine::lua::Function func);
  // Whether the device counts as low on memory (the application component's mark).
  static std::function<bool()> IsLowMemory;
  static bool DefaultIsLowMemory();  // IsLowMemory at start: below 1500 MB

  void awake() override;
  void onDestroy() override;

  void LoadLevel(const std::string& levelName, engine::LoadSceneMode mode, LoadLevelCallback callback);
  void LoadLevelAsync(const std::string& levelName, engine::LoadSceneMode mode, LoadLevelCallback callback);
  void UnloadLevel(const std::string& levelName);
  void SetMainOk(bool b) { m_IsMainOk = b; }

  static engine::Handle<AssetScene> instance;
  bool m_IsMainOk = false;

 private:
  engine::Routine loadLevelRoutine(std::string levelName, engine::LoadSceneMode mode, LoadLevelCallback callback);
  engine::Routine loadLevelAsyncRoutine(std::string levelName, engine::LoadSceneMode mode, LoadLevelCallback callback);
  int loadedListener_ = 0;
  int unloadedListener_ = 0;
};

}  // namespace tessar
