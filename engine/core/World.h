#pragma once
// The world: scenes of root objects, the component lists the frame walks, the routines and delayed
// calls, and the destruction queue.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Routine.h"
#include "engine/core/SceneObject.h"

namespace engine {

class Scene {
 public:
  const std::string& name() const { return name_; }
  int handle() const { return handle_; }
  bool isLoaded() const { return loaded_; }
  std::vector<SceneObject*> rootObjects() const;
  int buildIndex = -1;

 private:
  friend class World;
  friend class SceneObject;
  std::string name_;
  int handle_ = 0;
  bool loaded_ = true;
  std::vector<SceneObject*> roots_;
};

class World {
 public:
  static World& get();

  Scene* activeScene() const { return active_; }
  void setActiveScene(Scene* s) { active_ = s; }
  Scene* createScene(const std::string& name);
  Scene* findScene(const std::string& name) const;
  Scene* dontDestroyScene() { return dontDestroy_; }
  const std::vector<std::unique_ptr<Scene>>& scenes() const { return scenes_; }
  // Destroys the scene's objects at once and forgets the scene.
  void unloadScene(Scene* scene);

  // Frame phases; Runtime::step calls them in order.
  void runStarts();
  void runFixedUpdate();
  void runUpdate();
  void runInvokes();
  void runRoutines();
  void runLateUpdate();
  void runEndOfFrameRoutines();
  void runDestroys();
  void broadcastFocus(bool focus);
  void broadcastQuit();

  // Routines
  RoutineId startRoutine(Component* host, Routine routine);
  void stopRoutine(RoutineId id);
  void stopRoutinesOf(const Component* host);
  size_t routineCount() const;

  // Delayed calls
  void invoke(Component* c, const std::string& method, float delay, float rate);
  void cancelInvoke(const Component* c, const std::string* method);
  bool isInvoking(const Component* c, const std::string& method) const;

  void scheduleDestroy(Object* obj, float delay);
  void destroyNow(Object* obj);
  // Like destroyNow (callbacks, detaching, handles read null at once), but the memory is freed
  // at the end of the frame, so a callback that destroys its own object returns safely.
  void destroyDetached(Object* obj);

  // Destroys everything: tests and shutdown.
  void clear();

  // Internal registration of objects and components.
  void adopt(SceneObject* obj, Scene* scene);
  void registerComponent(Component* c);
  void unregisterComponent(Component* c);
  void detachRoot(SceneObject* obj);
  void attachRoot(SceneObject* obj, Scene* scene);

 private:
  World();
  struct RoutineEntry;
  struct InvokeEntry;
  struct DelayedDestroy;
  void resumeEntry(RoutineEntry& e);
  void destroyTree(SceneObject* obj);

  std::vector<std::unique_ptr<Scene>> scenes_;
  Scene* active_ = nullptr;
  Scene* dontDestroy_ = nullptr;
  int nextSceneHandle_ = 1;
  std::vector<std::unique_ptr<SceneObject>> owned_;  // every scene object
  std::vector<Handle<Component>> components_;       // frame order
  std::vector<Handle<Component>> pendingStart_;
  std::vector<std::unique_ptr<RoutineEntry>> routines_;
  std::vector<InvokeEntry> invokes_;
  std::vector<Handle<Object>> destroyQueue_;
  // Objects destroyed at once whose memory waits for the end of the frame.
  std::vector<std::unique_ptr<Object>> graveyard_;
  int deferFree_ = 0;
  void bury(std::unique_ptr<Object> obj);
  std::vector<DelayedDestroy> delayedDestroys_;
  RoutineId nextRoutine_ = 1;
  bool clearing_ = false;
};

}  // namespace engine
