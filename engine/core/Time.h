#pragma once
// One clock object for the whole engine. Nothing reads the wall clock directly: the host program
// and tests step frames with chosen durations, and the device tick clock can be replaced.
#include <cstdint>
#include <functional>

namespace engine {

class Time {
 public:
  static constexpr float kFixedStep = 0.02f;

  static float deltaTime();          // game time of this frame (scaled)
  static float unscaledDeltaTime();
  static float time();               // game time since start-up
  static float realtimeSinceStartup();  // unscaled
  static float timeScale();
  static void setTimeScale(float s);
  static float fixedDeltaTime() { return kFixedStep; }
  // The physics clock: the time of the last physics step, also when read outside one.
  static float fixedTime();
  static bool inFixedStep();
  static int frameCount();

  // The device's millisecond tick counter, 64-bit; injectable for tests.
  static int64_t tickMillis();
  static void setTickClock(std::function<int64_t()> clock);  // empty restores the stepped clock
  static int64_t epochMillis();
  static void setEpochClock(std::function<int64_t()> clock);

  // Used by Runtime only.
  static void beginFrame(float unscaledDt);
  static void beginFixedStep();
  static void endFixedStep();
  static float fixedAccumulator();
  static void consumeFixed();
  // Drops the part of a physics step the frames have accumulated, so the steps that follow fall on
  // the same frames whatever came before (a host that starts its clock at an event).
  static void dropFixedRemainder();
  static void reset();
};

}  // namespace engine
