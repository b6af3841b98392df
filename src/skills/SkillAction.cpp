/*
 * Provides what skill steps share: flags that say how far a step has got, the way to its caster,
 * and loads whose answers can outlive the skill. OnReset clears the three progress flags, OnPlay
 * raises the first and Interrupt raises all three; derived steps override these and keep their own
 * time. A load captures a share of the step and looks the caster up again when the answer comes,
 * because the caster may be gone by then.
 */
#include "src/skills/SkillAction.h"

#include "engine/core/Log.h"
#include "engine/lua/LuaBind.h"
#include "src/battle/BattleUtil.h"
#include "src/battle/Actor.h"
#include "src/battle/LevelBattle.h"
#include "src/resources/AssetLoader.h"
#include "src/skills/SkillBase.h"

namespace tessar {

using engine::lua::method;

void SkillAction::describe(engine::ClassBuilder<SkillAction>& b) {
  b.ref("m_skill", &SkillAction::m_skill, engine::kLua);
  b.field("m_delayStart", &SkillAction::m_delayStart, engine::kLua);
  b.field("m_start", &SkillAction::m_start, engine::kLua);
  b.field("m_finish", &SkillAction::m_finish, engine::kLua);
  b.field("m_finishEvent", &SkillAction::m_finishEvent, engine::kLua);
  b.field("m_stateLock", &SkillAction::m_stateLock, engine::kLua);
  b.lua("OnReset", method<&SkillAction::OnReset>);
  b.lua("OnInit", method<&SkillAction::OnInit>);
  b.lua("OnPlay", method<&SkillAction::OnPlay>);
  b.lua("OnUpdate", method<&SkillAction::OnUpdate>);
  b.lua("Interrupt", method<&SkillAction::Interrupt>);
  b.lua("OnFinish", method<&SkillAction::OnFinish>);
  b.lua("OnRelease", method<&SkillAction::OnRelease>);
}

void SkillAction::OnReset() {
  m_start = false;
  m_finish = false;
  m_finishEvent = false;
}

void SkillAction::OnPlay() { m_start = true; }

void SkillAction::OnUpdate(float) {}

void SkillAction::Interrupt() {
  m_start = true;
  m_finish = true;
  m_finishEvent = true;
}

void SkillAction::OnFinish() { m_finishEvent = true; }

void SkillAction::interruptAndRelease(float& clock) {
  // The qualified call matters: derived Interrupt overrides call this method, so a virtual call
  // would recurse without end.
  SkillAction::Interrupt();
  clock = 0;
  OnRelease();
  m_finish = true;
}

Actor* SkillAction::caster() const {
  SkillBase* s = m_skill.get();
  Actor* a = s ? s->m_attacker.get() : nullptr;
  // warnedNoCaster_ is not cleared by OnReset, so a replayed step that has warned once stays
  // silent.
  if (!a && !warnedNoCaster_) {
    warnedNoCaster_ = true;
    engine::logWarning(std::string("[SkillAction] ") + (s ? "the caster of skill " + std::to_string(s->m_skillID) + " is gone"
                                                            : "the step has no skill"));
  }
  return a;
}

int SkillAction::skillId() const { return m_skill ? m_skill->m_skillID : 0; }

void SkillAction::loadAsset(const std::string& assetName, AssetArrival onArrival, AssetMissing onMissing) {
  AssetLoader* loader = battle::battleLoader();
  if (!loader) {
    engine::logWarning("[SkillAction] no battle loader for " + assetName);
    // Here the miss is answered before loadAsset returns, so a caller must be ready for onMissing
    // during the call itself.
    if (onMissing) onMissing(*this);
    return;
  }
  engine::Strong<SkillAction> self(this);
  loader->LoadAssetSub(assetName, [self, onArrival = std::move(onArrival), onMissing = std::move(onMissing)](
                                      const std::string& name, engine::Object* asset) {
    if (!asset) {
      engine::logWarning("[SkillAction] asset " + name + " did not load; the step shows nothing for it");
      if (onMissing) onMissing(*self);
      return;
    }
    Actor* a = self->caster();
    // With the caster gone neither callback runs; onMissing reports a missing loader or asset
    // only.
    if (!a) return;
    onArrival(*self, *a, *asset);
  });
}

// A missing loader is only logged here: a batch has no miss callback, and onComplete does not run.
void SkillAction::loadBatch(const std::vector<std::string>& assetNames, BatchArrival onComplete) {
  AssetLoader* loader = battle::battleLoader();
  if (!loader) {
    engine::logWarning("[SkillAction] no battle loader for the step of skill " + std::to_string(skillId()));
    return;
  }
  for (const std::string& n : assetNames) loader->LoadAsset(n);
  engine::Strong<SkillAction> self(this);
  // Registered before LoadingAsset starts the queue, so the callback is in place however soon the
  // assets are ready.
  loader->RegisterCallBack([self, onComplete = std::move(onComplete)] {
    if (Actor* a = self->caster()) onComplete(*self, *a);
  });
  loader->LoadingAsset();
}

}  // namespace tessar
