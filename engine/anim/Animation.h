#pragma once
// The older clip-based animation component: a set of clips by name, one playing at a time, each
// with its own playback speed; events of the playing clip are raised like the animator's.
#include <string>
#include <vector>

#include "engine/anim/AnimationClip.h"
#include "engine/core/Component.h"

namespace engine {

// The play of one clip on an animation component.
struct AnimationState {
  std::string name;
  Handle<AnimationClip> clip;
  float speed = 1;
  double time = 0;
  bool enabled = false;
  bool fresh = true;
  float length() const { return clip ? clip->length : 0.f; }
};

class Animation : public Component {
  ENGINE_CLASS(Animation, Component)

 public:
  Animation() = default;
  static void describe(ClassBuilder<Animation>& b);

  // The clip played by play() without a name and, with playAutomatically, on activation.
  Handle<AnimationClip> clip;
  bool playAutomatically = true;

  // Adds (or replaces) a clip under its own name or the one given.
  void addClip(AnimationClip* c, const std::string& name = {});
  void removeClip(const std::string& name);
  AnimationClip* getClip(const std::string& name) const;
  AnimationState* state(const std::string& name);
  int clipCount() const { return static_cast<int>(states_.size()); }

  // Stops the others; a clip that is already playing goes on without rewinding. False (and logged)
  // when there is no clip of that name.
  bool play(const std::string& name);
  bool play();
  bool crossFade(const std::string& name, float fadeLength = 0.3f);
  void stop();
  void stop(const std::string& name);
  bool isPlaying() const;
  bool isPlaying(const std::string& name) const;

  void advance(float dt);
  void update() override;
  void onEnable() override;

 private:
  void setClips(const std::vector<Handle<AnimationClip>>& list);
  std::vector<Handle<AnimationClip>> clipList() const;
  std::vector<AnimationState> states_;
  uint64_t generation_ = 0;
};

}  // namespace engine
