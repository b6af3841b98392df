/*
 * Plays keyed curves on its object's local transform. start() records the resting transform,
 * update() turns the timer into a progress from 0 to 1 once the delay is over, and apply() adds
 * the curve values to the recorded base, not to the current pose, so frames don't add up. Colour
 * and alpha curves move nothing; their values wait in values_ for lastValue().
 */
#include "engine/fx/CurveAnimation.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"

namespace engine {
namespace {
// Gives an empty array for anything else, so loops over malformed data simply do nothing.
const ValueArray& rec(const Value& v) {
  static const ValueArray none;
  return v.isArray() ? v.asArray() : none;
}
// Missing components become 0, so [2] gives (2, 0, 0); the default is used only when the value is
// no array.
Vec3 vec3Of(const Value& v, Vec3 dflt) {
  if (!v.isArray()) return dflt;
  auto& a = v.asArray();
  Vec3 out(0);
  for (size_t i = 0; i < a.size() && i < 3; ++i) out[int(i)] = float(a[i].asNumber());
  return out;
}
}  // namespace

// Needs keys sorted by time, and holds the end values outside their range. With keys (0, 0) and
// (0.5, 10), t = 0.25 gives 0 + 10 * 0.25 / 0.5 = 5.
float CurveInfo::evaluate(float t) const {
  if (keys.empty()) return 0;
  if (t <= keys.front().x) return keys.front().y;
  if (t >= keys.back().x) return keys.back().y;
  for (size_t i = 1; i < keys.size(); ++i) {
    if (t <= keys[i].x) {
      const Vec2 a = keys[i - 1], b = keys[i];
      const float span = b.x - a.x;
      return span > 0 ? a.y + (b.y - a.y) * (t - a.x) / span : b.y;
    }
  }
  return keys.back().y;
}

void CurveAnimation::describe(ClassBuilder<CurveAnimation>& b) {
  b.field("delayTime", &CurveAnimation::delayTime);
  b.field("durationTime", &CurveAnimation::durationTime);
  b.field("loop", &CurveAnimation::loop);
  // [[applyType, valueScale, [x, y, z], [[t, v], ...]], ...]
  b.property("curves", FieldKind::Array, [](CurveAnimation*) { return Value(); },
             [](CurveAnimation* c, const Value& v) {
               // Setting the property replaces the whole list. A malformed curve is logged and
               // skipped, a key that is not a pair is dropped silently, and the others are kept.
               c->curves.clear();
               for (auto& e : rec(v)) {
                 auto& a = rec(e);
                 if (a.size() < 4 || !a[0].isNumber() || a[0].asInt() < 0 || a[0].asInt() > 4) {
                   logError("[CurveAnimation] a curve must be [applyType 0-4, valueScale, axis, keys]: " + e.toText());
                   continue;
                 }
                 CurveInfo info;
                 info.applyType = static_cast<CurveApply>(a[0].asInt());
                 info.valueScale = float(a[1].asNumber());
                 info.axis = vec3Of(a[2], Vec3(0, 1, 0));
                 for (auto& k : rec(a[3])) {
                   auto& kv = rec(k);
                   if (kv.size() == 2) info.keys.push_back(Vec2(kv[0].asNumber(), kv[1].asNumber()));
                 }
                 // evaluate() relies on this order. Keys with the same time may end up either way
                 // round.
                 std::sort(info.keys.begin(), info.keys.end(), [](Vec2 x, Vec2 y) { return x.x < y.x; });
                 c->curves.push_back(std::move(info));
               }
             },
             kSerialized);
}

// Gives 0 until the first apply() has filled values_, and also when no curve is of this kind.
float CurveAnimation::lastValue(CurveApply kind) const {
  for (size_t i = 0; i < curves.size() && i < values_.size(); ++i)
    if (curves[i].applyType == kind) return values_[i];
  return 0;
}

// Changes the stored times, so calls compound: a rate of 2 turns a duration of 4 into 2, and a
// second such call into 1.
void CurveAnimation::onUpdateEffectSpeed(float speedRate, bool) {
  if (speedRate <= 0) return;
  delayTime /= speedRate;
  durationTime /= speedRate;
}

void CurveAnimation::captureBase() {
  SceneObject* o = sceneObject();
  basePos_ = o->localPosition();
  baseEuler_ = o->localEulerAngles();
  baseScale_ = o->localScale();
  captured_ = true;
}

void CurveAnimation::start() {
  // Captured once, so that starting again can't take a moved pose for the resting one.
  if (!captured_) captureBase();
  timer().start();
  progress_ = 0;
}

void CurveAnimation::resetAnimation() {
  // A part that has not started yet has no base to return to, so its object is left as it is.
  if (captured_) {
    sceneObject()->setLocalPosition(basePos_);
    sceneObject()->setLocalEulerAngles(baseEuler_);
    sceneObject()->setLocalScale(baseScale_);
  }
  progress_ = 0;
  timer().start();
}

void CurveAnimation::onResetReplayStage(bool clearOldParticle) {
  AnimatedEffect::onResetReplayStage(clearOldParticle);
  resetAnimation();
}

void CurveAnimation::apply(float t) {
  SceneObject* o = sceneObject();
  Vec3 pos = basePos_, euler = baseEuler_, scale = baseScale_;
  bool moved = false, turned = false, scaled = false;
  values_.assign(curves.size(), 0.f);
  for (size_t i = 0; i < curves.size(); ++i) {
    const CurveInfo& c = curves[i];
    const float v = c.evaluate(t) * c.valueScale;
    values_[i] = v;
    switch (c.applyType) {
      case CurveApply::Position: pos += c.axis * v; moved = true; break;
      case CurveApply::Rotation: euler += c.axis * v; turned = true; break;
      case CurveApply::Scale: scale += c.axis * v; scaled = true; break;
      default: break;
    }
  }
  // Only what a curve drives is written; the rest of the transform stays free for other code.
  if (moved) o->setLocalPosition(pos);
  if (turned) o->setLocalEulerAngles(euler);
  if (scaled) o->setLocalScale(scale);
}

void CurveAnimation::update() {
  AnimatedEffect::update();
  if (!timer().running() || ended()) return;
  const float elapsed = timer().time() - delayTime;
  if (elapsed < 0) return;
  // Keeps the division below from dividing by zero: a duration of 0 ends on the first update after
  // the delay.
  const float dur = std::max(durationTime, 1e-4f);
  // A loop shows its last pose, then restarts the timer from 0, so the delay runs again each round
  // and no end is reported.
  if (elapsed >= dur && loop) {
    apply(1);
    timer().start();
    progress_ = 0;
    return;
  }
  progress_ = std::min(elapsed / dur, 1.f);
  apply(progress_);
  if (progress_ >= 1) onAnimationEnded();
}

}  // namespace engine
