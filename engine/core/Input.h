#pragma once
// Input of one frame: pointer and touches with phases, mouse buttons and keys. Injected by the host
// program (from an input file) or by tests before Runtime::step.
#include <string>
#include <vector>

#include "engine/core/Math.h"

namespace engine {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
  int fingerId = 0;
  Vec2 position{0};
  Vec2 deltaPosition{0};
  TouchPhase phase = TouchPhase::Began;
};

enum class Key { Escape, Space, Return, Backspace, Up, Down, Left, Right, A, D, S, W, Other };

class Input {
 public:
  // The pointer (mouse position, or the first touch).
  static Vec2 mousePosition();
  static bool getMouseButton(int button);
  static bool getMouseButtonDown(int button);
  static bool getMouseButtonUp(int button);
  static int touchCount();
  static Touch getTouch(int i);
  static const std::vector<Touch>& touches();
  static bool getKey(Key k);
  static bool getKeyDown(Key k);
  static bool getKeyUp(Key k);
  static bool anyKeyDown();
  // The primary pointer: mouse button 0, or the first touch.
  static bool primaryPointerDown();  // went down this frame
  static bool primaryPointerHeld();  // is down (also in the frames it went down and up)
  static bool primaryPointerUp();    // went up (ended or was cancelled) this frame

  // Injection. Events queued for the next frame are applied when the frame begins.
  static void setMousePosition(Vec2 p);
  static void pressMouse(int button, Vec2 p);
  static void releaseMouse(int button, Vec2 p);
  static void pressKey(Key k);
  static void releaseKey(Key k);
  static void setTouches(std::vector<Touch> touches);
  static void beginFrame();  // used by Runtime
  static void reset();
};

}  // namespace engine
