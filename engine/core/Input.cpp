/*
 * Turns input events into state that game code polls. Presses, releases and touches are only
 * queued, and beginFrame() publishes them together, so their queries stay steady between two
 * calls; the mouse position moves at once. Everything lives in one static State without locking.
 * beginFrame() has to run once per frame, since each call replaces the down and up edges of the
 * one before.
 */
#include "engine/core/Input.h"

#include <set>

namespace engine {
namespace {
struct State {
  Vec2 mouse{0};
  bool held[3]{}, down[3]{}, up[3]{};
  bool pendingDown[3]{}, pendingUp[3]{};
  std::set<Key> keys, keysDown, keysUp, pendKeyDown, pendKeyUp;
  std::vector<Touch> touches, pendingTouches;
  bool touchesPending = false;
};
State& s() {
  static State st;
  return st;
}
}  // namespace

Vec2 Input::mousePosition() { return s().mouse; }
bool Input::getMouseButton(int b) { return b >= 0 && b < 3 && s().held[b]; }
bool Input::getMouseButtonDown(int b) { return b >= 0 && b < 3 && s().down[b]; }
bool Input::getMouseButtonUp(int b) { return b >= 0 && b < 3 && s().up[b]; }
int Input::touchCount() { return static_cast<int>(s().touches.size()); }
Touch Input::getTouch(int i) { return i >= 0 && i < touchCount() ? s().touches[i] : Touch{}; }
const std::vector<Touch>& Input::touches() { return s().touches; }
bool Input::getKey(Key k) { return s().keys.count(k) > 0; }
bool Input::getKeyDown(Key k) { return s().keysDown.count(k) > 0; }
bool Input::getKeyUp(Key k) { return s().keysUp.count(k) > 0; }
bool Input::anyKeyDown() { return !s().keysDown.empty() || s().down[0] || s().down[1] || s().down[2]; }
bool Input::primaryPointerDown() {
  if (s().down[0]) return true;
  return !s().touches.empty() && s().touches[0].phase == TouchPhase::Began;
}

// Stays true on the frame of release, when held[0] is already false but up[0] is set; an ended
// touch likewise counts until it leaves the list.
bool Input::primaryPointerHeld() {
  if (s().held[0] || s().up[0]) return true;
  return !s().touches.empty();
}
bool Input::primaryPointerUp() {
  if (s().up[0]) return true;
  if (s().touches.empty()) return false;
  TouchPhase p = s().touches[0].phase;
  return p == TouchPhase::Ended || p == TouchPhase::Canceled;
}

void Input::setMousePosition(Vec2 p) { s().mouse = p; }
void Input::pressMouse(int b, Vec2 p) {
  s().mouse = p;
  if (b >= 0 && b < 3) s().pendingDown[b] = true;
}
void Input::releaseMouse(int b, Vec2 p) {
  s().mouse = p;
  if (b >= 0 && b < 3) s().pendingUp[b] = true;
}
void Input::pressKey(Key k) { s().pendKeyDown.insert(k); }
void Input::releaseKey(Key k) { s().pendKeyUp.insert(k); }
void Input::setTouches(std::vector<Touch> t) {
  s().pendingTouches = std::move(t);
  // Marks even an empty list as new, so setTouches({}) clears the touches at the next beginFrame()
  // instead of letting them turn stationary.
  s().touchesPending = true;
}

void Input::beginFrame() {
  auto& st = s();
  for (int b = 0; b < 3; ++b) {
    st.down[b] = st.pendingDown[b];
    st.up[b] = st.pendingUp[b];
    if (st.pendingDown[b]) st.held[b] = true;
    // Applied after the press, so a click queued whole between two frames reads as down and up
    // together with held false. Keys follow the same order below.
    if (st.pendingUp[b]) st.held[b] = false;
    st.pendingDown[b] = st.pendingUp[b] = false;
  }
  st.keysDown = st.pendKeyDown;
  st.keysUp = st.pendKeyUp;
  for (Key k : st.pendKeyDown) st.keys.insert(k);
  for (Key k : st.pendKeyUp) st.keys.erase(k);
  st.pendKeyDown.clear();
  st.pendKeyUp.clear();
  if (st.touchesPending) {
    st.touches = st.pendingTouches;
    st.touchesPending = false;
  } else {
    // Touches that ended last frame are gone; the rest become stationary until moved again.
    std::vector<Touch> next;
    for (auto t : st.touches) {
      if (t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled) continue;
      t.phase = TouchPhase::Stationary;
      t.deltaPosition = Vec2(0);
      next.push_back(t);
    }
    st.touches = next;
  }
  // The first touch overrides any mouse position set since the last frame; once no touches remain,
  // the last position stays.
  if (!st.touches.empty()) st.mouse = st.touches[0].position;
}

void Input::reset() { s() = State{}; }

}  // namespace engine
