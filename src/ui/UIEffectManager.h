#pragma once
// The process-wide list of effects Lua spawns inside windows, so that they can be cleared together.
#include <vector>

#include "engine/core/Component.h"

namespace tessar {

class UIEffectManager : public engine::Component {
  ENGINE_CLASS(UIEffectManager, engine::Component)

 public:
  static void describe(engine::ClassBuilder<UIEffectManager>& b);

  // In spawn order; an effect destroyed elsewhere stays listed (reading null) until Clear.
  static std::vector<engine::Handle<engine::SceneObject>> effects;

  static engine::SceneObject* Play(engine::SceneObject* obj);
  static engine::SceneObject* Play(engine::SceneObject* obj, const engine::Vec3& pos);
  static engine::SceneObject* Play(engine::SceneObject* obj, engine::SceneObject* parent, const engine::Vec3& pos);
  static engine::SceneObject* PlayEff(engine::SceneObject* obj, engine::SceneObject* parent, const engine::Vec3& pos);
  static void Clear();
  static void RemoveEffect(engine::SceneObject* obj);

 private:
  static engine::SceneObject* spawn(engine::SceneObject* tpl, const engine::Vec3& worldPos);
};

}  // namespace tessar
