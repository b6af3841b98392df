#pragma once
// The buff base: a timed state on one actor with the effects it shows at points of the actor.
// The kinds derive from it; the actor's buff list keeps a share of each.
#include <string>
#include <vector>

#include "engine/core/SceneObject.h"
#include "engine/core/Shared.h"

namespace tessar {

class Actor;

enum class BuffType : int32_t { Vertigo = 3, Sign = 5, Immune = 11, Silent = 13, Absorb_Damage = 18, Damage = 19, Sheep = 21 };

class CSBuffBase : public engine::SharedObject {
  ENGINE_CLASS(CSBuffBase, engine::SharedObject)

 public:
  static void describe(engine::ClassBuilder<CSBuffBase>& b);
  CSBuffBase() = default;
  // Keeps only the actor and the id; the path and point go to doStart.
  CSBuffBase(Actor* actor, int32_t buffId, const std::string& effectPath, const std::string& effectPoint);

  engine::Handle<Actor> m_masterActor;
  int32_t iBuffId = 0;
  float curDur = 0;
  float maxDur = 0;
  BuffType eBuffType = BuffType::Vertigo;
  int32_t m_iSkillId = 0;
  std::vector<engine::Handle<engine::SceneObject>> uEffects;

  virtual void resetData(float dur, BuffType eType);
  virtual bool doUpdate(float) { return false; }
  virtual void doEnd();
  virtual void showEffect(const std::vector<std::string>& paths, const std::string& effectPoint);

  void doStart(const std::string& effectPath, const std::string& effectPoint);
  void setEffectScale();
  float getCdPercent() const { return maxDur != 0 ? 1 - curDur / maxDur : 0; }
  float getEffectTime() const { return 5; }

 protected:
  // The timed step of most kinds: true once the time is up.
  bool timedStep(float dt);

 private:
  bool ended_ = false;  // effects arriving after the end are not shown
};

}  // namespace tessar
