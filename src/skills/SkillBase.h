#pragma once
// One skill of one actor: its data, usability, cast (cooldown, cost, notice to Lua), the frame step
// of its step list, the end test for chaining and its end. Lua builds skills; the caster's skill
// table and Lua share ownership, and `m_attacker` is a back-reference.
#include <string>
#include <vector>

#include "engine/core/SceneObject.h"
#include "engine/core/Shared.h"
#include "src/skills/SkillAction.h"

namespace tessar {

class Actor;

class SkillBase : public engine::SharedObject {
  ENGINE_CLASS(SkillBase, engine::SharedObject)

 public:
  static void describe(engine::ClassBuilder<SkillBase>& b);

  int32_t m_skillID = 0;
  float m_maxCd = 0;
  bool m_bRequireTarget = false;
  float m_cd = 0;
  float m_actionDuration = 0;
  engine::Handle<Actor> m_attacker;
  bool m_bNormalSkill = false;
  engine::Handle<engine::SceneObject> m_attacked;
  bool m_isPlaying = false;
  bool m_bCanMove = false;
  int32_t m_trigger_effect = -1;
  int32_t m_trigger_value1 = 0;
  int32_t m_skillType = 0;
  float m_moveStartTime = 0;
  float m_moveEndTime = 0;
  std::string m_animName;
  std::vector<engine::Strong<SkillAction>> m_listAction;
  int32_t m_skillLevel = 0;
  int32_t m_consumeType = 0;
  int32_t m_consumeValue = 0;
  float m_skillDis = 0;
  float m_scale = 1;
  float m_startTime = 0;

  int32_t isMagicEnough();
  bool canUseSkill();
  bool isInRange();
  void InterruptSkill();
  void AddAction(SkillAction* action);
  virtual void Reset();
  float GetAnimDuration();
  virtual void Play();
  bool UpdateAction(float deltaTime);
  bool isSkillEnd();
  bool canInterrput(int nextId) const;
  void DoEnd();

 private:
  // The caster, or null with one log line per skill while it is missing.
  Actor* liveCaster(const char* op);
  bool warnedNoCaster_ = false;
};

// Declared for scripts that look it up; it holds nothing and nothing uses it.
class SkillSystem {};

}  // namespace tessar
