#pragma once
// The buff kinds: stun, mark, immune state, silence, damage shield, damage over time and sheep
// form. Made only by Actor::addBuff; what most of them do to the actor is asked by the action
// gates and the damage path.
#include <cstdint>

#include "engine/anim/Animator.h"
#include "src/units/CSBuffBase.h"

namespace tessar {

// The common timed kinds.
class CSBuffTimed : public CSBuffBase {
  ENGINE_CLASS(CSBuffTimed, CSBuffBase)

 public:
  static void describe(engine::ClassBuilder<CSBuffTimed>& b) { b.hiddenFromLua(); }
  using CSBuffBase::CSBuffBase;
  CSBuffTimed() = default;
  bool doUpdate(float dt) override { return timedStep(dt); }
};

// Idle, the "stun" pose, skills and wind-up cut; no move, pursuit or attack while it lasts.
class CSBuffVertigo : public CSBuffTimed {
  ENGINE_CLASS(CSBuffVertigo, CSBuffTimed)

 public:
  static void describe(engine::ClassBuilder<CSBuffVertigo>& b) { b.hiddenFromLua(); }
  CSBuffVertigo() = default;
  CSBuffVertigo(Actor* actor, int32_t buffId, const std::string& effectPath, const std::string& effectPoint);
};

class CSBuffSign : public CSBuffTimed {
  ENGINE_CLASS(CSBuffSign, CSBuffTimed)

 public:
  static void describe(engine::ClassBuilder<CSBuffSign>& b) { b.hiddenFromLua(); }
  using CSBuffTimed::CSBuffTimed;
  CSBuffSign() = default;
};

class CSBuffImmune : public CSBuffTimed {
  ENGINE_CLASS(CSBuffImmune, CSBuffTimed)

 public:
  static void describe(engine::ClassBuilder<CSBuffImmune>& b) { b.hiddenFromLua(); }
  using CSBuffTimed::CSBuffTimed;
  CSBuffImmune() = default;
};

class CSBuffSilent : public CSBuffTimed {
  ENGINE_CLASS(CSBuffSilent, CSBuffTimed)

 public:
  static void describe(engine::ClassBuilder<CSBuffSilent>& b) { b.hiddenFromLua(); }
  CSBuffSilent() = default;
  CSBuffSilent(Actor* actor, int32_t buffId, const std::string& effectPath, const std::string& effectPoint);
};

// Swallows damage up to a capacity from the buff table's formula; when full or out of time it
// may add a follow-up buff through Lua.
class CSBuffAbsorb : public CSBuffBase {
  ENGINE_CLASS(CSBuffAbsorb, CSBuffBase)

 public:
  static void describe(engine::ClassBuilder<CSBuffAbsorb>& b) { b.hiddenFromLua(); }
  using CSBuffBase::CSBuffBase;
  CSBuffAbsorb() = default;
  int32_t curDamage = 0;
  int32_t maxDamage = 0;
  int32_t nextBuffId = 0;

  void resetData(float dur, BuffType eType) override;
  bool doUpdate(float dt) override;
  void addDamage(int32_t damage) { curDamage += damage; }
  // The whole absorbed total beyond the capacity.
  int32_t getOverDamage() const { return curDamage - maxDamage; }
};

// Its effects' skill components deal the damage; it lasts 5 s from the moment they appear.
class CSBuffDamage : public CSBuffTimed {
  ENGINE_CLASS(CSBuffDamage, CSBuffTimed)

 public:
  static void describe(engine::ClassBuilder<CSBuffDamage>& b) { b.hiddenFromLua(); }
  using CSBuffTimed::CSBuffTimed;
  CSBuffDamage() = default;
  void showEffect(const std::vector<std::string>& paths, const std::string& effectPoint) override;
  void resetData(float dur, BuffType eType) override;

 private:
  bool shownBeforeSizing_ = false;  // effects already there when addBuff sizes the buff
};

// The actor becomes a sheep: its parts hidden, the sheep model's parts shown in their place with
// the sheep's avatar and controller, one second after the model has loaded.
class CSBuffSheep : public CSBuffBase {
  ENGINE_CLASS(CSBuffSheep, CSBuffBase)

 public:
  static void describe(engine::ClassBuilder<CSBuffSheep>& b) { b.hiddenFromLua(); }
  CSBuffSheep() = default;
  CSBuffSheep(Actor* actor, int32_t buffId, const std::string& effectPath, const std::string& effectPoint);
  ~CSBuffSheep() override;

  engine::Handle<engine::Avatar> _monAvatar;
  engine::Handle<engine::AnimatorController> _monAC;
  engine::Handle<engine::Avatar> _petAvatar;
  engine::Handle<engine::AnimatorController> _petAC;
  std::vector<engine::Handle<engine::SceneObject>> _petChild;
  std::vector<engine::Handle<engine::SceneObject>> _masterDisChild;
  engine::Handle<engine::SceneObject> _sheepModel;

  void resetData(float dur, BuffType eType) override;
  bool doUpdate(float dt) override { return timedStep(dt); }
  void doEnd() override;

  static constexpr const char* kModel = "Arts/Charactor/Pet/Pet_05";
  bool swapped() const { return swapped_; }

 private:
  void onModel(engine::Object* asset);
  void swapToSheep();
  uint32_t swapTimer_ = 0;
  bool swapped_ = false;
  bool over_ = false;
};

}  // namespace tessar
