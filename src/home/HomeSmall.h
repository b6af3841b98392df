#pragma once
// The home scene's small components: the idle player of home monsters, a turntable, the
// controller of an entity's selection window, the scene set-up that makes sure the asset services
// exist, and the cannon loops of a ship model.
#include <array>
#include <map>
#include <string>

#include "engine/anim/Animation.h"
#include "engine/anim/Animator.h"
#include "engine/core/Component.h"

namespace tessar {

class HomeEntity;

class HomeMonsterPlayAI : public engine::Component {
  ENGINE_CLASS(HomeMonsterPlayAI, engine::Component)

 public:
  static void describe(engine::ClassBuilder<HomeMonsterPlayAI>& b);
  std::vector<std::string> aniNames{"attack", "idle", "idle", "idle", "idle", "run", "run"};
  engine::Handle<engine::Animator> m_animator;
  float timer = 0;
  float duration = 0;

  void start() override;
  void update() override;
};

class RotateEntity : public engine::Component {
  ENGINE_CLASS(RotateEntity, engine::Component)

 public:
  static void describe(engine::ClassBuilder<RotateEntity>& b);
  float m_Speed = 60;
  engine::Vec3 m_Position{0};
  engine::Vec3 m_Scale{0};  // the scene sets it; left at zero the model shrinks to nothing
  bool m_IsRotate = true;
  bool m_IsInit = false;
  float m_Angle = 0;

  void start() override;
  void lateUpdate() override;
  void SetIsRotate(bool b) { m_IsRotate = b; }

 private:
  engine::Routine initLater();
};

class UIEntitySelectCtrl : public engine::Component {
  ENGINE_CLASS(UIEntitySelectCtrl, engine::Component)

 public:
  static void describe(engine::ClassBuilder<UIEntitySelectCtrl>& b);
  engine::Handle<HomeEntity> m_CurEntity;
  std::map<std::string, std::string> m_StrDict;

  void SetString(const std::string& k, const std::string& v) { m_StrDict[k] = v; }
  std::string GetString(const std::string& k) const {
    auto it = m_StrDict.find(k);
    return it == m_StrDict.end() ? std::string() : it->second;
  }
};

class HomeManager : public engine::Component {
  ENGINE_CLASS(HomeManager, engine::Component)

 public:
  void awake() override;
};

class HomeShipBattleTest : public engine::Component {
  ENGINE_CLASS(HomeShipBattleTest, engine::Component)

 public:
  static void describe(engine::ClassBuilder<HomeShipBattleTest>& b);
  engine::Handle<engine::SceneObject> cannon1, cannon2;
  std::array<engine::Handle<engine::Animation>, 7> ani1, ani2;

  void awake() override;

 private:
  engine::Routine loop(engine::Handle<engine::Animation> ani, bool laser);
};

}  // namespace tessar
