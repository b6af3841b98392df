#pragma once
// The animator: plays the states of its controller, one per layer, advanced by game time times
// its speed and the state's speed; cross-fades between states over a time in seconds; raises the
// clips' events on its object; keeps the controller's parameters and takes the transitions they
// and the exit times start.
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "engine/anim/AnimatorController.h"
#include "engine/core/Component.h"

namespace engine {

enum class AnimatorCullingMode { AlwaysAnimate = 0, CullUpdateTransforms = 1, CullCompletely = 2 };

struct AnimatorStateInfo {
  std::string name;  // "" when the layer plays nothing
  float normalizedTime = 0;  // passes of the clip so far; a looping state goes on past 1
  float length = 0;          // seconds of one pass at speed 1
  float speed = 1;
  bool loop = false;
  bool isName(const std::string& n) const { return name == n; }
};

class Animator : public Component {
  ENGINE_CLASS(Animator, Component)

 public:
  // Normalised time meaning "not given": Play keeps the time of a state that is already playing,
  // any other state starts from its beginning.
  static constexpr float kNoTime = -std::numeric_limits<float>::infinity();

  Animator() = default;
  static void describe(ClassBuilder<Animator>& b);

  AnimatorController* controller() const { return controller_.get(); }
  // Swapping the controller starts every layer over in its default state.
  void setController(AnimatorController* c);
  Avatar* avatar() const { return avatar_.get(); }
  void setAvatar(Avatar* a) { avatar_ = a; }
  float speed = 1;
  AnimatorCullingMode cullingMode = AnimatorCullingMode::AlwaysAnimate;

  // layer -1: the first layer that has the state. False (and a warning) when no such state.
  bool play(const std::string& state, int layer = -1, float normalizedTime = kNoTime);
  // Blends from the current state into `state` over `duration` seconds; the new state runs during
  // the blend and becomes current when it ends. Asking for the state that is already playing (or
  // already being blended to) with no time given changes nothing.
  bool crossFade(const std::string& state, float duration, int layer = -1, float normalizedTime = kNoTime);

  int layerCount() const;
  std::string layerName(int layer) const;
  int layerIndex(const std::string& name) const;  // -1 when none
  bool hasState(int layer, const std::string& state) const;
  bool isInTransition(int layer) const;
  AnimatorStateInfo currentState(int layer) const;
  AnimatorStateInfo nextState(int layer) const;  // empty name when not in a transition
  std::vector<AnimationClip*> animationClips() const;

  // Parameters; an unknown name is logged and reads 0 / false.
  void setFloat(const std::string& name, float v);
  float getFloat(const std::string& name) const;
  void setInteger(const std::string& name, int v);
  int getInteger(const std::string& name) const;
  void setBool(const std::string& name, bool v);
  bool getBool(const std::string& name) const;
  void setTrigger(const std::string& name);
  void resetTrigger(const std::string& name);
  bool hasParameter(const std::string& name) const;

  // Moves every layer by dt seconds before the speeds are applied (update() passes the frame's
  // game time).
  void advance(float dt);
  void update() override;

 private:
  struct Playback {
    int state = -1;
    double time = 0;  // seconds into the state, at the state's own rate
    bool fresh = true;  // no step taken yet: an event at the start time still counts
  };
  struct LayerRun {
    Playback cur, next;
    bool inTransition = false;
    float transitionDuration = 0;
    float transitionElapsed = 0;
    uint64_t generation = 0;
  };
  struct Param {
    AnimatorParameterType type;
    float value;
  };

  void ensureRuntime() const;
  int findLayerWithState(const std::string& state, int layer) const;
  void warnStateNotFound(const std::string& state, int layer) const;
  int stateIndex(int layer, const std::string& state) const;
  const AnimatorState* stateAt(int layer, int index) const;
  float stateLength(const AnimatorState* s) const;
  AnimatorStateInfo info(int layer, const Playback& p) const;
  double startTime(int layer, int index, float normalizedTime, const Playback* keepFrom) const;
  // False when an event changed the layer's play or the object went away.
  bool step(int layer, Playback& p, double dt);
  void takeTransitions(int layer);
  bool conditionHolds(const AnimatorTransition& t) const;
  Param* param(const std::string& name, AnimatorParameterType want, const char* op);
  const Param* param(const std::string& name) const;

  Handle<AnimatorController> controller_;
  Handle<Avatar> avatar_;
  mutable ObjectId builtFor_;
  mutable std::vector<LayerRun> layers_;
  mutable std::map<std::string, Param> params_;
};

}  // namespace engine
