#pragma once
// The battle view's touch input: taps on the ground walk the hero there, taps on a monster go for
// it, taps on entities and traps select them, taps on a gate start it; the joystick widgets and
// the skill buttons call in too. Sits on the battle object beside LevelBattle.
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace tessar {

class PlayerController;
class SkillBase;

class PlayerInput : public engine::Component {
  ENGINE_CLASS(PlayerInput, engine::Component)

 public:
  static void describe(engine::ClassBuilder<PlayerInput>& b);

  // Weak: set 0.2 s after creation (or found by getInstance), null once the component is gone.
  static engine::Handle<PlayerInput> _instance;
  engine::Handle<PlayerController> m_playerController;
  engine::Handle<engine::Object> m_prefabEffect;
  uint32_t m_layerMask = 0;
  int32_t m_indexSkill = 0;
  bool m_IsEnable = false;
  float playerAtkNearMonsterRange = 0;
  float inputMoveInterval = 0.5f;
  float playerAtkPropWeightAdd = 0;
  float playerAtkTrapWeightAdd = 0;
  float timerMove = 0;

  static PlayerInput* getInstance();
  static void resetStatics() { _instance.reset(); }

  void awake() override;
  void onDestroy() override;

  void SetPlayerController(PlayerController* player) { m_playerController = player; }
  void SetEnableState(bool enable) { m_IsEnable = enable; }
  bool GetEnableState() const { return m_IsEnable; }

  // The end-of-frame work of a held touch (run by the runtime hook; tests may call it).
  void endOfFrame();
  // Resolves the current touch position; true when it hit a unit, an entity or a gate.
  bool DoLateUpdate(bool isOnlyMonster);
  void DoMove(const engine::Vec3& point, bool isShowEffect);
  void doAttackTarget(engine::SceneObject* target);
  void DoAttackNearlyTarget();
  void onDragEnd();
  void ClearAtkOrderList() {}
  void PlaySkill(int32_t skillId);
  void ShowEffect(const engine::Vec3& pos);
  // The nearest enemy in the skill's range that may be targeted, or null.
  engine::SceneObject* getPlayerTarget(SkillBase* skill);

 private:
  PlayerController* hero(const char* op);
  // The battle's message when the hero is set.
  void onSetPlayerMessage(const engine::Value& v);
  void setUp();
  // A tuning number from Lua; none (logged) keeps `value`.
  static void readTuning(const char* fn, float& value);
  void markAndStop(const engine::Vec3& point);
  int hook_ = -1;
};

}  // namespace tessar
