#pragma once
// The base of the actor AIs, owned by its actor. Only what the battle core calls is here; the AI
// kinds and their shared moves grow from it.
#include "engine/core/Shared.h"

namespace tessar {

class Actor;

class BaseAI : public engine::SharedObject {
  ENGINE_CLASS(BaseAI, engine::SharedObject)

 public:
  static void describe(engine::ClassBuilder<BaseAI>& b) { b.hiddenFromLua(); }
  BaseAI() = default;
  explicit BaseAI(Actor* actor);

  engine::Handle<Actor> m_masterActor;
  bool m_bPause = false;
  float _curSheepTime = 0;

  // One think step per physics step of the actor.
  virtual void doUpdate(float) {}
  // Sends a monster home; the dungeon's door triggers call it.
  virtual void doFallback() {}
};

// The Lua-driven actor state machine the actor can hold; only its switch is reached from here.
class FSMActor : public engine::SharedObject {
  ENGINE_CLASS(FSMActor, engine::SharedObject)

 public:
  static void describe(engine::ClassBuilder<FSMActor>& b) { b.hiddenFromLua(); }
  virtual void SwitchState(const engine::Value&) {}
};

}  // namespace tessar
