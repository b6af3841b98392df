#pragma once
// An animator controller: layers of named states, each playing a clip at a speed, the clips it
// owns, its parameters and the transitions between states that parameters and exit times start.
// Loaded as a data asset (see docs/component-fields.md) or built in code.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/AnimationClip.h"
#include "engine/core/ClassDesc.h"
#include "engine/core/Object.h"

namespace engine {

enum class AnimatorParameterType { Float = 1, Int = 3, Bool = 4, Trigger = 9 };

struct AnimatorParameter {
  std::string name;
  AnimatorParameterType type = AnimatorParameterType::Float;
  float defaultValue = 0;
};

enum class ConditionMode { If = 1, IfNot = 2, Greater = 3, Less = 4, Equals = 6, NotEqual = 7 };

struct AnimatorTransition {
  std::string from;  // "" for any state
  std::string to;
  float duration = 0.1f;  // seconds
  float exitTime = -1;    // normalised time of `from` before which it may not start; -1: none
  std::string parameter;  // "" for none
  ConditionMode mode = ConditionMode::If;
  float threshold = 0;
};

struct AnimatorState {
  std::string name;
  std::string clip;  // clip name; "" for an empty state
  float speed = 1;
};

struct AnimatorLayer {
  std::string name;
  std::vector<AnimatorState> states;  // the first is the layer's default state
  std::vector<AnimatorTransition> transitions;
};

class AnimatorController : public Object {
  ENGINE_CLASS(AnimatorController, Object)

 public:
  AnimatorController() = default;
  ~AnimatorController() override;
  static void describe(ClassBuilder<AnimatorController>& b);

  // Building in code. addState makes the layer when it does not exist yet.
  AnimationClip* addClip(const std::string& name, float length, bool loop);
  void addState(int layer, const std::string& state, const std::string& clip, float speed = 1);
  void addParameter(const std::string& name, AnimatorParameterType type, float defaultValue = 0);
  void addTransition(int layer, AnimatorTransition t);
  void setLayerName(int layer, const std::string& name);

  virtual const std::vector<AnimatorLayer>& layers() const { return layers_; }
  virtual const std::vector<AnimatorParameter>& parameters() const { return parameters_; }
  // Every clip the states use, in the order they were added.
  virtual std::vector<AnimationClip*> animationClips() const;
  virtual AnimationClip* findClip(const std::string& clipName) const;

 protected:
  AnimatorLayer& layerAt(int layer);
  std::vector<AnimatorLayer> layers_;
  std::vector<AnimatorParameter> parameters_;
  std::vector<std::unique_ptr<AnimationClip>> ownClips_;
};

// A controller that takes the states of another and can swap clips for its own. Pointed at a
// controller, it also serves to read that controller's clips.
class AnimatorOverrideController : public AnimatorController {
  ENGINE_CLASS(AnimatorOverrideController, AnimatorController)

 public:
  AnimatorOverrideController() = default;
  static void describe(ClassBuilder<AnimatorOverrideController>& b);

  AnimatorController* runtimeAnimatorController() const { return base_.get(); }
  void setRuntimeAnimatorController(AnimatorController* c) { base_ = c; }
  // Plays `replacement` wherever the base controller plays the clip named `original`.
  void setOverride(const std::string& original, AnimationClip* replacement);

  const std::vector<AnimatorLayer>& layers() const override;
  const std::vector<AnimatorParameter>& parameters() const override;
  std::vector<AnimationClip*> animationClips() const override;
  AnimationClip* findClip(const std::string& clipName) const override;

 private:
  Handle<AnimatorController> base_;
  std::map<std::string, Handle<AnimationClip>> overrides_;
};

// An avatar maps a skeleton for an animator; here it is only an identity that can be swapped.
class Avatar : public Object {
  ENGINE_CLASS(Avatar, Object)

 public:
  Avatar() = default;
};

}  // namespace engine
