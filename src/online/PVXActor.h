#pragma once
// The online battle's actor, as far as the battle core reads it. Its actions, skills and input
// grow from here.
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Value.h"

namespace tessar {

class AnimatorBehaviour;

enum class PVXActionType : int32_t { Idle = 1, Move = 2, Pursuit = 3, Attack = 4, Dead = 5, Relive = 6, MoveJoy = 11 };

class PVXActor : public engine::Component {
  ENGINE_CLASS(PVXActor, engine::Component)

 public:
  static void describe(engine::ClassBuilder<PVXActor>& b);
  std::string m_uniqueId;
  engine::Handle<engine::SceneObject> m_bloodPrefab;
  engine::Handle<engine::SceneObject> m_TitleSp;
  engine::Handle<AnimatorBehaviour> m_animator;

  // A minimap move: the walkable ground under the point, then the online Move request.
  void moveToTargetMinimap(const engine::Vec3& pos);
  // The online action request; the online battle's action manager takes it.
  virtual void transSelfAction(PVXActionType type, const engine::ValueArray& param);
  engine::Handle<engine::SceneObject> m_target;
};

}  // namespace tessar
