#pragma once
// The frame looper: passes each frame, the end of each frame and each physics step to the Lua
// event lists FrameEvent, EndOfFrameEvent and PhysicsStepEvent (made by the support script).
// A Lua error in a listener is raised into the frame's barrier and logged; the next frame runs.
#include "engine/core/Component.h"
#include "engine/lua/LuaRef.h"

namespace engine::lua {

class State;

class Looper : public Component {
  ENGINE_CLASS(Looper, Component)

 public:
  static void describe(ClassBuilder<Looper>& b) { b.hiddenFromLua(); }
  ~Looper() override;
  // Finds the event lists and starts passing events. Missing lists are logged once.
  void setState(State* state);
  // Stops passing events and releases the Lua references.
  void stop();
  bool running() const { return !hooks_.empty(); }
  void onDestroy() override { stop(); }

 private:
  struct EventList {
    Table list;
    Function fire;
  };
  EventList find(State* state, const char* name);
  static void fire(const EventList& e, const ValueArray& args);

  EventList frame_, endOfFrame_, physicsStep_;
  std::vector<int> hooks_;
};

}  // namespace engine::lua
