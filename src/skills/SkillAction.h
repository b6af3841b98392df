#pragma once
// One step of a skill's pipeline. Steps are shared objects: Lua builds them and the skill's step
// list keeps a share, so a step lives while either holds it; `m_skill` is a back-reference.
#include <functional>
#include <string>

#include "engine/core/Shared.h"

namespace tessar {

class SkillBase;
class Actor;

class SkillAction : public engine::SharedObject {
  ENGINE_CLASS(SkillAction, engine::SharedObject)

 public:
  static void describe(engine::ClassBuilder<SkillAction>& b);

  engine::Handle<SkillBase> m_skill;
  float m_delayStart = 0;
  bool m_start = false;
  bool m_finish = false;
  bool m_finishEvent = false;
  bool m_stateLock = true;

  virtual void OnReset();
  virtual void OnInit() {}
  virtual void OnPlay();
  virtual void OnUpdate(float deltaTime);
  virtual void Interrupt();
  virtual void OnFinish();
  virtual void OnRelease() {}

  // The skill's caster, or null (logged once per step) when the skill or its caster is gone.
  Actor* caster() const;
  int skillId() const;

 protected:
  using AssetArrival = std::function<void(SkillAction& step, Actor& caster, engine::Object& asset)>;
  // A single load through the battle's loader. The callback holds this step, so a step dropped by
  // its skill still gets its answer; it runs only while the caster lives and the asset is there.
  void loadAsset(const std::string& assetName, AssetArrival onArrival);

 private:
  mutable bool warnedNoCaster_ = false;
};

}  // namespace tessar
