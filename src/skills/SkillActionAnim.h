#pragma once
// The animation step (the skill's clip on the caster, the turn to the target, the forward move
// window, the blink and the target drop of particular skills) and the summon step.
#include <string>

#include "src/skills/SkillAction.h"

namespace tessar {

class SkillActionPlayAnim : public SkillAction {
  ENGINE_CLASS(SkillActionPlayAnim, SkillAction)

 public:
  static void describe(engine::ClassBuilder<SkillActionPlayAnim>& b);
  float m_fadeTime = 0;
  std::string m_animName;
  float m_startTime = 0;
  float m_length = 0;
  float m_startMoveTime = 0;
  float m_endMoveTime = 0;
  std::string m_moveParam;
  float m_moveSpeed = 0;

  void SetAnim(const std::string& animName) { m_animName = animName; }
  void OnInit() override { SkillAction::OnInit(); }
  void OnPlay() override;
  void OnUpdate(float deltaTime) override;
  void Interrupt() override;
  // Walkable ground under the point: a ray from 5 above, 10 long, on "walkable".
  static bool canMove(const engine::Vec3& pos);

 private:
  void blink(Actor& caster);
  bool hasWindow_ = false;
};

class SkillActionSummon : public SkillAction {
  ENGINE_CLASS(SkillActionSummon, SkillAction)

 public:
  static void describe(engine::ClassBuilder<SkillActionSummon>& b);
  int32_t _petId = 0;
  float _duration = 0;
  void OnPlay() override;
  void OnUpdate(float deltaTime) override;
  void Interrupt() override;
};

}  // namespace tessar
