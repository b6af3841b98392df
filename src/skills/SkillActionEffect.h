#pragma once
// The steps that show a skill's effects: the main and secondary effects on the caster or its
// bones (held until the cast ends; the main one is the centre of sector hits), the fire wall's
// burning patches behind a moving caster, an effect on the target or on every enemy in a radius,
// and the toad's one effect for a fixed 2.5 s.
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/SceneObject.h"
#include "src/skills/SkillAction.h"

namespace tessar {

class SkillActionEffect : public SkillAction {
  ENGINE_CLASS(SkillActionEffect, SkillAction)

 public:
  static void describe(engine::ClassBuilder<SkillActionEffect>& b);

  std::string m_effectName;
  float m_effectTime = 0;
  std::string m_effectPoint;
  bool bAttackRole = false;
  float m_duration = 0;
  float m_curTime = 0;
  bool bCanUpdate = false;
  engine::Handle<engine::SceneObject> m_effectObj;
  std::vector<engine::Handle<engine::SceneObject>> m_effObjs;
  std::vector<std::string> paths;
  std::vector<std::string> points;
  std::vector<std::string> nextPoints;
  std::vector<std::string> nextPaths;

  void SetAnim(const std::string& effectName);
  void OnPlay() override;
  void OnUpdate(float deltaTime) override;
  void Interrupt() override;
  void OnRelease() override;
  virtual void showEffect(const std::vector<std::string>& assetNames, const std::vector<std::string>& effectPoints);

 protected:
  void onMainArrived(uint32_t play, Actor& caster, engine::Object* asset);

 private:
  void derive();
  void showFor(uint32_t play, Actor& caster);
  // Destroys the held instances of plays before `play` (all of them with 0 past the last).
  void destroyBefore(uint32_t play);
  std::string derivedName_;
  bool derived_ = false;
  uint32_t mainPlay_ = 0;
  std::vector<uint32_t> effPlays_;  // the play of each m_effObjs entry
  uint32_t showingPlay_ = 0;        // the play showEffect is called for (0 from Lua)
};

class SkillActionEffectFireWall : public SkillActionEffect {
  ENGINE_CLASS(SkillActionEffectFireWall, SkillActionEffect)

 public:
  static void describe(engine::ClassBuilder<SkillActionEffectFireWall>& b);
  engine::Vec3 m_prePos{0};
  std::string damage_formula;
  bool bPet = false;
  void OnPlay() override;
  void OnUpdate(float deltaTime) override;

 private:
  void dropPatch();
};

class SkillActionEffectTarget : public SkillAction {
  ENGINE_CLASS(SkillActionEffectTarget, SkillAction)

 public:
  static void describe(engine::ClassBuilder<SkillActionEffectTarget>& b);
  std::string m_effectName;
  float m_effectTime = 0;
  float m_radius = 0;
  float _curTime = 0;
  void OnPlay() override;
  void OnUpdate(float deltaTime) override;
  void Interrupt() override;
  void OnRelease() override;

 private:
  void spawnOn(Actor& caster, Actor& on, engine::Object& asset);
};

class SkillActionEffectToad : public SkillAction {
  ENGINE_CLASS(SkillActionEffectToad, SkillAction)

 public:
  static void describe(engine::ClassBuilder<SkillActionEffectToad>& b);
  std::string m_effectName;
  float m_curTime = 0;
  float m_duration = 2.5f;
  bool m_bMove = false;
  std::vector<engine::Handle<engine::SceneObject>> m_effectObjs;
  void OnPlay() override;
  void OnUpdate(float deltaTime) override;
  void Interrupt() override;
  void OnRelease() override;
};

}  // namespace tessar
