/*
 * Keeps the engine's clocks in one State that the static methods share. beginFrame() advances the
 * frame clocks and adds scaled time to an accumulator, which consumeFixed() moves to the physics
 * clock one step at a time. Between beginFixedStep() and endFixedStep(), deltaTime() and time()
 * answer from the physics clock.
 */
#include "engine/core/Time.h"

#include <chrono>

namespace engine {
namespace {
struct State {
  float dt = 0, udt = 0, time = 0, real = 0, scale = 1, fixedAcc = 0, fixedTime = 0;
  bool inFixed = false;
  int frames = 0;
  double realMs = 0;  // stepped device clock
  std::function<int64_t()> tick;
  std::function<int64_t()> epoch;
};
State& s() {
  static State st;
  return st;
}
}  // namespace

float Time::deltaTime() { return s().inFixed ? kFixedStep : s().dt; }
float Time::unscaledDeltaTime() { return s().udt; }
float Time::time() { return s().inFixed ? s().fixedTime : s().time; }
float Time::realtimeSinceStartup() { return s().real; }
float Time::timeScale() { return s().scale; }
// A negative scale is stored as 0, which stops game time.
void Time::setTimeScale(float v) { s().scale = v < 0 ? 0 : v; }
float Time::fixedTime() { return s().fixedTime; }
bool Time::inFixedStep() { return s().inFixed; }
int Time::frameCount() { return s().frames; }

int64_t Time::tickMillis() {
  if (s().tick) return s().tick();
  // The fraction is dropped: 16.7 ms of frames reads as 16.
  return static_cast<int64_t>(s().realMs);
}
void Time::setTickClock(std::function<int64_t()> clock) { s().tick = std::move(clock); }
int64_t Time::epochMillis() {
  if (s().epoch) return s().epoch();
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}
void Time::setEpochClock(std::function<int64_t()> clock) { s().epoch = std::move(clock); }

void Time::beginFrame(float udt) {
  auto& st = s();
  st.udt = udt;
  // At scale 0.5 a 0.04 s frame adds 0.02 to game time and the accumulator, but 0.04 to real time.
  st.dt = udt * st.scale;
  st.time += st.dt;
  st.real += udt;
  st.realMs += double(udt) * 1000.0;
  st.fixedAcc += st.dt;
  ++st.frames;
}
float Time::fixedAccumulator() { return s().fixedAcc; }
void Time::dropFixedRemainder() { s().fixedAcc = 0; }
// Subtracts without checking, so the caller first makes sure that fixedAccumulator() holds a whole
// step: 0.05 leaves 0.03, then 0.01.
void Time::consumeFixed() {
  s().fixedAcc -= kFixedStep;
  s().fixedTime += kFixedStep;
}
void Time::beginFixedStep() { s().inFixed = true; }
void Time::endFixedStep() { s().inFixed = false; }
void Time::reset() {
  auto tick = s().tick;
  s() = State{};
}

}  // namespace engine
