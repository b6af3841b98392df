#pragma once
// Scenes by name, from open bundles or the package's "scenes/<Name>.json". A plain request takes
// effect at the start of the next frame; an async operation reports done once the scene is in place.
// Listeners hear every load and unload with the scene.
#include <functional>
#include <memory>
#include <string>

#include "engine/core/Routine.h"
#include "engine/core/World.h"

namespace engine {

enum class LoadSceneMode { Single = 0, Additive = 1 };

class SceneLoadOperation : public AsyncOperation {
 public:
  bool isDone() const override { return done; }
  bool done = false;
};

class SceneLoader {
 public:
  using LoadedListener = std::function<void(Scene*, LoadSceneMode)>;
  using UnloadedListener = std::function<void(const std::string& sceneName)>;  // the scene is gone

  static void loadScene(const std::string& name, LoadSceneMode mode);
  static std::shared_ptr<SceneLoadOperation> loadSceneAsync(const std::string& name, LoadSceneMode mode);
  // At once; false when no loaded scene has that name.
  static bool unloadScene(const std::string& name);

  static int addLoadedListener(LoadedListener fn);
  static int addUnloadedListener(UnloadedListener fn);
  static void removeListener(int id);

  // Whether a scene of that name can be found now.
  static bool exists(const std::string& name);
};

}  // namespace engine
