#pragma once
// The frame looper: passes each frame, the end of each frame and each physics step to the Lua
// event lists FrameEvent, EndOfFrameEvent and PhysicsStepEvent (made by the support script).
// The lists are looked up by name at each firing, so a script that replaces one is heard.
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
  // Starts passing events. Missing lists are logged once each.
  void setState(State* state);
  // Stops passing events.
  void stop();
  bool running() const { return !hooks_.empty(); }
  void onDestroy() override { stop(); }

 private:
  struct EventList {
    const char* name;
    const char* label;
    bool missingLogged = false;
  };
  void fire(EventList& e, const ValueArray& args);

  std::shared_ptr<StateCore> core_;
  EventList frame_{"FrameEvent", "FrameEvent listener"};
  EventList endOfFrame_{"EndOfFrameEvent", "EndOfFrameEvent listener"};
  EventList physicsStep_{"PhysicsStepEvent", "PhysicsStepEvent listener"};
  std::vector<int> hooks_;
};

}  // namespace engine::lua
