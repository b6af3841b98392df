/*
 * Connects coroutines to the scheduler by recording in each promise what it waits for. Awaiting a
 * Routine hands it to World on the current host, while the awaiting one polls a shared done flag.
 * A Routine owns its coroutine frame and destroys it unless it was moved away.
 */
#include "engine/core/Routine.h"

#include "engine/core/Barrier.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"

namespace engine {

Routine Routine::promise_type::get_return_object() { return Routine(Handle::from_promise(*this)); }

// Exceptions are reported here and do not reach whoever resumed the routine.
void Routine::promise_type::unhandled_exception() {
  try {
    std::rethrow_exception(std::current_exception());
  } catch (const std::exception& e) {
    reportException("Routine", &e);
  } catch (...) {
    reportException("Routine", nullptr);
  }
}

Routine& Routine::operator=(Routine&& o) noexcept {
  if (this != &o) {
    if (h_) h_.destroy();
    h_ = o.h_;
    o.h_ = nullptr;
  }
  return *this;
}

Routine::~Routine() {
  if (h_) h_.destroy();
}

namespace detail {
Component* currentRoutineHost();
}

bool Routine::await_suspend(std::coroutine_handle<promise_type> awaiting) {
  auto state = std::make_shared<RoutineState>();
  // Stored before the move below; the shared state stays readable even if the child's frame is
  // gone.
  h_.promise().state = state;
  Component* host = detail::currentRoutineHost();
  if (!host) {
    state->done = true;
    // Returning false resumes the awaiting routine at once.
    return false;
  }
  World::get().startRoutine(host, std::move(*this));
  if (state->done) return false;  // finished inside its first segment
  auto& p = awaiting.promise();
  p.wait = WaitKind::Until;
  p.pred = [state] { return state->done; };
  return true;
}

void WaitAwaiter::await_suspend(std::coroutine_handle<Routine::promise_type> h) {
  auto& p = h.promise();
  p.wait = kind;
  p.yieldFrame = Time::frameCount();
  p.pred = pred;
  // Deadlines are absolute and set on suspension: seconds(2) awaited at time 10 gives 12.
  if (kind == WaitKind::GameTime) p.until = Time::time() + amount;
  if (kind == WaitKind::RealTime) p.until = Time::realtimeSinceStartup() + amount;
}

WaitAwaiter nextFrame() { return {WaitKind::NextFrame, 0, {}}; }
WaitAwaiter endOfFrame() { return {WaitKind::EndOfFrame, 0, {}}; }
WaitAwaiter seconds(float s) { return {WaitKind::GameTime, s, {}}; }
WaitAwaiter realSeconds(float s) { return {WaitKind::RealTime, s, {}}; }
WaitAwaiter until(std::function<bool()> pred) { return {WaitKind::Until, 0, std::move(pred)}; }
WaitAwaiter operation(std::shared_ptr<AsyncOperation> op) {
  // A null operation counts as done; the captured pointer keeps a real one alive while waiting.
  return {WaitKind::Until, 0, [op] { return !op || op->isDone(); }};
}

}  // namespace engine
