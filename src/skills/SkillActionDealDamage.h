#pragma once
// The step that decides who a skill hits and when: at each hit frame it gathers the defenders (a
// sector around the main effect of the skill's effect step, or the single target), damages scene
// entities directly, hands the rest to Lua and shakes the camera a moment later. The hit runs as a
// routine on the battle object, so it completes after the step or the skill ended.
#include <string>
#include <vector>

#include "src/skills/SkillAction.h"

namespace tessar {

class SkillActionDealDamage : public SkillAction {
  ENGINE_CLASS(SkillActionDealDamage, SkillAction)

 public:
  static void describe(engine::ClassBuilder<SkillActionDealDamage>& b);

  struct shakeParam {
    int32_t key = 0;  // 1: only when the hit found a defender
    float frame = 0;  // frame number as added; seconds once a play converted it
    float x = 0;
    float y = 0;
    float time = 0;
  };

  std::string m_hitFrame;
  int32_t m_aoeType = 0;
  std::string m_aoeRange;
  engine::Handle<SkillAction> m_effectAction;
  float m_curTime = 0;
  float attackDis = 0;
  float attackAngle = 0;
  int32_t damageType = 0;
  std::string m_damageFunc;
  bool bAttackRole = false;
  bool bShowRange = false;
  float m_scale = 1;
  int32_t skill_casttype = 0;
  std::vector<shakeParam> shakeParams;   // this play's shakes still to come, times in seconds
  std::vector<shakeParam> shakeParams2;  // as the script added them, by frame number
  std::vector<float> m_hitTime;

  // Kept by frame number: a play converts shakes and hits together, with the same attack speed.
  void addShakeParam(int32_t key, float frame, float x, float y, float time);
  void OnPlay() override;
  void OnUpdate(float deltaTime) override;
  void Interrupt() override;

 private:
  void startHit(float t);
  float frameToSeconds(float frame, float atkSpeed) const;
};

}  // namespace tessar
