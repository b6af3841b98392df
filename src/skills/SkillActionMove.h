#pragma once
// Two steps of particular hero skills: the slide, which sends a sliding effect forward from the
// caster and leaves a pull field where it stops, and the mana drain, which sends an orb to every
// enemy near the caster (each turns on the caster and may be silenced) that brings mana back.
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/SceneObject.h"
#include "src/skills/SkillAction.h"

namespace tessar {

class SkillActionEffectMove : public SkillAction {
  ENGINE_CLASS(SkillActionEffectMove, SkillAction)

 public:
  static void describe(engine::ClassBuilder<SkillActionEffectMove>& b);
  static constexpr const char* kSlide = "Arts/FX/Prefab/skillhuman01/human@skill16_02";
  static constexpr const char* kHand = "Arts/FX/Prefab/skillhuman01/human@skill16_03";
  static constexpr const char* kPull = "Arts/FX/Prefab/skillhuman01/human@skill16_01";

  float m_effectTime = 0;
  float m_curTime = 0;
  float m_duration = 1;
  engine::Vec3 ef1Dir{0};
  engine::Handle<engine::SceneObject> m_efObj;
  bool m_bStart = false;
  float m_delayTime = 0;
  float m_curDelayTime = 0;

  void OnPlay() override;
  void OnUpdate(float deltaTime) override;
  void Interrupt() override;
  void OnRelease() override;

 private:
  void onLoaded(Actor& caster);
  void spawnPull(Actor& caster);
};

class SkillActionEffectSM : public SkillAction {
  ENGINE_CLASS(SkillActionEffectSM, SkillAction)

 public:
  static void describe(engine::ClassBuilder<SkillActionEffectSM>& b);
  static constexpr const char* kOrb = "Arts/FX/Prefab/skillhuman01/human@skill14_05";

  std::string m_effectName;
  std::string m_effectPoint;
  bool bAttackRole = false;
  float m_duration = 0;
  float m_curTime = 0;
  int32_t monsterNum = 0;
  int32_t skillLv = 1;
  std::string damage_formula;
  std::vector<engine::Handle<engine::SceneObject>> m_effectObjs;

  void SetAnim(const std::string& effectName) { m_effectName = effectName; }
  void OnPlay() override;
  void OnUpdate(float deltaTime) override;
  void Interrupt() override;
  void OnRelease() override;

 private:
  void onLoaded(Actor& caster);
};

}  // namespace tessar
