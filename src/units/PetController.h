#pragma once
// A pet: a companion on the hero's side. It runs its own step loop (life time, skills, buffs, the
// action state and its AI; no pause check), may live a limited time, shows up behind a birth
// effect, speaks lines in a bubble and copies the hero's attributes. The duel opponent is here too:
// an actor of camp B steered against the hero, with a title that follows it on the UI layer.
#include <string>
#include <vector>

#include "src/battle/Actor.h"
#include "src/units/BaseAI.h"

namespace tessar {

class PetController : public Actor {
  ENGINE_CLASS(PetController, Actor)

 public:
  static void describe(engine::ClassBuilder<PetController>& b);

  engine::Strong<BaseAI> m_ai;
  float m_disForPlayer = 1;
  std::string _birthEff;
  float _birthEffScale = 1;
  float _duration = -1;
  bool _bForever = true;
  engine::Handle<engine::SceneObject> _birthEffObj;
  float _showSpeakTime = 0;
  engine::Handle<engine::SceneObject> _petSpeak;
  float m_moveSpeed = 0;
  float m_performInterval = 10;
  float m_birthEffTime = 0;
  bool m_bInSummon = false;
  std::vector<std::string> m_performDes;

  void UpdateStep(float dt) override;
  void Init() override;
  void OnDeath() override;
  void onDestroy() override;

  void setParam(float speed, float dis, float duration);
  void addPerformDes(const std::string& text) { m_performDes.push_back(text); }
  // The AI for the battle (the guide's inside the home views), the pet list and the attributes.
  void createAi(Actor* player);
  void createAi4Guide(Actor* player, engine::SceneObject* target);
  void showSpeak();
  engine::Vec3 getPetPosInUI();
  void showPet();
  void destoryBirthEffect();

 private:
  bool takeAi(Actor* player, bool guide, const char* from);
  void copyAttributes(const Actor& player);
  bool speakLoading_ = false;
};

class PvpController : public Actor {
  ENGINE_CLASS(PvpController, Actor)

 public:
  static void describe(engine::ClassBuilder<PvpController>& b);
  engine::Handle<engine::SceneObject> m_TitleSp;

  void UpdateStep(float dt) override;
  void Init() override;
  void OnDeath() override;
  void onDestroy() override;

 private:
  void placeTitle();
};

}  // namespace tessar
