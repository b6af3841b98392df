/*
 * Drives the engine's frame loop and keeps the hooks that other systems attach to its phases.
 * run() turns a duration into step() calls, and step() calls the world, time, input and hooks in a
 * fixed order. Hooks live in one map keyed by a rising id, so within a phase they run in the order
 * they were added.
 */
#include "engine/core/Runtime.h"

#include <map>

#include "engine/core/Barrier.h"
#include "engine/core/Device.h"
#include "engine/core/Input.h"
#include "engine/core/Thread.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"

namespace engine {
namespace {
struct HookEntry {
  Phase phase;
  Runtime::Hook fn;
};
std::map<int, HookEntry>& hooks() {
  static std::map<int, HookEntry> h;
  return h;
}
int g_nextHook = 1;

void runHooks(Phase phase) {
  // Copied before any call, so a hook may add or remove hooks without breaking the walk over the
  // map; one removed during the pass still runs this time.
  std::vector<Runtime::Hook> list;
  for (auto& [id, e] : hooks())
    if (e.phase == phase) list.push_back(e.fn);
  for (auto& fn : list) guarded("Hook", fn);
}
}  // namespace

int Runtime::maxPhysicsStepsPerFrame = 8;

int Runtime::addHook(Phase phase, Hook hook) {
  int id = g_nextHook++;
  hooks()[id] = {phase, std::move(hook)};
  return id;
}
void Runtime::removeHook(int id) { hooks().erase(id); }

void Runtime::step(float dt) {
  World& w = World::get();
  Input::beginFrame();
  Time::beginFrame(dt);
  MainQueue::drain();
  runHooks(Phase::FrameStart);
  w.runStarts();
  int steps = 0;
  while (Time::fixedAccumulator() >= Time::kFixedStep - 1e-6f) {
    // Once the cap is reached, the remaining time is consumed without simulating: with 25 steps
    // owed and a cap of 8, 17 are dropped instead of burdening the next frame.
    if (steps++ >= maxPhysicsStepsPerFrame) {
      while (Time::fixedAccumulator() >= Time::kFixedStep) Time::consumeFixed();
      break;
    }
    Time::consumeFixed();
    Time::beginFixedStep();
    w.runFixedUpdate();
    runHooks(Phase::PhysicsStep);
    runHooks(Phase::AfterPhysicsStep);
    Time::endFixedStep();
  }
  w.runStarts();
  w.runUpdate();
  runHooks(Phase::Update);
  w.runInvokes();
  w.runRoutines();
  runHooks(Phase::AfterUpdate);
  w.runLateUpdate();
  runHooks(Phase::LateUpdate);
  w.runEndOfFrameRoutines();
  runHooks(Phase::EndOfFrame);
  w.runDestroys();
}

void Runtime::run(float seconds, float fps) {
  if (fps <= 0) fps = 30;
  // Adding 0.5 rounds to the nearest frame count: 0.99 s at 30 fps is 29.7, which gives 30 frames.
  int frames = static_cast<int>(seconds * fps + 0.5f);
  for (int i = 0; i < frames && !device().quitRequested; ++i) step(1.f / fps);
}

void Runtime::applicationFocus(bool focus) { World::get().broadcastFocus(focus); }

void Runtime::quit() {
  World& w = World::get();
  w.broadcastQuit();
  w.clear();
}

void Runtime::reset() {
  World::get().clear();
  hooks().clear();
  Time::reset();
  Input::reset();
}

}  // namespace engine
