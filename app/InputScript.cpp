/*
 * Turns a text of timed lines into a sorted event list and plays it into the game frame by frame.
 * parse gives the whole list or stops at the first bad line. inject then moves next_ through the
 * list: touches and keys go to the engine's input, while the other kinds go through battle, which
 * splits off button presses and passes the rest to send once touchInput has found a hero. Two
 * things outlive a frame: the pending release of a tap and the held joystick, which is sent again
 * on each call.
 */
#include "app/InputScript.h"

#include <algorithm>
#include <sstream>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/EventCamera.h"
#include "engine/ui/PointerHandler.h"
#include "src/battle/PlayerController.h"
#include "src/battle/PlayerInput.h"

namespace tessar::app {

namespace {
std::string lineText(int n) { return "line " + std::to_string(n); }
}  // namespace

std::optional<InputScript> InputScript::parse(const std::string& text, std::string& error) {
  InputScript s;
  std::istringstream in(text);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    ++n;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto hash = line.find('#');
    // The cut comes before any parsing, so a button's name cannot contain '#'.
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream ls(line);
    // Numbers are read with a decimal point whatever the global locale is.
    ls.imbue(std::locale::classic());
    InputEvent e;
    e.line = n;
    std::string kind;
    auto fail = [&](const std::string& why) {
      error = lineText(n) + ": " + why;
      return std::nullopt;
    };
    // A line left blank, or emptied by the comment cut, also fails to give a time; it is skipped
    // but still counted, so error messages keep the file's line numbers.
    if (!(ls >> e.time)) {
      if (line.find_first_not_of(" \t") == std::string::npos) continue;
      return fail("expected a time in seconds");
    }
    if (!(ls >> kind)) return fail("expected an event");
    bool strict = true;  // the battle lines take nothing after their values
    if (kind == "down" || kind == "up" || kind == "tap") {
      strict = false;
      e.kind = kind == "down" ? InputEvent::Down : kind == "up" ? InputEvent::Up : InputEvent::Tap;
      if (!(ls >> e.pos.x >> e.pos.y)) return fail(kind + " needs X Y");
    } else if (kind == "key") {
      strict = false;
      std::string name;
      ls >> name;
      e.kind = InputEvent::Key;
      if (name == "escape" || name == "back")
        e.key = engine::Key::Escape;
      else if (name == "space")
        e.key = engine::Key::Space;
      else if (name == "return")
        e.key = engine::Key::Return;
      else
        return fail("unknown key '" + name + "'");
    } else if (kind == "joy") {
      e.kind = InputEvent::Joy;
      if (!(ls >> e.pos.x >> e.pos.y)) return fail("joy needs a ground direction DX DZ");
      if (e.pos.x == 0 && e.pos.y == 0) return fail("joy needs a direction other than 0 0 (joy-end lets go)");
    } else if (kind == "joy-end") {
      e.kind = InputEvent::JoyEnd;
    } else if (kind == "move") {
      e.kind = InputEvent::Walk;
      if (!(ls >> e.point.x >> e.point.y >> e.point.z)) return fail("move needs a world point X Y Z");
    } else if (kind == "attack-nearest") {
      e.kind = InputEvent::AttackNearest;
    } else if (kind == "skill") {
      e.kind = InputEvent::Skill;
      // "skill 12.5" reads 12 here and is then refused by the strict check below because ".5" is
      // left over.
      if (!(ls >> e.skillId)) return fail("skill needs a whole skill id");
    } else if (kind == "button") {
      e.kind = InputEvent::Button;
      std::getline(ls, e.name);
      // For a name of blanks both searches find nothing: this erase then clears the whole string,
      // and the next one, whose position wraps round to 0, has nothing left to remove.
      e.name.erase(0, e.name.find_first_not_of(" \t"));
      e.name.erase(e.name.find_last_not_of(" \t") + 1);
      if (e.name.empty()) return fail("button needs an object path or name");
      strict = false;
    } else {
      return fail("unknown event '" + kind + "'");
    }
    std::string extra;
    if (strict && ls >> extra) return fail("unexpected '" + extra + "' after " + kind);
    s.events_.push_back(e);
  }
  // Lines may stand in any order of time; those with equal times keep their order in the text.
  std::stable_sort(s.events_.begin(), s.events_.end(), [](auto& a, auto& b) { return a.time < b.time; });
  return s;
}

