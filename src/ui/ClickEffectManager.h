#pragma once
// The tap effect: where a tap lands, and the short effect spawned there under the UI camera.
#include <functional>
#include <vector>

#include "engine/core/SceneObject.h"
#include "engine/render/Camera.h"
#include "src/core/Singleton.h"

struct lua_State;

namespace tessar {

// One owner: the singleton base (reset by resetUiEffectState).
class ClickEffectManager : public Singleton<ClickEffectManager> {
 public:
  // ClickEffectManager's table for Lua (Instance, ShowClickEffect and the exclusions).
  static void RegisterLua(lua_State* L);

  std::vector<engine::Handle<engine::SceneObject>> NeedntGameObject;

  void RegisterNeedntGameObject(engine::SceneObject* obj);
  void UnRegisterNeedntGameObject(engine::SceneObject* obj);
  void ClearNeedntGameObject();

  // Places one tap effect for the pointer's current position. A missing camera or template
  // shows nothing.
  void ShowClickEffect(engine::Camera* uiCamera, engine::Object* m_clickEffect);
  // Returns the spawned effect (null when nothing was shown).
  engine::SceneObject* ShowEffect(engine::Object* tpl, engine::Camera* uiCamera, const engine::Vec3& position);

  struct RayHit {
    engine::Handle<engine::SceneObject> object;
    engine::Vec3 point{0};
  };
  // The nearest hit of the ray on the default ray-cast layers: physics colliders, and the widget
  // colliders of the camera's UI tree.
  static bool raycast(engine::Camera& cam, const engine::Ray& ray, float maxDistance, RayHit& hit);
  // Whether a battle runs (the battle controller exists); set by the battle code.
  static std::function<bool()> battleRunning;

  static constexpr float kEffectLife = 1.3f;

 private:
  bool isExcluded(engine::SceneObject* obj) const;
};

}  // namespace tessar
