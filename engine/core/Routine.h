#pragma once
// Waiting routines: C++20 coroutines hosted by a component and resumed by the world's frame.
//   Routine fade(Foo* self) { co_await seconds(0.5f); ... co_await nextFrame(); ... }
//   host->startRoutine(fade(this));
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

namespace engine {

using RoutineId = uint64_t;

class AsyncOperation {
 public:
  virtual ~AsyncOperation() = default;
  virtual bool isDone() const = 0;
  virtual float progress() const { return isDone() ? 1.f : 0.f; }
};

enum class WaitKind { None, NextFrame, EndOfFrame, GameTime, RealTime, Until, Done };

struct RoutineState;  // shared between a routine and whoever awaits it

class Routine {
 public:
  struct promise_type {
    WaitKind wait = WaitKind::None;
    float until = 0;
    int yieldFrame = 0;
    std::function<bool()> pred;
    std::shared_ptr<RoutineState> state;
    Routine get_return_object();
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : h_(h) {}
  Routine(Routine&& o) noexcept : h_(o.h_) { o.h_ = nullptr; }
  Routine& operator=(Routine&& o) noexcept;
  Routine(const Routine&) = delete;
  ~Routine();
  Handle release() {
    auto h = h_;
    h_ = nullptr;
    return h;
  }
  explicit operator bool() const { return bool(h_); }

  // co_await a routine: it runs on the awaiting routine's host and the caller resumes when it is done.
  bool await_ready() const noexcept { return false; }
  bool await_suspend(std::coroutine_handle<promise_type> awaiting);
  void await_resume() const noexcept {}

 private:
  Handle h_;
};

struct RoutineState {
  bool done = false;
};

struct WaitAwaiter {
  WaitKind kind;
  float amount = 0;
  std::function<bool()> pred;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<Routine::promise_type> h);
  void await_resume() const noexcept {}
};

WaitAwaiter nextFrame();
WaitAwaiter endOfFrame();
WaitAwaiter seconds(float gameSeconds);
WaitAwaiter realSeconds(float realSeconds);
WaitAwaiter until(std::function<bool()> pred);
WaitAwaiter operation(std::shared_ptr<AsyncOperation> op);

}  // namespace engine
