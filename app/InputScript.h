#pragma once
// Timed input for headless runs: each event is injected in the first frame at or after its time.
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Input.h"

namespace tessar::app {

struct InputEvent {
  enum Kind { Down, Up, Tap, Key } kind = Down;
  float time = 0;
  engine::Vec2 pos{0};
  engine::Key key = engine::Key::Other;
};

class InputScript {
 public:
  // Parses the text; a bad line gives nullopt with the line number in `error`.
  static std::optional<InputScript> parse(const std::string& text, std::string& error);
  // Injects what is due by game time `now`; call before each frame.
  void inject(float now);
  bool finished() const { return next_ >= events_.size() && !pendingUp_; }
  const std::vector<InputEvent>& events() const { return events_; }

 private:
  std::vector<InputEvent> events_;
  size_t next_ = 0;
  bool pendingUp_ = false;
  engine::Vec2 upPos_{0};
};

}  // namespace tessar::app
