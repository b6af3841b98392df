/*
 * Loads scenes by way of the bundle manager, waits for a time that depends on the scene's name,
 * then calls back. The public load methods start routines on this component, which do the work.
 * Unloading is in two steps: UnloadLevel asks for it by name, and the listener registered in awake
 * gives the bundle back afterwards, so bundles are released only while that listener is in place.
 */
#include "src/resources/AssetScene.h"

#include "engine/core/Device.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "src/resources/AssetBundleManager.h"

namespace tessar {
namespace {
// Matches by name and leaves out the scene of objects kept across loads, whose name must not count
// as a loaded level.
bool sceneStillLoaded(const std::string& name) {
  engine::World& w = engine::World::get();
  for (auto& scene : w.scenes())
    if (scene.get() != w.dontDestroyScene() && scene->name() == name) return true;
  return false;
}
}  // namespace

engine::Handle<AssetScene> AssetScene::instance;
// The limit is exclusive: 1499 MB counts as low, 1500 MB does not.
bool AssetScene::DefaultIsLowMemory() { return engine::device().memoryMB < 1500; }
std::function<bool()> AssetScene::IsLowMemory = &AssetScene::DefaultIsLowMemory;

void AssetScene::awake() {
  instance = engine::Handle<AssetScene>(this);
  // Neither listener captures this component; the ids are kept so that onDestroy can remove both.
  loadedListener_ = engine::SceneLoader::addLoadedListener([](engine::Scene* scene, engine::LoadSceneMode) {
    engine::logInfo("&& OnSceneWasLoaded : " + scene->name());
  });
  unloadedListener_ = engine::SceneLoader::addUnloadedListener([](const std::string& name) {
    engine::logInfo("&& OnSceneWasUnloaded :" + name);
    // A copy of the same scene still loaded (a reload in single mode puts the new copy in place
    // before the old one goes) uses the bundle and its dependencies: the last copy releases them.
    if (!sceneStillLoaded(name)) AssetBundleManager::Instance()->UnLoadLevelAB(name);
  });
}

void AssetScene::onDestroy() {
  engine::SceneLoader::removeListener(loadedListener_);
  engine::SceneLoader::removeListener(unloadedListener_);
}

void AssetScene::LoadLevel(const std::string& levelName, engine::LoadSceneMode mode, LoadLevelCallback callback) {
  startRoutine(loadLevelRoutine(levelName, mode, std::move(callback)));
}

engine::Routine AssetScene::loadLevelRoutine(std::string levelName, engine::LoadSceneMode mode, LoadLevelCallback callback) {
  AssetBundleManager::Instance()->LoadLevelAB(levelName, mode);
  // Main calls back with no wait after LoadLevelAB returns; other scenes wait 0.1 seconds first.
  if (levelName != "Main") co_await engine::seconds(0.1f);
  if (callback) callback(levelName);
}

void AssetScene::LoadLevelAsync(const std::string& levelName, engine::LoadSceneMode mode, LoadLevelCallback callback) {
  startRoutine(loadLevelAsyncRoutine(levelName, mode, std::move(callback)));
}

engine::Routine AssetScene::loadLevelAsyncRoutine(std::string levelName, engine::LoadSceneMode mode,
                                                  LoadLevelCallback callback) {
  auto holder = std::make_shared<YieldArg>();
  co_await AssetBundleManager::Instance()->LoadLevelABAsync(levelName, mode, holder);
  // Main waits only when the probe reports low memory, and then for 2 seconds. The probe is tested
  // before the call because calling an empty std::function throws.
  if (levelName != "Main")
    co_await engine::seconds(0.1f);
  else if (IsLowMemory && IsLowMemory())
    co_await engine::seconds(2.f);
  if (callback) callback(levelName);
}

void AssetScene::UnloadLevel(const std::string& levelName) { engine::SceneLoader::unloadScene(levelName); }

}  // namespace tessar
