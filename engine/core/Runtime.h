#pragma once
// Runs one frame: input; physics steps of 0.02 s (component callbacks, then the physics hooks
// such as triggers); frame callbacks and hooks; delayed calls; waiting routines; end-of-frame
// callbacks and routines; destruction of what was destroyed during the frame.
#include <functional>
#include <string>
#include <vector>

namespace engine {

enum class Phase { FrameStart, PhysicsStep, AfterPhysicsStep, Update, AfterUpdate, LateUpdate, EndOfFrame };

class Runtime {
 public:
  using Hook = std::function<void()>;
  static int addHook(Phase phase, Hook hook);
  static void removeHook(int id);

  static void step(float frameSeconds);
  static void run(float seconds, float fps);  // steps frames of 1/fps until `seconds` passed

  static void applicationFocus(bool focus);
  static void quit();  // onApplicationQuit to every component, then destroys the world
  static void reset();  // tests: empties the world, time, input and hooks
  static int maxPhysicsStepsPerFrame;
};

}  // namespace engine
