#pragma once
// The hero: the actor the player steers. Adds the four attack points monsters claim around it, the
// marks of automatic walking and fighting, the battle screen's twinkle, the teleport sequence,
// the automatic engagement while idle or walking, and the guide arrow along a planned path.
#include <string>
#include <vector>

#include "src/battle/Actor.h"

namespace tessar {

class PlayerController : public Actor {
  ENGINE_CLASS(PlayerController, Actor)

 public:
  static void describe(engine::ClassBuilder<PlayerController>& b);
  // Where monsters stand to attack, as offsets from the hero, in claiming order.
  static const std::vector<engine::Vec3>& attackPointOffsets();

  PlayerController();

  std::string m_weaponName;
  std::vector<engine::Vec3> m_attackPoints;
  // The monster holding each attack point; a destroyed holder reads null, so the point is free.
  std::vector<engine::Handle<engine::Object>> m_attackPointTarget;
  engine::Handle<engine::Object> m_DeliveryEffect;
  std::vector<std::string> m_AnimNames;
  bool IsSuicide = false;
  engine::Handle<engine::SceneObject> m_XunLuEff;
  engine::Handle<engine::SceneObject> m_AutoAIEff;
  engine::Handle<engine::SceneObject> m_TitleSp;
  engine::Handle<engine::SceneObject> m_twinkleEffect;
  float m_iGuildBossTime = 0;
  engine::Vec3 m_spawnPosition{0};

  void Init() override;
  void onDestroy() override;
  // The idle hero's engagement check, run by the Idle and Move states each step.
  virtual void useNormalSkill();
  // Revival: the Relive request.
  virtual void Relive();
  // Death through the damage path: the twinkle hides, the base death, the Dead state, m_death.
  void OnDeath() override;

  void showAutoAIEff(bool bShow);
  void showXunLuEff(bool bShow);
  engine::SceneObject* getObjXunLuEff() const { return m_XunLuEff.get(); }
  void showTwinkle(bool show);
  void OnRefreshEnergy(int energy);
  void PlayDeliveryAndDoFunc(const std::string& module, const std::string& func);
  void DrawRoadArrow(const engine::Vec3& des);

 private:
  // Loads a mark, parents it above the hero inactive and keeps it in `slot`.
  void loadMark(const std::string& asset, engine::Handle<engine::SceneObject> PlayerController::*slot);
  void loadTwinkle(bool active);
  bool twinkleLoading_ = false;
  bool twinkleWanted_ = false;
};

}  // namespace tessar
