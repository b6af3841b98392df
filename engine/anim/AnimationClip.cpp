/*
 * Holds clip data with its events sorted by time, and sends out the events that a stretch of play
 * time passes over. raiseClipEvents keeps no state of its own: the caller passes unwrapped times
 * and a keepGoing test, which is asked after an event because the handler may have changed the
 * play. Stretches that join end to end raise an event on their shared border once.
 */
#include "engine/anim/AnimationClip.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Component.h"

namespace engine {
namespace {
// A frame that spans more passes than this (a tiny clip at a huge speed) raises the last ones only.
constexpr int64_t kMaxPassesPerStep = 64;
}  // namespace

AnimationClip::AnimationClip(std::string clipName, float len, bool lp) : length(len), loop(lp), clipName_(std::move(clipName)) {}

void AnimationClip::describe(ClassBuilder<AnimationClip>& b) {
  b.property("clipName", FieldKind::String, [](AnimationClip* c) { return c->clipName(); },
             [](AnimationClip* c, const Value& v) { c->setClipName(v.asString()); }, kDefault);
  b.field("length", &AnimationClip::length);
  b.field("loop", &AnimationClip::loop);
  b.field("frameRate", &AnimationClip::frameRate);
  // [[time, "Method", "text"], ...]
  b.property("events", FieldKind::Array, [](AnimationClip*) { return Value(); },
             [](AnimationClip* c, const Value& v) {
               for (auto& e : v.asArray()) {
                 // An entry that is not an array becomes an empty one, so the size test below
                 // rejects it too. A bad entry is logged and skipped while the others still load.
                 const auto& a = e.isArray() ? e.asArray() : ValueArray{};
                 if (a.size() < 2 || !a[0].isNumber() || !a[1].isString()) {
                   logError("[AnimationClip] " + c->clipName() + ": an event must be [time, method, text]: " + e.toText());
                   continue;
                 }
                 c->addEvent({float(a[0].asNumber()), a[1].asString(), a.size() > 2 ? a[2].toText() : std::string()});
               }
             },
             kSerialized);
}

std::string AnimationClip::clipName() const {
  if (!clipName_.empty()) return clipName_;
  const std::string& n = name();
  auto slash = n.find_last_of('/');
  return slash == std::string::npos ? n : n.substr(slash + 1);
}

void AnimationClip::addEvent(AnimationEvent e) {
  // upper_bound finds the place after events of equal time: adding a second event at 1 to times 1,
  // 2 puts it between them.
  auto at = std::upper_bound(events_.begin(), events_.end(), e.time,
                             [](float t, const AnimationEvent& x) { return t < x.time; });
  events_.insert(at, std::move(e));
}

bool raiseClipEvents(SceneObject* target, const AnimationClip& clip, double from, double to, bool includeStart,
                     const std::function<bool()>& keepGoing) {
  if (!target || clip.events().empty() || to < from || (to == from && !includeStart)) return true;
  const Handle<SceneObject> holder(target);
  const double len = clip.length;
  int64_t firstPass = 0, lastPass = 0;
  if (clip.loop && len > 0) {
    // floor rather than a plain cast, so a negative time falls in pass -1 and not in pass 0.
    firstPass = static_cast<int64_t>(std::floor(from / len));
    lastPass = static_cast<int64_t>(std::floor(to / len));
    // A step from pass 0 to pass 100 starts at pass 36.
    firstPass = std::max(firstPass, lastPass - kMaxPassesPerStep);
  }
  // Copied: an event may add events to its own clip.
  const std::vector<AnimationEvent> events = clip.events();
  for (int64_t pass = firstPass; pass <= lastPass; ++pass) {
    for (auto& e : events) {
      const double at = (clip.loop && len > 0 ? pass * len : 0.0) + e.time;
      // The start is normally left out because the step before already covered it. For a looping
      // clip of length 2 going from 1.5 to 4.5, an event at 0.5 falls at 0.5, 2.5 and 4.5; the
      // last two are raised.
      const bool inside = (includeStart ? at >= from : at > from) && at <= to;
      if (!inside) continue;
      if (!target->sendMessage(e.functionName, Value(e.stringParameter), false))
        logError("AnimationEvent '" + e.functionName + "' on animation '" + clip.clipName() +
                 "' has no receiver on '" + target->name() + "'");
      // The target is tested first, as the handler just called may have destroyed it.
      if (!holder || !keepGoing()) return false;
    }
  }
  return true;
}

}  // namespace engine
