/*
 * Runs one playback per controller layer, plus a second one while a cross-fade lasts. Public calls
 * reach the mutable runtime data through ensureRuntime, which builds it on demand and rebuilds it
 * when the controller's id changes. On each update, advance steps the current state, then the one
 * being faded to, closes a finished fade and finally looks for a transition to start. Clip events
 * raised along the way may call play, crossFade or setController, so each layer has a generation
 * counter that play and crossFade raise, and the stepping code checks it before it goes on.
 */
#include "engine/anim/Animator.h"

#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"

namespace engine {
namespace {
// Tests for kNoTime, which is negative infinity; any finite time, even a negative one, counts as
// given.
bool noTime(float t) { return std::isinf(t) && t < 0; }
}  // namespace

void Animator::describe(ClassBuilder<Animator>& b) {
  b.asset("controller", &Animator::controller_);
  b.asset("avatar", &Animator::avatar_);
  b.field("speed", &Animator::speed);
  b.field("cullingMode", &Animator::cullingMode);
}

void Animator::setController(AnimatorController* c) {
  controller_ = c;
  // Forgetting the old id along with the layers makes ensureRuntime start afresh even when the
  // same controller is set again.
  builtFor_ = {};
  layers_.clear();
  params_.clear();
  ensureRuntime();
}

// Const so that plain queries can trigger the build. Comparing ids also catches a controller_ that
// was assigned without going through setController.
void Animator::ensureRuntime() const {
  const ObjectId want = controller_ ? controller_->id() : ObjectId{};
  if (builtFor_ != want) {
    builtFor_ = want;
    layers_.clear();
    params_.clear();
  }
  if (!controller_) return;
  // A controller built in code may grow after it was given to the animator.
  auto& ls = controller_->layers();
  if (layers_.size() < ls.size()) layers_.resize(ls.size());
  for (size_t i = 0; i < ls.size(); ++i)
    if (layers_[i].cur.state < 0 && !ls[i].states.empty()) layers_[i].cur = Playback{0, 0, true};
  if (params_.size() != controller_->parameters().size())
    for (auto& p : controller_->parameters()) params_.try_emplace(p.name, Param{p.type, p.defaultValue});
}

int Animator::layerCount() const {
  ensureRuntime();
  return static_cast<int>(layers_.size());
}

std::string Animator::layerName(int layer) const {
  if (!controller_ || layer < 0 || layer >= static_cast<int>(controller_->layers().size())) return {};
  return controller_->layers()[static_cast<size_t>(layer)].name;
}

int Animator::layerIndex(const std::string& n) const {
  if (!controller_) return -1;
  auto& ls = controller_->layers();
  for (size_t i = 0; i < ls.size(); ++i)
    if (ls[i].name == n) return static_cast<int>(i);
  return -1;
}

int Animator::stateIndex(int layer, const std::string& state) const {
  if (!controller_ || layer < 0 || layer >= static_cast<int>(controller_->layers().size())) return -1;
  auto& st = controller_->layers()[static_cast<size_t>(layer)].states;
  for (size_t i = 0; i < st.size(); ++i)
    if (st[i].name == state) return static_cast<int>(i);
  return -1;
}

const AnimatorState* Animator::stateAt(int layer, int index) const {
  if (!controller_ || layer < 0 || index < 0 || layer >= static_cast<int>(controller_->layers().size())) return nullptr;
  auto& st = controller_->layers()[static_cast<size_t>(layer)].states;
  return index < static_cast<int>(st.size()) ? &st[static_cast<size_t>(index)] : nullptr;
}

// A state without a findable clip counts as one second long, so its normalised time equals its
// seconds and exit times still work on it.
float Animator::stateLength(const AnimatorState* s) const {
  if (!s) return 0;
  AnimationClip* clip = s->clip.empty() ? nullptr : controller_->findClip(s->clip);
  return clip ? clip->length : 1.f;
}

bool Animator::hasState(int layer, const std::string& state) const { return stateIndex(layer, state) >= 0; }

// Every play request passes through here, so the runtime layers exist by the time the caller
// indexes them with the result. An explicit layer is the only one searched.
int Animator::findLayerWithState(const std::string& state, int layer) const {
  ensureRuntime();
  if (layer >= 0) return layer < static_cast<int>(layers_.size()) && hasState(layer, state) ? layer : -1;
  for (int l = 0; l < static_cast<int>(layers_.size()); ++l)
    if (hasState(l, state)) return l;
  return -1;
}

bool Animator::isInTransition(int layer) const {
  ensureRuntime();
  return layer >= 0 && layer < static_cast<int>(layers_.size()) && layers_[static_cast<size_t>(layer)].inTransition;
}

AnimatorStateInfo Animator::info(int layer, const Playback& p) const {
  AnimatorStateInfo out;
  const AnimatorState* s = stateAt(layer, p.state);
  if (!s) return out;
  out.name = s->name;
  out.length = stateLength(s);
  // Not wrapped: 3 seconds into a clip of length 2 gives 1.5. A clip of zero length stays at 0
  // instead of dividing by zero.
  out.normalizedTime = out.length > 0 ? static_cast<float>(p.time / out.length) : 0.f;
  out.speed = s->speed;
  AnimationClip* clip = s->clip.empty() ? nullptr : controller_->findClip(s->clip);
  out.loop = clip && clip->loop;
  return out;
}

AnimatorStateInfo Animator::currentState(int layer) const {
  ensureRuntime();
  if (layer < 0 || layer >= static_cast<int>(layers_.size())) return {};
  return info(layer, layers_[static_cast<size_t>(layer)].cur);
}

AnimatorStateInfo Animator::nextState(int layer) const {
  ensureRuntime();
  if (layer < 0 || layer >= static_cast<int>(layers_.size()) || !layers_[static_cast<size_t>(layer)].inTransition)
    return {};
  return info(layer, layers_[static_cast<size_t>(layer)].next);
}

std::vector<AnimationClip*> Animator::animationClips() const {
  return controller_ ? controller_->animationClips() : std::vector<AnimationClip*>{};
}

double Animator::startTime(int layer, int index, float normalizedTime, const Playback* keepFrom) const {
  // With no time given, only the state already playing keeps its place; another one starts at 0. A
  // given 0.5 on a clip of length 2 means 1 second.
  if (noTime(normalizedTime)) return keepFrom && keepFrom->state == index ? keepFrom->time : 0.0;
  return double(normalizedTime) * stateLength(stateAt(layer, index));
}

void Animator::warnStateNotFound(const std::string& state, int layer) const {
  logWarning("Animator on '" + (sceneObject() ? sceneObject()->name() : std::string()) + "': state \"" + state +
             "\" not found" + (layer >= 0 ? " on layer " + std::to_string(layer) : std::string()));
}

bool Animator::play(const std::string& state, int layer, float normalizedTime) {
  const int l = findLayerWithState(state, layer);
  if (l < 0) {
    warnStateNotFound(state, layer);
    return false;
  }
  LayerRun& run = layers_[static_cast<size_t>(l)];
  const int idx = stateIndex(l, state);
  const bool keep = noTime(normalizedTime) && run.cur.state == idx;
  Playback p;
  p.state = idx;
  p.time = startTime(l, idx, normalizedTime, &run.cur);
  // A state that keeps its time keeps its flag as well; otherwise an event at its present time
  // could be raised twice.
  p.fresh = keep ? run.cur.fresh : true;
  run.cur = p;
  // A hard switch drops a running fade, even when the current state is the one asked for.
  run.inTransition = false;
  run.next = {};
  // Tells a step that is raising events on this layer that its playback has been replaced.
  ++run.generation;
  return true;
}

bool Animator::crossFade(const std::string& state, float duration, int layer, float normalizedTime) {
  const int l = findLayerWithState(state, layer);
  if (l < 0) {
    warnStateNotFound(state, layer);
    return false;
  }
  LayerRun& run = layers_[static_cast<size_t>(l)];
  const int idx = stateIndex(l, state);
  if (noTime(normalizedTime)) {
    // These early exits leave the generation alone, so code may ask for the same state on every
    // frame without disturbing it.
    if (!run.inTransition && run.cur.state == idx) return true;
    if (run.inTransition && run.next.state == idx) return true;
  }
  // Nothing to fade from, or no time to fade in: switch at once on the layer already found.
  if (duration <= 0 || run.cur.state < 0) return play(state, l, normalizedTime);
  // A fade from A to B interrupted by C goes on from B to C; B keeps its time and A is dropped.
  if (run.inTransition) run.cur = run.next;
  run.next = {idx, noTime(normalizedTime) ? 0.0 : double(normalizedTime) * stateLength(stateAt(l, idx)), true};
  run.inTransition = true;
  run.transitionDuration = duration;
  run.transitionElapsed = 0;
  ++run.generation;
  return true;
}

bool Animator::step(int layer, Playback& p, double dt) {
  const AnimatorState* s = stateAt(layer, p.state);
  if (!s) return true;
  const double from = p.time;
  // dt already includes the animator's speed. A frame of 0.1 at animator speed 2 arrives as 0.2,
  // and a state speed of 1.5 moves the time by 0.3.
  const double to = from + dt * s->speed;
  const bool includeStart = p.fresh;
  // Must be written before events are raised: a handler may put a new playback in this slot, and p
  // may no longer be valid afterwards.
  p.time = to;
  p.fresh = false;
  AnimationClip* clip = s->clip.empty() ? nullptr : controller_->findClip(s->clip);
  // Playing backwards moves the time but raises no events.
  if (!clip || to < from || !sceneObject()) return true;
  const uint64_t gen = layers_[static_cast<size_t>(layer)].generation;
  const ObjectId built = builtFor_;
  const Handle<Animator> self(this);
  return raiseClipEvents(sceneObject(), *clip, from, to, includeStart, [&] {
    // self comes first because the other tests read members of the animator, which a handler may
    // have destroyed.
    return self && builtFor_ == built && layer < static_cast<int>(layers_.size()) &&
           layers_[static_cast<size_t>(layer)].generation == gen;
  });
}

void Animator::advance(float dt) {
  ensureRuntime();
  if (!controller_) return;
  const Handle<Animator> self(this);
  const ObjectId built = builtFor_;
  const double d = double(dt) * speed;
  for (size_t l = 0; l < layers_.size(); ++l) {
    const int li = static_cast<int>(l);
    const uint64_t gen = layers_[l].generation;
    auto same = [&] { return self && builtFor_ == built && l < layers_.size() && layers_[l].generation == gen; };
    if (!step(li, layers_[l].cur, d)) {
      // Without the animator or with another controller, the remaining layers are not the ones
      // this loop began with. A mere change of play on this layer only ends its own turn.
      if (!self || builtFor_ != built) return;
      continue;
    }
    if (!same()) continue;
    if (layers_[l].inTransition) {
      if (!step(li, layers_[l].next, d)) {
        if (!self || builtFor_ != built) return;
        continue;
      }
      if (!same()) continue;
      LayerRun& run = layers_[l];
      // Counts in animator time, without the state's speed, and by absolute value so that a fade
      // also ends at negative speed. With duration 0.3 and steps of 0.2, it ends on the second
      // step.
      run.transitionElapsed += static_cast<float>(std::fabs(d));
      if (run.transitionElapsed >= run.transitionDuration) {
        // The new state carries on from the time it reached during the fade, so its early events
        // are not repeated.
        run.cur = run.next;
        run.next = {};
        run.inTransition = false;
      }
    }
    takeTransitions(li);
  }
}

void Animator::update() { advance(Time::deltaTime()); }

// Bools and triggers are stored as 0 or 1, so all modes compare one float. An unknown parameter
// never holds.
bool Animator::conditionHolds(const AnimatorTransition& t) const {
  const Param* p = param(t.parameter);
  if (!p) return false;
  switch (t.mode) {
    case ConditionMode::If: return p->value != 0;
    case ConditionMode::IfNot: return p->value == 0;
    case ConditionMode::Greater: return p->value > t.threshold;
    case ConditionMode::Less: return p->value < t.threshold;
    case ConditionMode::Equals: return p->value == t.threshold;
    case ConditionMode::NotEqual: return p->value != t.threshold;
  }
  return false;
}

// Transitions are tried in listed order and the first that passes wins, so at most one starts per
// call and none during a fade.
void Animator::takeTransitions(int layer) {
  if (layer >= static_cast<int>(layers_.size()) || layers_[static_cast<size_t>(layer)].inTransition) return;
  const AnimatorStateInfo cur = currentState(layer);
  if (cur.name.empty()) return;
  for (auto& t : controller_->layers()[static_cast<size_t>(layer)].transitions) {
    if (!t.from.empty() && t.from != cur.name) continue;
    // An empty from matches any state; without this test such a transition would restart its own
    // target again and again.
    if (t.from.empty() && t.to == cur.name) continue;
    // With neither a condition nor an exit time, there is nothing to start it.
    if (t.parameter.empty() && t.exitTime < 0) continue;
    // An exit time of 0.75 on a clip of length 2 is met from 1.5 seconds on. Since the time is not
    // wrapped, it stays met in later passes of a loop.
    if (t.exitTime >= 0 && cur.normalizedTime < t.exitTime) continue;
    if (!t.parameter.empty() && !conditionHolds(t)) continue;
    if (!t.parameter.empty()) {
      auto it = params_.find(t.parameter);
      // A trigger is used up by the transition it starts; other types keep their value.
      if (it != params_.end() && it->second.type == AnimatorParameterType::Trigger) it->second.value = 0;
    }
    // The explicit 0 counts as a given time, so a transition back into the same state restarts it.
    crossFade(t.to, t.duration, layer, 0);
    return;
  }
}

// The reading side returns null without a log line, which lets hasParameter probe for a name
// quietly.
const Animator::Param* Animator::param(const std::string& n) const {
  ensureRuntime();
  auto it = params_.find(n);
  return it == params_.end() ? nullptr : &it->second;
}

// op only names the calling setter in the warning.
Animator::Param* Animator::param(const std::string& n, AnimatorParameterType, const char* op) {
  ensureRuntime();
  auto it = params_.find(n);
  if (it == params_.end()) {
    logWarning(std::string("Animator.") + op + ": parameter '" + n + "' does not exist");
    return nullptr;
  }
  return &it->second;
}

bool Animator::hasParameter(const std::string& n) const { return param(n) != nullptr; }

void Animator::setFloat(const std::string& n, float v) {
  if (auto* p = param(n, AnimatorParameterType::Float, "SetFloat")) p->value = v;
}
float Animator::getFloat(const std::string& n) const {
  auto* p = param(n);
  return p ? p->value : 0.f;
}
void Animator::setInteger(const std::string& n, int v) {
  if (auto* p = param(n, AnimatorParameterType::Int, "SetInteger")) p->value = float(v);
}
int Animator::getInteger(const std::string& n) const {
  auto* p = param(n);
  // The cast drops the fraction: 2.7 reads as 2.
  return p ? static_cast<int>(p->value) : 0;
}
void Animator::setBool(const std::string& n, bool v) {
  if (auto* p = param(n, AnimatorParameterType::Bool, "SetBool")) p->value = v ? 1.f : 0.f;
}
bool Animator::getBool(const std::string& n) const {
  auto* p = param(n);
  return p && p->value != 0;
}
// The value stays 1 until a transition uses it or resetTrigger clears it, so a trigger set during
// a fade waits for the fade to end.
void Animator::setTrigger(const std::string& n) {
  if (auto* p = param(n, AnimatorParameterType::Trigger, "SetTrigger")) p->value = 1;
}
void Animator::resetTrigger(const std::string& n) {
  if (auto* p = param(n, AnimatorParameterType::Trigger, "ResetTrigger")) p->value = 0;
}

}  // namespace engine
