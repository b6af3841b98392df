/*
 * Counts down a buff's time and manages the effect objects it shows on its actor. doStart asks the
 * battle's loader for the effect prefabs and returns; when they arrive, the callback passes them
 * to showEffect, which instantiates, attaches and scales them. uEffects holds handles to those
 * objects, and doEnd destroys the ones that still exist. The ended_ flag links the two ends, since
 * a buff may finish while its effects are still loading.
 */
#include "src/units/CSBuffBase.h"

#include <sstream>

#include "engine/core/Log.h"
#include "engine/data/Template.h"
#include "src/battle/Actor.h"
#include "src/battle/BattleUtil.h"
#include "src/battle/LevelBattle.h"
#include "src/resources/AssetLoader.h"

namespace tessar {

using engine::SceneObject;

namespace {
std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string part;
  std::istringstream in(s);
  while (std::getline(in, part, sep)) out.push_back(part);
  // getline reports no empty part after a final separator, so it is added here: "a|" gives "a" and
  // "". That keeps a trailing empty point in its place in the list.
  if (!s.empty() && s.back() == sep) out.emplace_back();
  return out;
}
}  // namespace

void CSBuffBase::describe(engine::ClassBuilder<CSBuffBase>& b) { (void)b; }

CSBuffBase::CSBuffBase(Actor* actor, int32_t buffId, const std::string&, const std::string&)
    : m_masterActor(actor), iBuffId(buffId) {}

void CSBuffBase::resetData(float dur, BuffType eType) {
  eBuffType = eType;
  // A duration of zero or less becomes 5 s, so maxDur is positive afterwards.
  if (dur <= 0) dur = 5;
  curDur = dur;
  maxDur = dur;
}

bool CSBuffBase::timedStep(float dt) {
  curDur -= dt;
  return curDur <= 0;
}

void CSBuffBase::doEnd() {
  ended_ = true;
  for (auto& h : uEffects)
    if (SceneObject* o = h.get()) engine::destroy(o);
  uEffects.clear();
}

void CSBuffBase::doStart(const std::string& effectPath, const std::string& effectPoint) {
  ended_ = false;
  if (effectPath == "nil") return;
  AssetLoader* loader = battle::battleLoader();
  if (!loader) return;
  std::vector<std::string> names;
  for (auto& p : split(effectPath, '|')) names.push_back("Arts/FX/Prefab/" + p);
  for (auto& n : names) loader->LoadAsset(n);
  // The callback holds a share, so the buff outlives its removal from the actor's list while the
  // load is pending.
  engine::Strong<CSBuffBase> self(this);
  loader->RegisterCallBack([self, names, effectPoint] {
    // A buff that ended, or whose actor went, before its effects arrived shows nothing.
    if (self->ended_ || !self->m_masterActor) return;
    self->showEffect(names, effectPoint);
  });
  loader->LoadingAsset();
}

void CSBuffBase::showEffect(const std::vector<std::string>& paths, const std::string& effectPoint) {
  Actor* actor = m_masterActor.get();
  AssetLoader* loader = battle::battleLoader();
  if (!actor || !loader) return;
  std::vector<std::string> points = effectPoint == "nil" ? std::vector<std::string>{} : split(effectPoint, '|');
  // Effects and points pair by index: with three effects and points "a|b", the third goes on the
  // actor itself.
  for (size_t i = 0; i < paths.size(); ++i) {
    auto* tpl = dynamic_cast<engine::Template*>(loader->GetAsset(paths[i]));
    if (!tpl) {
      engine::logWarning("[CSBuffBase] effect " + paths[i] + " did not load; buff " + std::to_string(iBuffId) +
                         " goes on without it");
      continue;
    }
    SceneObject* eff = engine::instantiate(*tpl);
    if (LevelBattle* lb = LevelBattle::getInstance()) lb->checkSkillEffect(eff, actor, m_iSkillId);
    SceneObject* parent = actor->sceneObject();
    // An effect beyond the given points, or at a point naming no child, goes on the actor itself.
    if (i < points.size() && !points[i].empty())
      if (SceneObject* c = actor->sceneObject()->findChild(points[i])) parent = c;
    eff->setParent(parent, false);
    eff->setLocalPosition(engine::Vec3(0));
    eff->setLocalRotation(engine::Quat(1, 0, 0, 0));
    uEffects.emplace_back(eff);
  }
  setEffectScale();
}

void CSBuffBase::setEffectScale() {
  Actor* actor = m_masterActor.get();
  if (!actor) return;
  float k = actor->sceneObject()->localScale().x;
  for (auto& h : uEffects)
    if (SceneObject* o = h.get()) {
      battle::scaleEffectParticles(o, k);
      // The factor multiplies the scale the effect already has: an effect at 2 on an actor whose x
      // scale is 1.5 ends at 3.
      o->setLocalScale(o->localScale() * k);
    }
}

}  // namespace tessar
