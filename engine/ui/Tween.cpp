/*
 * Advances a factor between 0 and 1 each frame, shapes it with curveValue() and hands the result
 * to the subclass through onUpdate(). Applying a value goes through sample(), whether it comes
 * from update(), a reset or a script. Enabling the component is what makes it play: play() and
 * restartAt() switch it on, and a finished Once tween switches itself off before it notifies.
 */
#include "engine/ui/Tween.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Time.h"
#include "engine/ui/FiringSender.h"

namespace engine {

void Tween::describe(ClassBuilder<Tween>& b) {
  b.field("style", &Tween::style);
  b.field("method", &Tween::method);
  b.field("curve", &Tween::curve);
  b.field("duration", &Tween::duration);
  b.field("delay", &Tween::delay);
  b.field("ignoreTimeScale", &Tween::ignoreTimeScale);
  b.field("tweenGroup", &Tween::tweenGroup);
  b.ref("eventReceiver", &Tween::eventReceiver);
  b.field("callWhenFinished", &Tween::callWhenFinished);
  // Writing the factor applies it at once but never counts as finishing.
  b.property("tweenFactor", FieldKind::Float, [](Tween* t) { return t->tweenFactor(); },
             [](Tween* t, const Value& v) { t->sample(std::clamp(float(v.asNumber()), 0.f, 1.f), false); }, kLua);
  b.method("PlayForward", &Tween::playForward);
  b.method("PlayReverse", &Tween::playReverse);
  b.method("Toggle", &Tween::toggle);
  b.method("ResetToBeginning", &Tween::resetToBeginning);
}

Tween* Tween::current() { return FiringSender<Tween>::current(); }

float Tween::curveValue(float f) const {
  f = std::clamp(f, 0.f, 1.f);
  switch (method) {
    case TweenMethod::Linear: break;
    case TweenMethod::EaseIn: f = f * f; break;
    case TweenMethod::EaseOut: f = 1 - (1 - f) * (1 - f); break;
    case TweenMethod::EaseInOut: f = f * f * (3 - 2 * f); break;
  }
  if (curve.empty()) return f;
  // Before the first key and after the last one the end values hold. Results are not clamped, so a
  // curve may overshoot 0..1.
  if (f <= curve.front().x) return curve.front().y;
  for (size_t i = 1; i < curve.size(); ++i) {
    if (f <= curve[i].x) {
      // Keys must be in ascending x. With (0,0), (0.5,1), (1,0), f = 0.75 lies halfway between the
      // last two and gives 0.5.
      float span = curve[i].x - curve[i - 1].x;
      float t = span > 0 ? (f - curve[i - 1].x) / span : 1;
      return curve[i - 1].y + (curve[i].y - curve[i - 1].y) * t;
    }
  }
  return curve.back().y;
}

void Tween::sample(float factor, bool finished) {
  factor_ = std::clamp(factor, 0.f, 1.f);
  sampledOnce_ = true;
  onUpdate(curveValue(factor_), finished);
}

// Keeps the current factor, so reversing midway runs back from there.
void Tween::play(bool forward) {
  forward_ = forward;
  setEnabled(true);
}

void Tween::resetToBeginning() {
  started_ = false;
  sample(forward_ ? 0.f : 1.f, false);
}

void Tween::restartAt(float d) {
  duration = d;
  forward_ = true;
  started_ = false;
  factor_ = 0;
  setEnabled(true);
  // Nothing to animate: the end value is applied and the finish reported inside this call, without
  // waiting for the delay.
  if (d <= 0) {
    sample(1, true);
    setEnabled(false);
    finish();
  }
}

void Tween::start() {
  // Skipped when something has already sampled the tween, so that value isn't applied over again.
  if (!sampledOnce_) sample(factor_, false);
}

void Tween::update() {
  float dt = ignoreTimeScale ? Time::unscaledDeltaTime() : Time::deltaTime();
  if (!started_) {
    started_ = true;
    delayLeft_ = delay;
  }
  if (delayLeft_ > 0) {
    delayLeft_ -= dt;
    if (delayLeft_ > 0) return;
    // The time left over after the delay goes into the motion: 0.1 s left and a 0.15 s frame give
    // a dt of 0.05.
    dt = -delayLeft_;
    delayLeft_ = 0;
  }
  // A step of 2 passes either end from any factor in 0..1, so a zero duration completes in one
  // update.
  float step = duration > 0 ? dt / duration : 2.f;
  factor_ += forward_ ? step : -step;
  if (style == TweenStyle::Loop) {
    // Wraps and keeps the overshoot: 1.25 becomes 0.25, and -0.25 becomes 0.75.
    if (factor_ > 1 || factor_ < 0) factor_ -= std::floor(factor_);
  } else if (style == TweenStyle::PingPong) {
    if (factor_ > 1) {
      // Reflects at the end: 1.25 becomes 0.75 and the direction turns.
      factor_ = 1 - (factor_ - std::floor(factor_));
      forward_ = !forward_;
    } else if (factor_ < 0) {
      factor_ = -factor_;
      factor_ -= std::floor(factor_);
      forward_ = !forward_;
    }
  }
  // The end must lie in the playing direction; a forward tween still at 0 after a frame with dt 0
  // doesn't finish.
  if (style == TweenStyle::Once && (factor_ >= 1 || factor_ <= 0) && (forward_ ? factor_ >= 1 : factor_ <= 0)) {
    sample(forward_ ? 1.f : 0.f, true);
    // Disabled before finish(), so a callback that plays the tween again leaves it enabled.
    setEnabled(false);
    finish();
    return;
  }
  sample(factor_, false);
}

void Tween::finish() {
  // The scope covers both the list and the message, so current() gives this tween in either.
  FiringSender<Tween>::Scope firing(this);
  onFinished.fire("Tween finished");
  if (SceneObject* r = eventReceiver.get(); r && !callWhenFinished.empty()) r->sendMessage(callWhenFinished, Value(this));
}

}  // namespace engine
