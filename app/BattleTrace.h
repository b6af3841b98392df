#pragma once
// The replay check of a headless battle: at the end of each simulated second the battle's state
// (every actor's unique id, position, hp and whether it is alive) folded into one number and
// logged, so two runs of the same package, input, seed and frame rate can be compared line by line.
#include <cstdint>
#include <string>

namespace tessar::app {

struct BattleState {
  uint64_t hash = 0;
  int actors = 0;
};

// The state of the actors in every scene, taken in the order of their unique ids (then names,
// then the scene's child order), never in a container's hash order.
BattleState battleState();

// The log line of the state at simulated second `second`.
std::string battleStateLine(int second, const BattleState& s);

// Call after each frame with the number of frames run so far: logs the state line when the frame
// closed a simulated second and a battle is in the scene.
void traceBattleSecond(long frames, float fps);

// The physics steps a frame of 1/fps seconds may run, so that a low frame rate drops none and the
// simulated clock keeps pace with --fps (never fewer than the engine's own limit).
int physicsStepsPerFrame(float fps);

}  // namespace tessar::app
