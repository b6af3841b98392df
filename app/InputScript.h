#pragma once
// Timed input for headless runs: each event is injected in the first frame at or after its time.
// Touches and keys go through the engine's input; the battle lines call the touch input directly
// (the joystick, a walk to a world point, the attack button, a skill) or press a named UI button.
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Input.h"
#include "engine/core/Math.h"

namespace tessar {
class PlayerInput;
}

namespace tessar::app {

struct InputEvent {
  enum Kind { Down, Up, Tap, Key, Joy, JoyEnd, Walk, AttackNearest, Skill, Button } kind = Down;
  float time = 0;
  int line = 0;
  engine::Vec2 pos{0};     // a touch's screen point, or the joystick's ground direction (x, z)
  engine::Vec3 point{0};   // a walk's world point
  engine::Key key = engine::Key::Other;
  int skillId = 0;
  std::string name;        // a button's object path or name
};

class InputScript {
 public:
  // Parses the text; a bad line gives nullopt with the line number in `error`.
  static std::optional<InputScript> parse(const std::string& text, std::string& error);
  // Injects what is due by game time `now`; call before each frame. A held joystick sends the
  // hero on every frame until its end.
  void inject(float now);
  bool finished() const { return next_ >= events_.size() && !pendingUp_; }
  const std::vector<InputEvent>& events() const { return events_; }

 private:
  void battle(const InputEvent& e);
  // Hands one battle line to the touch input.
  void send(PlayerInput* in, const InputEvent& e);
  // The touch input with a hero, or null after logging why (once for each reason).
  PlayerInput* touchInput(const InputEvent& e);
  void pressButton(const InputEvent& e);

  std::vector<InputEvent> events_;
  size_t next_ = 0;
  bool pendingUp_ = false;
  engine::Vec2 upPos_{0};
  bool joyHeld_ = false;
  InputEvent joy_;
  bool toldNoInput_ = false, toldNoHero_ = false;
};

}  // namespace tessar::app
