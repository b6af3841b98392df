#pragma once
// An animation clip as data: a name, a length and whether it loops, and the events it raises at
// clip times. An event calls a method by name on the components of the animated object, with the
// event's text as the argument.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/ClassDesc.h"
#include "engine/core/Object.h"

namespace engine {

class SceneObject;

struct AnimationEvent {
  float time = 0;
  std::string functionName;
  std::string stringParameter;
};

class AnimationClip : public Object {
  ENGINE_CLASS(AnimationClip, Object)

 public:
  AnimationClip() = default;
  AnimationClip(std::string clipName, float length, bool loop);
  static void describe(ClassBuilder<AnimationClip>& b);

  // The clip's own name; a clip loaded as an asset without one is named after the last part of
  // the asset name ("Arts/Anim/die" gives "die").
  std::string clipName() const;
  void setClipName(std::string n) { clipName_ = std::move(n); }
  float length = 1;
  bool loop = false;
  float frameRate = 30;

  // Events stay ordered by time; events of equal time keep the order they were added in.
  void addEvent(AnimationEvent e);
  const std::vector<AnimationEvent>& events() const { return events_; }
  void clearEvents() { events_.clear(); }

 private:
  std::string clipName_;
  std::vector<AnimationEvent> events_;
};

// Raises the events of `clip` met while its play time moved from `from` to `to` (seconds since the
// play began, not wrapped: a looping clip meets each event once per pass). With includeStart an
// event at exactly `from` counts too (the first stretch after a play began). Each event is sent to
// `target`'s components; a method nobody has is logged. Stops early and answers false when
// `keepGoing` says the play was changed or the target went away by an event.
bool raiseClipEvents(SceneObject* target, const AnimationClip& clip, double from, double to, bool includeStart,
                     const std::function<bool()>& keepGoing);

}  // namespace engine