void InputScript::inject(float now) {
  using engine::Input;
  // This must come before the event loop, so that the button is up again before a second tap
  // presses it.
  if (pendingUp_) {  // a tap releases one frame after its press
    Input::releaseMouse(0, upPos_);
    pendingUp_ = false;
  }
  // The small margin lets an event count as due when the summed game time falls a hair short of
  // it.
  while (next_ < events_.size() && events_[next_].time <= now + 1e-6f) {
    const InputEvent& e = events_[next_++];
    switch (e.kind) {
      case InputEvent::Down: Input::pressMouse(0, e.pos); break;
      case InputEvent::Up: Input::releaseMouse(0, e.pos); break;
      case InputEvent::Tap:
        Input::pressMouse(0, e.pos);
        pendingUp_ = true;
        upPos_ = e.pos;
        // The return below skips the send at the end of the function, so a held joystick is served
        // here. Events still due wait for the next call: two taps at 1.0 press in frame 1, release
        // and press in frame 2, and release in frame 3.
        if (joyHeld_) battle(joy_);
        return;  // the release goes into the next frame
      case InputEvent::Key:
        Input::pressKey(e.key);
        Input::releaseKey(e.key);
        break;
      case InputEvent::Joy:
        // Nothing is sent yet; the call after the loop does that. A joy followed by a joy-end in
        // the same pass therefore sends no move, just the drag's end.
        joyHeld_ = true;
        joy_ = e;
        break;
      default: battle(e); break;
    }
  }
  if (joyHeld_) battle(joy_);
}

PlayerInput* InputScript::touchInput(const InputEvent& e) {
  PlayerInput* in = PlayerInput::getInstance();
  if (!in) {
    // The flags are never cleared, so each warning appears once per script, even though a held
    // joystick comes through here every frame. The line named is the first one that met the
    // problem.
    if (!toldNoInput_)
      engine::logWarning("[input] " + lineText(e.line) + ": no touch input in the scene; battle lines are skipped until one exists");
    toldNoInput_ = true;
    return nullptr;
  }
  PlayerController* hero = in->m_playerController.get();
  if (!hero || hero->destroying()) {
    if (!toldNoHero_)
      engine::logWarning("[input] " + lineText(e.line) + ": the touch input has no hero; battle lines are skipped until it has one");
    toldNoHero_ = true;
    return nullptr;
  }
  return in;
}

void InputScript::battle(const InputEvent& e) {
  // Buttons branch off first because they need neither a touch input nor a hero.
  if (e.kind == InputEvent::Button) {
    pressButton(e);
    return;
  }
  // The joystick is let go before the lookup, so joy-end takes effect even when there is no hero
  // to tell.
  if (e.kind == InputEvent::JoyEnd) joyHeld_ = false;
  PlayerInput* in = touchInput(e);
  if (!in) return;
  // The touch input calls the scripts; an error there is theirs, logged like an error in a frame's
  // callback, and the run goes on.
  try {
    send(in, e);
  } catch (const std::exception& ex) {
    engine::logException("[input] " + lineText(e.line) + ": " + ex.what());
  }
}

void InputScript::send(PlayerInput* in, const InputEvent& e) {
  switch (e.kind) {
    case InputEvent::Joy: {
      // The target is worked out afresh from the hero's present position, so it stays ahead of
      // him: at (5, 0, 5) "joy 0 1" aims at (5, 0, 6). The second script number is z, though it is
      // held in pos.y.
      engine::Vec3 at = in->m_playerController->sceneObject()->position();
      in->DoMove(at + engine::Vec3(e.pos.x, 0, e.pos.y), false);
      break;
    }
    case InputEvent::JoyEnd: in->onDragEnd(); break;
    case InputEvent::Walk: in->DoMove(e.point, false); break;
    case InputEvent::AttackNearest: in->DoAttackNearlyTarget(); break;
    case InputEvent::Skill: in->PlaySkill(e.skillId); break;
    default: break;
  }
}

void InputScript::pressButton(const InputEvent& e) {
  engine::SceneObject* obj = engine::SceneObject::find(e.name);  // active objects only
  if (!obj) {
    engine::logWarning("[input] " + lineText(e.line) + ": no active object '" + e.name + "' to press");
    return;
  }
  bool takesPresses = false;
  for (auto& c : obj->components()) takesPresses = takesPresses || dynamic_cast<engine::PointerHandler*>(c.get());
  if (!takesPresses) {
    engine::logWarning("[input] " + lineText(e.line) + ": '" + e.name + "' takes no presses");
    return;
  }
  // What the event camera sends for a touch that goes down and up on the object.
  engine::Handle<engine::SceneObject> keep(obj);
  // The handlers expect press, release, click in this order. They may change the scene, so each
  // call asks the handle for the object again.
  engine::EventCamera::notify(keep.get(), [](engine::PointerHandler& h) { h.onPointerPress(true); });
  engine::EventCamera::notify(keep.get(), [](engine::PointerHandler& h) { h.onPointerPress(false); });
  engine::EventCamera::notify(keep.get(), [](engine::PointerHandler& h) { h.onPointerClick(); });
}

}  // namespace tessar::app
