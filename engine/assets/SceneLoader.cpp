/*
 * Finds a scene document by name, builds it into the World and tells the listeners. Load requests
 * wait in MainQueue and end in doLoad, while unloadScene acts at once; replaced scenes and direct
 * unloads both go through unloadNow. Documents come from loaded bundles before the package folder.
 */
#include "engine/assets/SceneLoader.h"

#include <map>

#include "engine/assets/Bundle.h"
#include "engine/assets/Resources.h"
#include "engine/core/Barrier.h"
#include "engine/core/Log.h"
#include "engine/core/Thread.h"
#include "engine/data/Template.h"
#include "engine/platform/Files.h"
#include "engine/platform/Paths.h"

namespace engine {
namespace {
struct Listeners {
  // One counter serves both maps, so an id is never in both and removeListener can erase it from
  // each without knowing its kind.
  int next = 1;
  std::map<int, SceneLoader::LoadedListener> loaded;
  std::map<int, SceneLoader::UnloadedListener> unloaded;
};
Listeners& listeners() {
  static auto* l = new Listeners();
  return *l;
}

std::optional<nlohmann::json> findDocument(const std::string& name) {
  for (Bundle* b : Bundle::loaded())
    if (const nlohmann::json* d = b->sceneDocument(name)) return *d;
  if (!isSafeRelativePath(name)) return std::nullopt;
  std::string path = joinPath(joinPath(Paths::package(), "scenes"), name + ".json");
  if (auto bytes = readFileBytes(path)) {
    std::string error;
    auto doc = parseJsonText(*bytes, &error);
    if (!doc) logError("[SceneLoader] " + path + ": " + error);
    return doc;
  }
  return std::nullopt;
}

void unloadNow(Scene* s) {
  // The name is copied first because the scene is gone when the listeners hear of it.
  std::string name = s->name();
  World::get().unloadScene(s);
  // Walking a copy lets a listener add or remove listeners meanwhile; one removed during the walk
  // is still called this time.
  auto list = listeners().unloaded;
  for (auto& entry : list) guarded("SceneUnloaded", [&] { entry.second(name); });
}

void doLoad(const std::string& name, LoadSceneMode mode) {
  // Looked up before anything is unloaded, so an unknown name leaves the current scenes in place.
  auto doc = findDocument(name);
  if (!doc) {
    logError("[SceneLoader] Scene '" + name + "' is in no open bundle and not in the package");
    return;
  }
  World& w = World::get();
  if (mode == LoadSceneMode::Single) {
    // Gathered before the new scene is created, so that one is not in the list. The new scene
    // becomes active before the old ones go, and the scene of kept objects is passed over.
    std::vector<Scene*> old;
    for (auto& s : w.scenes())
      if (s.get() != w.dontDestroyScene()) old.push_back(s.get());
    Scene* fresh = w.createScene(name);
    w.setActiveScene(fresh);
    for (Scene* s : old) unloadNow(s);
  }
  Scene* scene = mode == LoadSceneMode::Single ? w.activeScene() : w.createScene(name);
  std::string error;
  auto resolver = [](const std::string& n) -> Object* {
    Object* o = Bundle::findAsset(n);
    return o ? o : Resources::load(n);
  };
  // A build error is only logged: the scene stays and the listeners are still told.
  if (!buildScene(*doc, scene, resolver, &error)) logError("[SceneLoader] Scene '" + name + "': " + error);
  auto list = listeners().loaded;
  for (auto& entry : list) guarded("SceneLoaded", [&] { entry.second(scene, mode); });
}
}  // namespace

void SceneLoader::loadScene(const std::string& name, LoadSceneMode mode) {
  MainQueue::post([name, mode] { doLoad(name, mode); });
}

std::shared_ptr<SceneLoadOperation> SceneLoader::loadSceneAsync(const std::string& name, LoadSceneMode mode) {
  auto op = std::make_shared<SceneLoadOperation>();
  MainQueue::post([op, name, mode] {
    doLoad(name, mode);
    // Set after a failed load too, so a waiting routine does not hang.
    op->done = true;
  });
  return op;
}

bool SceneLoader::unloadScene(const std::string& name) {
  World& w = World::get();
  for (auto& s : w.scenes())
    if (s.get() != w.dontDestroyScene() && s->name() == name) {
      // Unloading may change the list being walked, so the loop must end here. With two scenes of
      // that name, one call removes the first.
      unloadNow(s.get());
      return true;
    }
  return false;
}

bool SceneLoader::exists(const std::string& name) { return findDocument(name).has_value(); }

int SceneLoader::addLoadedListener(LoadedListener fn) {
  int id = listeners().next++;
  listeners().loaded[id] = std::move(fn);
  return id;
}

int SceneLoader::addUnloadedListener(UnloadedListener fn) {
  int id = listeners().next++;
  listeners().unloaded[id] = std::move(fn);
  return id;
}

void SceneLoader::removeListener(int id) {
  listeners().loaded.erase(id);
  listeners().unloaded.erase(id);
}

}  // namespace engine
