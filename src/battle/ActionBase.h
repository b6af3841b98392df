#pragma once
// The action state base and the move routines of the states. A state is a shared object: the
// actor's `m_curAction` holds a share and so does every running doStart, playAnim and doUpdate,
// so a state replaced from inside its own call finishes that call on a live object.
#include "engine/core/Shared.h"
#include "engine/core/Value.h"
#include "src/battle/BattleTypes.h"

namespace engine {
class SceneObject;
}

namespace tessar {

class Actor;

class ActionBase : public engine::SharedObject {
  ENGINE_CLASS(ActionBase, engine::SharedObject)

 public:
  static void describe(engine::ClassBuilder<ActionBase>& b) { b.hiddenFromLua(); }
  ActionBase(Actor* actor, ActionType type);
  ActionBase() = default;

  engine::Handle<Actor> m_masterActor;
  ActionType m_actionType = ActionType::Idle;
  float m_fadeTime = 0.05f;
  static uint32_t m_WalkLayer;
  static uint32_t m_EntityLayer;
  float m_GroudHeight = -10000;
  bool m_leaveAsked = false;

  virtual void playAnim() {}
  virtual void doStart(const engine::ValueArray&) {}
  virtual void doUpdate(float) {}
  virtual void doEnd() {}
  void changeStatus(ActionType, const engine::ValueArray&) {}

  // Ends this state for Idle: at once while it is the actor's current state, otherwise once it
  // becomes current (a request from inside the doStart of a state being created would be
  // overwritten by the switch storing it). The states' playAnim honour it through idleOnStart.
  void leaveForIdle();
  // True, with Idle requested, when a leave was asked before this state became current.
  bool idleOnStart();
  // The point of parameters 0 to 2 (each element's text parsed as a float); false, logged as
  // `who`, when one is missing or does not parse.
  static bool readPoint(const engine::ValueArray& param, engine::Vec3& out, const char* who);

  // Resolves the two layer masks once (the first state made does it).
  static void resolveLayerMasks();
  // Ground under the actor: m_GroudHeight becomes the height of the walkable ground hit by a ray
  // from `above` over the actor's position, `length` long, or -10000 without one.
  void probeGround(float above, float length);
  static void resetStatics();

  // The states' move routine: lift, gravity, the controller's move and the ground checks.
  static bool Move(engine::Vec3 vel, bool slide, engine::SceneObject* obj, ActionBase* ab);
  // The plainer routine of the skills' animation step and the online battle; never pushes forward.
  static bool Move(engine::Vec3 vel, bool slide, engine::SceneObject* obj, Actor* actor);
  static void SetOnGround(engine::SceneObject* obj, ActionBase* ab);
  static bool PushForward(const engine::Vec3& old, engine::SceneObject* obj, const engine::Vec3& forward);
  static bool _RealPushForward(const engine::Vec3& old, engine::SceneObject* obj, float dis, const engine::Vec3& forward);
  static bool MoveSuccessCheck(engine::SceneObject* trans, const engine::Vec3& old, ActionBase* ab, unsigned flags);
  // Kept for callers that may come; nothing in the battle uses them.
  static bool SimpleMove(const engine::Vec3& vel, bool slide, engine::SceneObject* obj);
  static bool PlayerMove(const engine::Vec3& vel, bool slide, engine::SceneObject* obj);
  static bool RealMove2(const engine::Vec3& vel, bool slide, engine::SceneObject* obj, Actor* actor);
};

}  // namespace tessar
