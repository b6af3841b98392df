#pragma once
// A dungeon monster: joins the monster camp, takes its AI from its AI kind, claims one of the four
// attack points around the hero it targets, can be sent home with full health, runs the tutorial
// boss's rage and last skill, and carries the two scripted exits (exploding, chest). The detection
// sphere on its child "detect" activates it when an enemy comes near.
#include <string>

#include "src/battle/Actor.h"

namespace engine {
class SphereCollider;
}

namespace tessar {

class PlayerController;

class MonsterController : public Actor {
  ENGINE_CLASS(MonsterController, Actor)

 public:
  static void describe(engine::ClassBuilder<MonsterController>& b);

  std::string m_monsterName;
  float percent = 0.5f;
  int32_t m_attackPointIndex = -1;
  engine::Vec3 SpawnPosition{0};
  float m_lifeTimeExplode = 10;
  std::string m_aiParam;
  bool isCastLastSkill = false;

  void UpdateStep(float dt) override;
  void Init() override;
  void InitAttr() override {}
  void OnDeath() override;
  void SetTarget(engine::SceneObject* target) override;
  void onSkillEnd(int32_t skillId) override { Actor::onSkillEnd(skillId); }

  void SetMonsterId(int32_t monsterId);
  // Frees the held point, claims the nearest free walkable one around the hero target.
  engine::Vec3 updateAttackPoint();
  // Zero without a target; the target's position without a held point; else the point.
  engine::Vec3 getAttackPoint();
  void doFallback();
  void ResetToSpwanPosition();
  void onDisappear();
  void dismissGameObject();
  void onDelete();
  void showBeActiveEffByLeader();

  // The sphere of the child "detect", or null.
  engine::SphereCollider* detectSphere() const;

 private:
  PlayerController* heroTarget() const;
  void releaseAttackPoint();
  void rageCheck();
};

// The trigger sphere on a monster's child "detect": an enemy entering activates the monster.
class MonsterDetectArea : public engine::Component {
  ENGINE_CLASS(MonsterDetectArea, engine::Component)

 public:
  static void describe(engine::ClassBuilder<MonsterDetectArea>& b);

  engine::Handle<MonsterController> m_controller;
  bool drawGizmos = false;
  engine::Handle<engine::SphereCollider> _sphereCollider;

  void awake() override;
  void onTriggerEnter(engine::Collider* other) override;
  void onTriggerStay(engine::Collider* other) override;

 private:
  // The cooldown Lua gives the monster's special skills on activation.
  void pullSkillCooldowns(MonsterController& m);
  void roomAlert(MonsterController& captain, engine::SceneObject* enemy);
};

}  // namespace tessar
