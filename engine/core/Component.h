#pragma once
// A component is attached to one scene object and driven by the frame's callbacks.
#include <string>
#include <vector>

#include "engine/core/ClassDesc.h"
#include "engine/core/Routine.h"

namespace engine {

class SceneObject;
class Collider;

class Component : public Object {
  ENGINE_CLASS(Component, Object)

 public:
  Component() = default;
  ~Component() override;

  SceneObject* sceneObject() const { return owner_; }
  bool enabled() const { return enabled_; }
  void setEnabled(bool on);
  bool isActiveAndEnabled() const;
  bool started() const { return started_; }
  bool destroying() const { return destroying_; }

  // Lifecycle, called by the world in the frame order.
  virtual void awake() {}
  virtual void onEnable() {}
  virtual void onDisable() {}
  virtual void start() {}
  virtual void update() {}
  virtual void lateUpdate() {}
  virtual void fixedUpdate() {}
  virtual void onApplicationFocus(bool) {}
  virtual void onApplicationPause(bool) {}
  virtual void onApplicationQuit() {}
  virtual void onDestroy() {}
  virtual void onTriggerEnter(Collider*) {}
  virtual void onTriggerStay(Collider*) {}
  virtual void onTriggerExit(Collider*) {}

  // Waiting routines hosted by this component; the first segment runs inside the call.
  RoutineId startRoutine(Routine routine);
  void stopRoutine(RoutineId id);
  void stopAllRoutines();

  // Delayed calls of methods registered by name in the class description.
  void invoke(const std::string& method, float delaySeconds);
  void invokeRepeating(const std::string& method, float delaySeconds, float rateSeconds);
  void cancelInvoke(const std::string& method);
  void cancelInvoke();
  bool isInvoking(const std::string& method) const;

  // Calls a method of this class by name; false when the class has none.
  bool callByName(const std::string& method, const Value& arg = {});

  // Shorthands on the owner.
  template <class T>
  T* getComponent() const;
  template <class T>
  T* getOrAddComponent();

 private:
  friend class SceneObject;
  friend class World;
  SceneObject* owner_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool enabledCalled_ = false;  // onEnable delivered and not yet matched by onDisable
  bool destroying_ = false;
};

}  // namespace engine

#include "engine/core/SceneObject.h"

namespace engine {
template <class T>
T* Component::getComponent() const {
  return owner_ ? owner_->getComponent<T>() : nullptr;
}
template <class T>
T* Component::getOrAddComponent() {
  return owner_ ? owner_->getOrAddComponent<T>() : nullptr;
}
}  // namespace engine
