#pragma once
// The ranged step: a cast effect at the caster and a projectile at its target. The projectile's
// `SkillBullet` flies it (straight on or homing), asks Lua for the damage of what it touches,
// shows its impact effect and ends itself, and with it the play that launched it.
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "src/battle/BattleTypes.h"
#include "src/skills/SkillAction.h"

namespace tessar {

class SkillActionEffectBullet : public SkillAction {
  ENGINE_CLASS(SkillActionEffectBullet, SkillAction)

 public:
  static void describe(engine::ClassBuilder<SkillActionEffectBullet>& b);
  std::string m_effectName1;
  std::string m_effectName2;
  std::string m_effectName3;
  float m_effectName1Time = 0;
  float m_effectName2Time = 0;
  float m_effectName3Time = 0;
  std::string m_pointName1;
  engine::Handle<engine::SceneObject> m_efObj1;
  engine::Handle<engine::SceneObject> m_efObj2;
  float m_curTime = 0;
  float m_duration = 1;
  int32_t m_effType = 0;
  int32_t m_trackType = 0;
  float m_effSpeed = 0;
  float m_effTime = 0;
  std::string m_damageFunc;
  float m_oriHeight = 0;

  void OnPlay() override;
  void OnUpdate(float deltaTime) override;
  void Interrupt() override;
  void OnRelease() override;

 private:
  void onLoaded(uint32_t play, Actor& caster);
  void showCastEffect(Actor& caster, engine::Object* asset);
  void launch(Actor& caster, engine::Object* asset, uint32_t play);
};

class SkillBullet : public engine::Component {
  ENGINE_CLASS(SkillBullet, engine::Component)

 public:
  // A projectile of a kind other than 2 that is still flying after this long ends as a miss.
  static constexpr float kMaxFlight = 20;

  std::string m_collEffectName;
  int32_t m_effType = 0;
  int32_t m_trackType = 0;
  float m_duration = 0;
  float m_curTume = 0;
  float m_speed = 5;
  bool m_bColl = false;
  std::string m_damageFunc;
  engine::Handle<engine::SceneObject> m_target;
  engine::Strong<SkillActionEffectBullet> m_bullet;
  engine::Vec3 m_oriPos{0};
  engine::Vec3 m_tarPos{0};
  engine::Vec3 m_AtkOriPos{0};
  float m_delayTime = 0;

  void startRun(const std::string& name, int32_t type, float time, float speed, SkillActionEffectBullet* bullet,
                const std::string& damageFunc, float oriHeight);
  // Finishes the play that launched it (not a later one) and destroys the projectile.
  void destroy();
  void update() override;
  void onTriggerEnter(engine::Collider* other) override;

 private:
  void showImpact(engine::SceneObject* at);
  engine::Handle<Actor> caster_;
  uint32_t play_ = 0;
  int skillId_ = 0;
  // The caster's camp at launch: a bolt whose caster was removed still knows whom it hits.
  ActorCamp camp_ = ActorCamp::Camp_A;
  bool ended_ = false;
};

}  // namespace tessar
