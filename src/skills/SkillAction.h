#pragma once
// One step of a skill's pipeline. Steps are shared objects: Lua builds them and the skill's step
// list keeps a share, so a step lives while either holds it; `m_skill` is a back-reference.
#include <functional>
#include <string>
#include <vector>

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

  // Loading steps count their plays: raised by OnPlay, and `closedPlay_` is the last play an
  // interrupt or release ended. What arrives for a play that is no longer open changes nothing.
  uint32_t beginPlay() { return ++play_; }
  void closePlay() { closedPlay_ = play_; }
  bool playOpen(uint32_t play) const { return play == play_ && play > closedPlay_; }
  uint32_t currentPlay() const { return play_; }
  // The interrupt of a step that owns instances: the base flags, its clock back to 0, its release.
  void interruptAndRelease(float& clock);

 protected:
  using AssetArrival = std::function<void(SkillAction& step, Actor& caster, engine::Object& asset)>;
  using AssetMissing = std::function<void(SkillAction& step)>;
  using BatchArrival = std::function<void(SkillAction& step, Actor& caster)>;
  // A single load through the battle's loader. The callback holds this step, so a step dropped by
  // its skill still gets its answer; it runs only while the caster lives and the asset is there.
  // A failed load is logged and, when given, answered through onMissing.
  void loadAsset(const std::string& assetName, AssetArrival onArrival, AssetMissing onMissing = {});
  // A batch: every name queued, one completion once all that the loader waits for has arrived.
  void loadBatch(const std::vector<std::string>& assetNames, BatchArrival onComplete);

  uint32_t play_ = 0;
  uint32_t closedPlay_ = 0;

 private:
  mutable bool warnedNoCaster_ = false;
};

}  // namespace tessar
