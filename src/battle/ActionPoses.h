#pragma once
// The states that do not move the actor: death, revival and the scripted poses during which the
// actor cannot be hit (Enter and Out play one clip and go on to Idle and Idle2, Idle2 holds its
// pose, Perform plays its pose once).
#include <string>

#include "src/battle/ActionBase.h"

namespace engine {
class SceneObject;
}

namespace tessar {

class ActionDead : public ActionBase {
  ENGINE_CLASS(ActionDead, ActionBase)

 public:
  using ActionBase::ActionBase;
  engine::Handle<engine::SceneObject> _dieEffect;
  void doStart(const engine::ValueArray& param) override;
  void playAnim() override;
};

class ActionRelive : public ActionBase {
  ENGINE_CLASS(ActionRelive, ActionBase)

 public:
  using ActionBase::ActionBase;
  float m_delayTime = 0.2f;
  void playAnim() override;
  void doUpdate(float tk) override { m_delayTime -= tk; }
};

// One clip played while unhittable, then the next state once the clip's length has passed.
class ActionTimedPose : public ActionBase {
  ENGINE_CLASS(ActionTimedPose, ActionBase)

 public:
  ActionTimedPose() = default;
  ActionTimedPose(Actor* actor, ActionType type, const char* clip, ActionType next, float defaultTime, bool hittableAtEnd)
      : ActionBase(actor, type), _maxTime(defaultTime), clip_(clip), next_(next), hittableAtEnd_(hittableAtEnd) {}
  float _curTime = 0;
  // The pose's length: the clip's when the actor has an animator.
  float _maxTime = 1;

  void doStart(const engine::ValueArray& param) override;
  void playAnim() override;
  void doUpdate(float tk) override;
  void doEnd() override;

 private:
  const char* clip_ = "idle02";
  ActionType next_ = ActionType::Idle;
  bool hittableAtEnd_ = true;
};

class ActionEnter : public ActionTimedPose {
  ENGINE_CLASS(ActionEnter, ActionTimedPose)

 public:
  ActionEnter(Actor* actor, ActionType type) : ActionTimedPose(actor, type, "enter", ActionType::Idle, 2, true) {}
};

// Out leaves the actor unhittable: the Idle2 that follows keeps the pose.
class ActionOut : public ActionTimedPose {
  ENGINE_CLASS(ActionOut, ActionTimedPose)

 public:
  ActionOut(Actor* actor, ActionType type) : ActionTimedPose(actor, type, "out", ActionType::Idle2, 2, false) {}
};

class ActionPerform : public ActionTimedPose {
  ENGINE_CLASS(ActionPerform, ActionTimedPose)

 public:
  ActionPerform(Actor* actor, ActionType type) : ActionTimedPose(actor, type, "idle02", ActionType::Idle, 1, true) {}
};

class ActionIdle2 : public ActionBase {
  ENGINE_CLASS(ActionIdle2, ActionBase)

 public:
  using ActionBase::ActionBase;
  void doStart(const engine::ValueArray& param) override;
  void playAnim() override;
  void doEnd() override;
};

}  // namespace tessar
