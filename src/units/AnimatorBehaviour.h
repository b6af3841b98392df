#pragma once
// The animator wrapper of a battle model: plays, cross-fades and sets the speed on the model's
// animator and on the animators of the parts dressed onto it, and switches the actor's action
// effects when a state plays. Without an animator or controller every call is a no-op (0 or null),
// logged once.
#include <functional>
#include <string>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorController.h"
#include "engine/core/Component.h"
#include "engine/render/Material.h"

namespace tessar {

class AnimatorBehaviour : public engine::Component {
  ENGINE_CLASS(AnimatorBehaviour, engine::Component)

 public:
  static void describe(engine::ClassBuilder<AnimatorBehaviour>& b);

  engine::Handle<engine::Animator> m_animator;
  std::vector<engine::Handle<engine::Animator>> m_listChildAnimator;

  void awake() override;
  void AddAnimator(engine::Animator* ani);
  void RemoveAnimator(engine::Animator* ani);
  void SetSpeed(float speed);
  float speed() const;
  void Play(const std::string& stateName, int layer = -1, float normalizedTime = 0);
  void CrossFade(const std::string& stateName, float transitionDuration, int layer = -1,
                 float normalizedTime = engine::Animator::kNoTime);
  float GetAnimLen(const std::string& animName);
  engine::AnimationClip* GetAnimByName(const std::string& name);

 private:
  engine::Animator* model(const char* op);
  bool warned_ = false;
};

// Relays an animation event "onEvent" to a callback set by code.
class AnimationEventLisiener : public engine::Component {
  ENGINE_CLASS(AnimationEventLisiener, engine::Component)

 public:
  static void describe(engine::ClassBuilder<AnimationEventLisiener>& b);
  std::function<void(const std::string&)> CallBack;
  void onEvent(const std::string& s) {
    if (CallBack) CallBack(s);
  }
};

// Flashes the model's materials red for a moment when it is hit.
class HurtColor : public engine::Component {
  ENGINE_CLASS(HurtColor, engine::Component)

 public:
  static void describe(engine::ClassBuilder<HurtColor>& b);
  std::vector<engine::Handle<engine::Material>> m_ActorMaterials;
  engine::Color m_HurtOldColor{128 / 255.f, 128 / 255.f, 128 / 255.f, 1};
  engine::Color m_HurtColor{1, 0, 0, 1};
  float m_ColorKeepTime = 0.3f;
  bool m_IsHurting = false;
  float m_CurrTime = 0;

  void start() override;
  void fixedUpdate() override;
  void onDestroy() override;
  void ShowHurtColor();
  void SetMatColor(const engine::Color& clr);
  void collectMaterials();
};

}  // namespace tessar
