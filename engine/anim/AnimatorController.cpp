/*
 * Turns serialized arrays into an animator controller's layers, states, clips, parameters and
 * transitions, and answers lookups on them. Property setters check the records and pass accepted
 * ones to the same add methods that code can call directly; a record that fails its checks is
 * logged and skipped while the rest still load. Layers come into being on demand through layerAt,
 * so layer names, states and transitions may arrive in any order. The override controller keeps no
 * copy of its base: it forwards reads to it and substitutes clips by name at lookup time.
 */
#include "engine/anim/AnimatorController.h"

#include <algorithm>

#include "engine/core/Log.h"

namespace engine {
namespace {
// A value that is not an array reads as an empty one, so callers can loop or test the size without
// a type check first. The result is a reference, so v must outlive its use.
const ValueArray& rec(const Value& v) {
  static const ValueArray none;
  return v.isArray() ? v.asArray() : none;
}
std::string text(const ValueArray& a, size_t i, const std::string& dflt = {}) {
  return i < a.size() && a[i].isString() ? a[i].asString() : dflt;
}
// A missing or non-numeric field yields dflt instead of an error, which is what makes trailing
// record fields optional.
float number(const ValueArray& a, size_t i, float dflt) { return i < a.size() && a[i].isNumber() ? float(a[i].asNumber()) : dflt; }

void bad(const AnimatorController* c, const char* what, const Value& v) {
  logError("[AnimatorController] " + c->name() + ": bad " + what + " entry " + v.toText());
}

// Float is returned for unknown text as well, so callers must test ok and not the result.
AnimatorParameterType parameterType(const std::string& s, bool& ok) {
  ok = true;
  if (s == "float") return AnimatorParameterType::Float;
  if (s == "int") return AnimatorParameterType::Int;
  if (s == "bool") return AnimatorParameterType::Bool;
  if (s == "trigger") return AnimatorParameterType::Trigger;
  ok = false;
  return AnimatorParameterType::Float;
}

// Empty text counts as If with ok true, so a transition record may leave its mode out; other
// unknown text clears ok.
ConditionMode conditionMode(const std::string& s, bool& ok) {
  ok = true;
  if (s == "if" || s.empty()) return ConditionMode::If;
  if (s == "ifnot") return ConditionMode::IfNot;
  if (s == "greater") return ConditionMode::Greater;
  if (s == "less") return ConditionMode::Less;
  if (s == "equals") return ConditionMode::Equals;
  if (s == "notequal") return ConditionMode::NotEqual;
  ok = false;
  return ConditionMode::If;
}
}  // namespace

AnimatorController::~AnimatorController() = default;

void AnimatorController::describe(ClassBuilder<AnimatorController>& b) {
  // Records are arrays; see docs/component-fields.md.
  b.property("layers", FieldKind::Array, [](AnimatorController*) { return Value(); },
             [](AnimatorController* c, const Value& v) {
               int i = 0;
               // The position is the layer index: two names rename or create layers 0 and 1.
               for (auto& e : rec(v)) c->setLayerName(i++, e.toText());
             },
             kSerialized);
  b.property("clips", FieldKind::Array, [](AnimatorController*) { return Value(); },
             [](AnimatorController* c, const Value& v) {
               for (auto& e : rec(v)) {
                 auto& a = rec(e);
                 if (a.empty() || !a[0].isString()) {
                   bad(c, "clip", e);
                   continue;
                 }
                 // The record is name, length, loop, events. With only a name, the clip gets
                 // length 1, does not loop and has no events.
                 AnimationClip* clip = c->addClip(a[0].asString(), number(a, 1, 1), a.size() > 2 && a[2].asBool());
                 if (a.size() > 3) {
                   for (auto& ev : rec(a[3])) {
                     auto& x = rec(ev);
                     if (x.size() < 2 || !x[0].isNumber() || !x[1].isString()) {
                       bad(c, "event", ev);
                       continue;
                     }
                     // The optional third field is kept as text whatever its type; without it the
                     // event carries empty text.
                     clip->addEvent({float(x[0].asNumber()), x[1].asString(), x.size() > 2 ? x[2].toText() : ""});
                   }
                 }
               }
             },
             kSerialized);
  b.property("states", FieldKind::Array, [](AnimatorController*) { return Value(); },
             [](AnimatorController* c, const Value& v) {
               for (auto& e : rec(v)) {
                 auto& a = rec(e);
                 // The index is bounded to 0..63 before it reaches addState, because layerAt
                 // creates every layer up to the number it is given.
                 if (a.size() < 2 || !a[0].isNumber() || !a[1].isString() || a[0].asInt() < 0 || a[0].asInt() > 63) {
                   bad(c, "state", e);
                   continue;
                 }
                 c->addState(int(a[0].asInt()), a[1].asString(), text(a, 2), number(a, 3, 1));
               }
             },
             kSerialized);
  b.property("parameters", FieldKind::Array, [](AnimatorController*) { return Value(); },
             [](AnimatorController* c, const Value& v) {
               for (auto& e : rec(v)) {
                 auto& a = rec(e);
                 bool typeOk = false;
                 // Parsing before the size check works because text gives an empty string for a
                 // missing field, which parameterType rejects.
                 auto type = parameterType(text(a, 1), typeOk);
                 if (a.size() < 2 || !a[0].isString() || !typeOk) {
                   bad(c, "parameter", e);
                   continue;
                 }
                 // Defaults are stored as float for every parameter type: true becomes 1, false 0,
                 // and a value that is neither bool nor number 0.
                 float dflt = a.size() > 2 ? (a[2].isBool() ? float(a[2].asBool()) : number(a, 2, 0)) : 0;
                 c->addParameter(a[0].asString(), type, dflt);
               }
             },
             kSerialized);
  b.property("transitions", FieldKind::Array, [](AnimatorController*) { return Value(); },
             [](AnimatorController* c, const Value& v) {
               for (auto& e : rec(v)) {
                 auto& a = rec(e);
                 // Layer, from and to are required. For example, [0, "Idle", "Run"] gives duration
                 // 0.1, exit time -1, no parameter, mode If and threshold 0.
                 bool ok = a.size() >= 3 && a[0].isNumber() && a[0].asInt() >= 0 && a[0].asInt() <= 63 && a[2].isString();
                 AnimatorTransition t;
                 if (ok) {
                   t.from = text(a, 1);
                   t.to = a[2].asString();
                   t.duration = number(a, 3, 0.1f);
                   t.exitTime = number(a, 4, -1);
                   t.parameter = text(a, 5);
                   t.mode = conditionMode(text(a, 6), ok);
                   t.threshold = number(a, 7, 0);
                 }
                 // Tested a second time because conditionMode may have cleared ok on an unknown
                 // mode.
                 if (!ok) {
                   bad(c, "transition", e);
                   continue;
                 }
                 c->addTransition(int(a[0].asInt()), t);
               }
             },
             kSerialized);
}

// The returned reference is good only until another layer is added, since growing layers_ can move
// its elements.
AnimatorLayer& AnimatorController::layerAt(int layer) {
  layer = std::max(0, layer);
  // Fills the gap as well as the requested layer: asking an empty controller for 2 creates "Base
  // Layer", "Layer 1" and "Layer 2".
  while (static_cast<int>(layers_.size()) <= layer)
    layers_.push_back({layers_.empty() ? "Base Layer" : "Layer " + std::to_string(layers_.size()), {}, {}});
  return layers_[static_cast<size_t>(layer)];
}

AnimationClip* AnimatorController::addClip(const std::string& name, float length, bool loop) {
  // Each clip has its own allocation, so the returned pointer stays valid as the list grows. Names
  // are not checked for duplicates.
  ownClips_.push_back(std::make_unique<AnimationClip>(name, length, loop));
  ownClips_.back()->setName(name);
  return ownClips_.back().get();
}

void AnimatorController::addState(int layer, const std::string& state, const std::string& clip, float speed) {
  auto& l = layerAt(layer);
  // State names are unique within a layer, not across layers; on a duplicate the first state stays
  // as it was.
  for (auto& s : l.states)
    if (s.name == state) {
      logError("[AnimatorController] " + name() + ": state " + state + " is already on layer " + std::to_string(layer));
      return;
    }
  l.states.push_back({state, clip, speed});
}

void AnimatorController::addParameter(const std::string& n, AnimatorParameterType type, float defaultValue) {
  parameters_.push_back({n, type, defaultValue});
}

void AnimatorController::addTransition(int layer, AnimatorTransition t) { layerAt(layer).transitions.push_back(std::move(t)); }

void AnimatorController::setLayerName(int layer, const std::string& n) { layerAt(layer).name = n; }

std::vector<AnimationClip*> AnimatorController::animationClips() const {
  std::vector<AnimationClip*> out;
  for (auto& c : ownClips_) out.push_back(c.get());
  return out;
}

AnimationClip* AnimatorController::findClip(const std::string& clipName) const {
  // With several clips of the same name, the first in list order wins.
  for (auto* c : animationClips())
    if (c && c->clipName() == clipName) return c;
  return nullptr;
}

void AnimatorOverrideController::describe(ClassBuilder<AnimatorOverrideController>& b) {
  b.asset("runtimeAnimatorController", &AnimatorOverrideController::base_);
}

void AnimatorOverrideController::setOverride(const std::string& original, AnimationClip* replacement) {
  // A null replacement removes the override, so the base clip plays again.
  if (replacement) overrides_[original] = replacement;
  else overrides_.erase(original);
}

const std::vector<AnimatorLayer>& AnimatorOverrideController::layers() const {
  // The function returns a reference, so the empty result for a missing base needs static storage.
  static const std::vector<AnimatorLayer> none;
  return base_ ? base_->layers() : none;
}

const std::vector<AnimatorParameter>& AnimatorOverrideController::parameters() const {
  static const std::vector<AnimatorParameter> none;
  return base_ ? base_->parameters() : none;
}

std::vector<AnimationClip*> AnimatorOverrideController::animationClips() const {
  std::vector<AnimationClip*> out;
  if (!base_) return out;
  for (auto* c : base_->animationClips()) {
    auto it = c ? overrides_.find(c->clipName()) : overrides_.end();
    // An override whose clip no longer exists reads null, and the base clip takes its place. Order
    // and count stay those of the base.
    out.push_back(it != overrides_.end() && it->second ? it->second.get() : c);
  }
  return out;
}

AnimationClip* AnimatorOverrideController::findClip(const std::string& clipName) const {
  // Overrides come first, even for a name the base does not have. The base call is virtual, so one
  // override controller can sit on another.
  auto it = overrides_.find(clipName);
  if (it != overrides_.end() && it->second) return it->second.get();
  return base_ ? base_->findClip(clipName) : nullptr;
}

}  // namespace engine
