// The primary pointer's down, held and up flags over touches with phases and over the mouse.
#include <gtest/gtest.h>

#include "engine/core/Input.h"

using namespace engine;

namespace {

struct Flags {
  bool down, held, up;
  bool operator==(const Flags&) const = default;
};
Flags now() { return {Input::primaryPointerDown(), Input::primaryPointerHeld(), Input::primaryPointerUp()}; }
Touch finger(int id, TouchPhase p) {
  Touch t;
  t.fingerId = id;
  t.phase = p;
  return t;
}

TEST(InputTest, PrimaryPointerFlagsFollowTheFirstTouchThroughItsPhases) {
  Input::reset();
  struct Case {
    std::vector<Touch> touches;
    Flags expected;
  } cases[] = {
      {{finger(0, TouchPhase::Began)}, {true, true, false}},
      {{finger(0, TouchPhase::Moved)}, {false, true, false}},
      {{finger(0, TouchPhase::Stationary), finger(1, TouchPhase::Began)}, {false, true, false}},
      // Only the first touch counts: a second finger ending is no release.
      {{finger(0, TouchPhase::Moved), finger(1, TouchPhase::Ended)}, {false, true, false}},
      {{finger(0, TouchPhase::Ended)}, {false, true, true}},
      {{finger(0, TouchPhase::Canceled)}, {false, true, true}},
      {{}, {false, false, false}},
  };
  for (auto& c : cases) {
    Input::setTouches(c.touches);
    Input::beginFrame();
    EXPECT_EQ(now(), c.expected) << "touches: " << c.touches.size();
  }
  // A touch left alone goes on as held (stationary) until it ends.
  Input::setTouches({finger(0, TouchPhase::Began)});
  Input::beginFrame();
  Input::beginFrame();
  EXPECT_EQ(now(), (Flags{false, true, false}));
  Input::reset();
}

TEST(InputTest, PrimaryPointerFlagsFollowMouseButtonZero) {
  Input::reset();
  Input::pressMouse(0, {1, 2});
  Input::beginFrame();
  EXPECT_EQ(now(), (Flags{true, true, false}));
  Input::beginFrame();
  EXPECT_EQ(now(), (Flags{false, true, false}));
  Input::pressMouse(1, {1, 2});  // another button is not the primary pointer
  Input::releaseMouse(0, {1, 2});
  Input::beginFrame();
  EXPECT_EQ(now(), (Flags{false, true, true}));
  Input::beginFrame();
  EXPECT_EQ(now(), (Flags{false, false, false}));
  Input::reset();
}

}  // namespace
