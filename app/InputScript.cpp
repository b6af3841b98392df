#include "app/InputScript.h"

#include <algorithm>
#include <sstream>

namespace tessar::app {

std::optional<InputScript> InputScript::parse(const std::string& text, std::string& error) {
  InputScript s;
  std::istringstream in(text);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    ++n;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream ls(line);
    ls.imbue(std::locale::classic());
    InputEvent e;
    std::string kind;
    if (!(ls >> e.time)) {
      if (line.find_first_not_of(" \t") == std::string::npos) continue;
      error = "line " + std::to_string(n) + ": expected a time in seconds";
      return std::nullopt;
    }
    if (!(ls >> kind)) {
      error = "line " + std::to_string(n) + ": expected an event";
      return std::nullopt;
    }
    if (kind == "down" || kind == "up" || kind == "tap") {
      e.kind = kind == "down" ? InputEvent::Down : kind == "up" ? InputEvent::Up : InputEvent::Tap;
      if (!(ls >> e.pos.x >> e.pos.y)) {
        error = "line " + std::to_string(n) + ": " + kind + " needs X Y";
        return std::nullopt;
      }
    } else if (kind == "key") {
      std::string name;
      ls >> name;
      e.kind = InputEvent::Key;
      if (name == "escape" || name == "back")
        e.key = engine::Key::Escape;
      else if (name == "space")
        e.key = engine::Key::Space;
      else if (name == "return")
        e.key = engine::Key::Return;
      else {
        error = "line " + std::to_string(n) + ": unknown key '" + name + "'";
        return std::nullopt;
      }
    } else {
      error = "line " + std::to_string(n) + ": unknown event '" + kind + "'";
      return std::nullopt;
    }
    s.events_.push_back(e);
  }
  std::stable_sort(s.events_.begin(), s.events_.end(), [](auto& a, auto& b) { return a.time < b.time; });
  return s;
}

void InputScript::inject(float now) {
  using engine::Input;
  if (pendingUp_) {  // a tap releases one frame after its press
    Input::releaseMouse(0, upPos_);
    pendingUp_ = false;
  }
  while (next_ < events_.size() && events_[next_].time <= now + 1e-6f) {
    const InputEvent& e = events_[next_++];
    switch (e.kind) {
      case InputEvent::Down: Input::pressMouse(0, e.pos); break;
      case InputEvent::Up: Input::releaseMouse(0, e.pos); break;
      case InputEvent::Tap:
        Input::pressMouse(0, e.pos);
        pendingUp_ = true;
        upPos_ = e.pos;
        return;  // the release goes into the next frame
      case InputEvent::Key:
        Input::pressKey(e.key);
        Input::releaseKey(e.key);
        break;
    }
  }
}

}  // namespace tessar::app
