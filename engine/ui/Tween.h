#pragma once
// Tweens move one property of their object from `from` to `to` over `duration` seconds of game
// time (or real time with ignoreTimeScale), shaped by an easing method and an optional curve.
// Once-tweens stop at the end and report through their finished list and finished message.
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/ui/Callbacks.h"

namespace engine {

enum class TweenStyle { Once, Loop, PingPong };
enum class TweenMethod { Linear, EaseIn, EaseOut, EaseInOut };

class Tween : public Component {
  ENGINE_CLASS(Tween, Component)

 public:
  static void describe(ClassBuilder<Tween>& b);

  TweenStyle style = TweenStyle::Once;
  TweenMethod method = TweenMethod::Linear;
  std::vector<Vec2> curve;  // (time, value) keys, linear between them; empty = identity
  float duration = 1;
  float delay = 0;
  bool ignoreTimeScale = false;
  int tweenGroup = 0;

  UiCallbackList onFinished;
  Handle<SceneObject> eventReceiver;  // gets callWhenFinished(this tween) at the end
  std::string callWhenFinished;

  float tweenFactor() const { return factor_; }
  bool playingForward() const { return forward_; }
  void play(bool forward);
  void playForward() { play(true); }
  void playReverse() { play(false); }
  void toggle() { play(!forward_); }
  // Back to the start of the current direction, sampled there; the delay counts again.
  void resetToBeginning();
  // Applies the tween at factor (0..1).
  void sample(float factor, bool finished);
  float curveValue(float factor) const;

  virtual void setStartToCurrentValue() {}
  virtual void setEndToCurrentValue() {}

  // The tween whose finish notification is running.
  static Tween* current();

  void start() override;
  void update() override;

 protected:
  virtual void onUpdate(float value, bool finished) = 0;
  void restartAt(float duration);

 private:
  void finish();
  float factor_ = 0;
  bool forward_ = true;
  bool started_ = false;
  bool sampledOnce_ = false;
  float delayLeft_ = 0;
};

}  // namespace engine
