/*
 * Keeps a list of named clip states and moves the time of the enabled ones forward on every
 * update. Event handlers run in the middle of that loop and may call back into this component, so
 * play, stop and removeClip raise generation_, and advance compares it after an event to learn
 * whether the play was changed. A clip that does not loop ends by being disabled and set back to
 * time zero.
 */
#include "engine/anim/Animation.h"

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"

namespace engine {

void Animation::describe(ClassBuilder<Animation>& b) {
  b.asset("clip", &Animation::clip);
  b.field("playAutomatically", &Animation::playAutomatically);
  b.property("clips", FieldKind::Array, [](Animation* a) { return ValueTraits<std::vector<Handle<AnimationClip>>>::to(a->clipList()); },
             [](Animation* a, const Value& v) { a->setClips(ValueTraits<std::vector<Handle<AnimationClip>>>::from(v)); },
             kDefault);
  // Marks the field added last as holding asset references, so this must directly follow the
  // "clips" property.
  b.desc().fields.back().elementKind = FieldKind::AssetRef;
}

std::vector<Handle<AnimationClip>> Animation::clipList() const {
  std::vector<Handle<AnimationClip>> out;
  for (auto& s : states_) out.push_back(s.clip);
  return out;
}

void Animation::setClips(const std::vector<Handle<AnimationClip>>& list) {
  states_.clear();
  for (auto& c : list) {
    if (c) addClip(c.get());
    else logError("[Animation] " + (sceneObject() ? sceneObject()->name() : std::string()) + ": a clip is missing");
  }
}

void Animation::addClip(AnimationClip* c, const std::string& name) {
  if (!c) return;
  const std::string n = name.empty() ? c->clipName() : name;
  // Replacing swaps the clip alone: the state keeps its speed, time and enabled flag, so a playing
  // state carries on in the new clip.
  if (AnimationState* s = state(n)) {
    s->clip = c;
    return;
  }
  AnimationState s;
  s.name = n;
  s.clip = c;
  states_.push_back(s);
}

void Animation::removeClip(const std::string& name) {
  std::erase_if(states_, [&](const AnimationState& s) { return s.name == name; });
  ++generation_;
}

AnimationClip* Animation::getClip(const std::string& name) const {
  for (auto& s : states_)
    if (s.name == name) return s.clip.get();
  return nullptr;
}

// The pointer leads into states_, so adding or removing a clip can leave it dangling; look the
// state up again after such a call.
AnimationState* Animation::state(const std::string& name) {
  for (auto& s : states_)
    if (s.name == name) return &s;
  return nullptr;
}

bool Animation::play(const std::string& name) {
  AnimationState* target = state(name);
  if (!target || !target->clip) {
    logWarning("The animation state " + name + " could not be played because it couldn't be found!");
    return false;
  }
  for (auto& s : states_)
    if (&s != target) s.enabled = false;
  if (!target->enabled) {
    target->enabled = true;
    target->time = 0;
    // Lets the first advance also raise an event placed at exactly time 0.
    target->fresh = true;
  }
  ++generation_;
  return true;
}

bool Animation::play() {
  if (!clip) return false;
  // The default clip need not be in the list: it is added under its own name on first use.
  if (!state(clip->clipName())) addClip(clip.get());
  return play(clip->clipName());
}

bool Animation::crossFade(const std::string& name, float) { return play(name); }

void Animation::stop() {
  for (auto& s : states_) {
    s.enabled = false;
    s.time = 0;
  }
  ++generation_;
}

void Animation::stop(const std::string& name) {
  if (AnimationState* s = state(name)) {
    s->enabled = false;
    s->time = 0;
  }
  ++generation_;
}

bool Animation::isPlaying() const {
  for (auto& s : states_)
    if (s.enabled) return true;
  return false;
}

bool Animation::isPlaying(const std::string& name) const {
  for (auto& s : states_)
    if (s.name == name) return s.enabled;
  return false;
}

void Animation::advance(float dt) {
  const Handle<Animation> self(this);
  // Goes by index because a handler may add or remove states while the loop runs, which would
  // break iterators.
  for (size_t i = 0; i < states_.size(); ++i) {
    AnimationState& s = states_[i];
    if (!s.enabled || !s.clip) continue;
    const double from = s.time;
    const double to = from + double(dt) * s.speed;
    const bool includeStart = s.fresh;
    // Time and flag are stored before events go out, so a handler that stops or restarts the state
    // has the last word.
    s.time = to;
    s.fresh = false;
    Handle<AnimationClip> clipHandle = s.clip;
    const uint64_t gen = generation_;
    if (to >= from && sceneObject()) {
      bool going = raiseClipEvents(sceneObject(), *clipHandle, from, to, includeStart,
                                   [&] { return self && generation_ == gen; });
      if (!self) return;
      if (!going) continue;
    }
    if (i >= states_.size()) return;
    // Fetched again, since a handler that added a clip may have moved the vector's storage and
    // left s dangling.
    AnimationState& after = states_[i];
    // With length 1, a step from 0.9 to 1.1 first raises an event at 1.0, then disables the state
    // and rewinds it.
    if (!after.clip->loop && after.time >= after.clip->length) {
      after.enabled = false;
      after.time = 0;
    }
  }
}

void Animation::update() { advance(Time::deltaTime()); }

void Animation::onEnable() {
  if (playAutomatically && clip) play();
}

}  // namespace engine
