/*
 * Spawns the visual effects of a skill: on the caster or its bones, as a trail of patches behind
 * it, on its enemies, or at its feet. Effects load asynchronously, so each play that waits for one
 * takes a number from beginPlay, and a callback first checks that its play is still open. Release
 * and interrupt close the play, which makes late answers harmless, and destroy the instances the
 * step holds. Trail patches and effects on targets are not held by the step and outlast it. Except
 * in the trail step's patches, the order is load, check the play, instantiate, tie to the caster,
 * then place.
 */
#include "src/skills/SkillActionEffect.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/lua/LuaBind.h"
#include "engine/physics/Colliders.h"
#include "src/battle/Actor.h"
#include "src/battle/BattleUtil.h"
#include "src/battle/LevelBattle.h"
#include "src/resources/AssetLoader.h"
#include "src/skills/SkillBase.h"
#include "src/skills/SkillEffect.h"
#include "src/skills/SkillUtil.h"
#include "src/skills/StepBinding.h"
#include "src/skills/TimedEffects.h"

namespace tessar {

using engine::SceneObject;
using engine::Vec3;
using engine::lua::method;

namespace {

std::vector<std::string> texts(const engine::ValueArray& v) {
  std::vector<std::string> out;
  for (auto& x : v) out.push_back(x.toText());
  return out;
}

// Lua hands the two lists as tables.
void luaShowEffect(SkillActionEffect* self, engine::ValueArray names, engine::ValueArray pts) {
  self->showEffect(texts(names), texts(pts));
}

// A step whose skill is gone counts as no normal attack.
bool isNormalAttack(const SkillAction& s) { return s.m_skill && s.m_skill->m_bNormalSkill; }

}  // namespace

// ---- SkillActionEffect ----

void SkillActionEffect::describe(engine::ClassBuilder<SkillActionEffect>& b) {
  using S = SkillActionEffect;
  constexpr unsigned L = engine::kLua;
  b.field("m_effectName", &S::m_effectName, L);
  b.field("m_effectTime", &S::m_effectTime, L);
  b.field("m_effectPoint", &S::m_effectPoint, L);
  b.field("bAttackRole", &S::bAttackRole, L);
  b.ref("m_effectObj", &S::m_effectObj, L);
  b.lua("SetAnim", method<&S::SetAnim>);
  b.lua("showEffect", method<&luaShowEffect>);
  skills::bindStepOps(b);
}

// Splits names and points into a main effect and extras paired by index. If the names split into
// a, b, c and the points into p, q, then a is the main effect at p, b goes to q, and c has no
// point and falls back to the caster in showEffect.
void SkillActionEffect::derive() {
  paths = skills::splitBar(m_effectName);
  points = skills::splitBar(m_effectPoint);
  // The field is cut down to its first point, so a later derive sees only that one unless the
  // script sets the full list again.
  if (!points.empty()) m_effectPoint = points[0];
  nextPoints.clear();
  nextPaths.clear();
  for (size_t i = 1; i < points.size(); ++i) nextPoints.push_back(points[i]);
  for (size_t i = 1; i < paths.size(); ++i) nextPaths.push_back(skills::fxPath(paths[i]));
  derivedName_ = m_effectName;
  derived_ = true;
}

void SkillActionEffect::SetAnim(const std::string& effectName) {
  m_effectName = effectName;
  derive();
}

void SkillActionEffect::OnPlay() {
  m_start = true;
  bCanUpdate = false;
  m_curTime = 0;
  // Taken before the empty-name exit, so even a play that shows nothing makes the loads of earlier
  // plays stale.
  uint32_t play = beginPlay();
  if (m_effectName.empty()) {
    m_finish = true;
    return;
  }
  // A script that set the names without SetAnim gets the same lists here.
  if (!derived_ || derivedName_ != m_effectName) derive();
  // The load may answer within the call and run code that drops this step; the extra share keeps
  // it alive until the batch below is requested.
  engine::Strong<SkillActionEffect> keep(this);
  loadAsset(
      skills::fxPath(paths.empty() ? m_effectName : paths[0]),
      [play](SkillAction& s, Actor& a, engine::Object& asset) { static_cast<SkillActionEffect&>(s).onMainArrived(play, a, &asset); },
      [play](SkillAction& s) {
        auto& self = static_cast<SkillActionEffect&>(s);
        if (!self.playOpen(play)) return;
        // The step finishes but its play stays open, so the extra effects can still appear when
        // their batch arrives.
        self.bCanUpdate = true;
        self.m_finish = true;
      });
  if (!nextPaths.empty())
    loadBatch(nextPaths, [play](SkillAction& s, Actor& a) {
      auto& self = static_cast<SkillActionEffect&>(s);
      if (self.playOpen(play)) self.showFor(play, a);
    });
}

// Destroys the instances of plays older than the given one, or all of them for 0. m_effObjs and
// effPlays_ are parallel lists and must be erased together. When play 3 calls this, extras marked
// 2 go and extras marked 3 stay, which matters if the batch came in before the main effect.
void SkillActionEffect::destroyBefore(uint32_t play) {
  if (m_effectObj && (play == 0 || mainPlay_ < play)) skills::destroyHeld(m_effectObj);
  for (size_t i = 0; i < m_effObjs.size();) {
    if (play == 0 || effPlays_[i] < play) {
      skills::destroyHeld(m_effObjs[i]);
      m_effObjs.erase(m_effObjs.begin() + long(i));
      effPlays_.erase(effPlays_.begin() + long(i));
    } else {
      ++i;
    }
  }
}

void SkillActionEffect::onMainArrived(uint32_t play, Actor& a, engine::Object* asset) {
  // Interrupted, released or replayed meanwhile: this play shows nothing any more.
  if (!playOpen(play)) return;
  // From here the clock runs, so loading time does not count towards m_effectTime. Effects of the
  // previous play stay visible until this moment, which avoids a gap between the two.
  bCanUpdate = true;
  destroyBefore(play);
  if (m_effectObj) skills::destroyHeld(m_effectObj);  // this play's own main effect, loaded twice
  SceneObject* eff = skills::instantiate(asset, "SkillActionEffect");
  if (!eff) {
    // Interrupting also closes the play and removes extras already shown, so a batch still on its
    // way adds nothing.
    Interrupt();
    return;
  }
  m_effectObj = eff;
  mainPlay_ = play;
  skills::tieToCaster(eff, &a, skillId());
  m_duration = m_effectTime;
  SceneObject* me = a.sceneObject();
  // Without a point the effect is left standing where the caster is now, or follows it as a child
  // when bAttackRole is set. With a point it hangs on that bone. Only the attached forms take the
  // attack speed here.
  if (m_effectPoint.empty()) {
    a.setChildEffPos(eff, 2, me->position());
    eff->setRotation(me->rotation());
    if (bAttackRole) {
      eff->setParent(me, true);
      a.setChildEffPos(eff, 1, Vec3(0));
      eff->setLocalRotation(skills::kIdentity);
      battle::speedEffectFull(eff, battle::atkSpeed(&a));
    }
  } else {
    skills::parentToBone(eff, a, m_effectPoint, "SkillActionEffect");
    battle::speedEffectFull(eff, battle::atkSpeed(&a));
  }
  battle::scaleEffectLocal(eff, me->localScale().x);
  if (isNormalAttack(*this)) battle::speedEffectNormalAttack(eff, battle::atkSpeed(&a));
}

void SkillActionEffect::showFor(uint32_t play, Actor&) {
  // Tells showEffect which play to record for its instances. It goes back to 0 afterwards, so a
  // direct call from Lua is recorded under the current play.
  showingPlay_ = play;
  showEffect(nextPaths, nextPoints);
  showingPlay_ = 0;
}

void SkillActionEffect::showEffect(const std::vector<std::string>& assetNames, const std::vector<std::string>& effectPoints) {
  Actor* a = caster();
  AssetLoader* loader = battle::battleLoader();
  if (!a || !loader) return;
  SceneObject* me = a->sceneObject();
  for (size_t i = 0; i < assetNames.size(); ++i) {
    // The assets must already be loaded, as loadBatch ensures for the extras; a name that yields
    // no instance is skipped without stopping the rest.
    SceneObject* eff = skills::instantiate(loader->GetAsset(assetNames[i]), "SkillActionEffect");
    if (!eff) continue;
    skills::tieToCaster(eff, a, skillId());
    bool parented = true;
    if (i < effectPoints.size() && !effectPoints[i].empty()) {
      // A bone that is not found falls back to the caster itself, so a wrong point name still
      // shows the effect.
      if (SceneObject* bone = me->findChild(effectPoints[i])) {
        eff->setParent(bone, false);
        eff->setLocalPosition(Vec3(0));
      } else {
        eff->setParent(me, false);
        a->setChildEffPos(eff, 1, Vec3(0));
      }
    } else if (bAttackRole) {
      eff->setParent(me, false);
      a->setChildEffPos(eff, 1, Vec3(0));
    } else {
      a->setChildEffPos(eff, 2, me->position());
      eff->setRotation(me->rotation());
      parented = false;
    }
    // Attached effects take the rotation of their parent; a free one keeps the caster's rotation
    // set above.
    if (parented) eff->setLocalRotation(skills::kIdentity);
    m_effObjs.emplace_back(eff);
    // Pushed together with the instance to keep both lists the same length, which destroyBefore
    // relies on.
    effPlays_.push_back(showingPlay_ ? showingPlay_ : play_);
  }
}

void SkillActionEffect::OnUpdate(float deltaTime) {
  if (!bCanUpdate) return;
  m_curTime += deltaTime;
  if (m_curTime >= m_duration) m_finish = true;
}

void SkillActionEffect::Interrupt() { interruptAndRelease(m_curTime); }

void SkillActionEffect::OnRelease() {
  // Closed before destroying, so an answer that comes later finds its play ended and does not
  // spawn an instance nobody would remove.
  closePlay();
  destroyBefore(0);
}

// ---- SkillActionEffectFireWall ----

void SkillActionEffectFireWall::describe(engine::ClassBuilder<SkillActionEffectFireWall>& b) {
  using S = SkillActionEffectFireWall;
  b.field("damage_formula", &S::damage_formula, engine::kLua);
  b.field("bPet", &S::bPet, engine::kLua);
  b.lua("OnPlay", method<&S::OnPlay>);
  b.lua("OnUpdate", method<&S::OnUpdate>);
}

void SkillActionEffectFireWall::OnPlay() {
  SkillActionEffect::OnPlay();
  // The distance for the first patch counts from where the caster stood when the step started, not
  // from where the main effect appeared.
  if (Actor* a = caster()) m_prePos = a->sceneObject()->localPosition();
}

void SkillActionEffectFireWall::OnUpdate(float deltaTime) {
  if (!bCanUpdate) return;
  if (Actor* a = caster()) {
    Vec3 now = a->sceneObject()->localPosition();
    // Distance is measured straight from the last drop, and one update drops one patch at most.
    // Moving 0.3 per update in a line gives 0.3, 0.6, 0.9, so the third update drops a patch and
    // the count restarts there.
    if (glm::length(now - m_prePos) >= 0.8f) {
      m_prePos = now;
      dropPatch();
    }
  }
  // Repeats the base clock instead of calling the base OnUpdate, so a change to the timing there
  // has to be made here too.
  m_curTime += deltaTime;
  if (m_curTime >= m_duration) m_finish = true;
}

void SkillActionEffectFireWall::dropPatch() {
  const char* name = bPet ? "Arts/FX/Prefab/pet/pet_08_02" : "Arts/FX/Prefab/skillhuman01/human@skill04_02";
  // Capturing the bare pointer is fine because both names are string literals. The patch lands
  // where the caster is when the asset arrives, and there is no play check, so one requested
  // before an interrupt is still laid.
  loadAsset(name, [name](SkillAction& s, Actor& a, engine::Object& asset) {
    SceneObject* patch = skills::instantiate(&asset, "SkillActionEffectFireWall");
    if (!patch) return;
    auto* burn = skills::requireComponent<SkillEffectFireWall>(patch, name, "SkillActionEffectFireWall", "the patch is dropped");
    if (!burn) return;
    patch->setPosition(a.sceneObject()->position());
    patch->setRotation(skills::kIdentity);
    burn->initAttr(&a, s.skillId(), a.m_actorType == ActorType::Player);
  });
}

// ---- SkillActionEffectTarget ----

void SkillActionEffectTarget::describe(engine::ClassBuilder<SkillActionEffectTarget>& b) {
  using S = SkillActionEffectTarget;
  constexpr unsigned L = engine::kLua;
  b.field("m_effectName", &S::m_effectName, L);
  b.field("m_effectTime", &S::m_effectTime, L);
  b.field("m_radius", &S::m_radius, L);
  skills::bindStepOps(b);
}

void SkillActionEffectTarget::OnPlay() {
  m_start = true;
  uint32_t play = beginPlay();
  if (m_effectName.empty()) {
    m_finish = true;
    return;
  }
  loadAsset(
      skills::fxPath(m_effectName),
      [play](SkillAction& s, Actor& a, engine::Object& asset) {
        auto& self = static_cast<SkillActionEffectTarget&>(s);
        if (!self.playOpen(play)) return;
        // A radius other than 0 covers each enemy that getEnemy returns around the caster; 0 means
        // the caster's own target, and only while it is alive.
        if (self.m_radius != 0) {
          LevelBattle* lb = LevelBattle::getInstance();
          if (lb)
            for (Actor* e : lb->getEnemy(a.m_actorCamp, a.sceneObject()->position(), self.m_radius)) self.spawnOn(a, *e, asset);
        } else if (Actor* t = Actor::of(a.m_target.get()); t && !t->m_death) {
          self.spawnOn(a, *t, asset);
        }
        // Restarted on arrival, so m_effectTime is measured from the moment the effects appear,
        // not from the request.
        self._curTime = 0;
      },
      [play](SkillAction& s) {
        if (s.playOpen(play)) s.m_finish = true;
      });
}

void SkillActionEffectTarget::spawnOn(Actor& a, Actor& on, engine::Object& asset) {
  SceneObject* eff = skills::instantiate(&asset, "SkillActionEffectTarget");
  if (!eff) return;
  // The step keeps no handle to the instance, so its lifetime has to be set on the object itself.
  eff->addComponent<DelayDestroy>()->delayTime = LevelBattle::getInstance()->getEffectTime(m_effectName);
  skills::tieToCaster(eff, &a, skillId());
  // Attached to the target's parent, not to the target, so the effect stays in place when the
  // target moves on.
  eff->setParent(on.sceneObject()->parent(), false);
  a.setChildEffPos(eff, 2, on.sceneObject()->position());
  eff->setRotation(on.sceneObject()->rotation());
  // The size follows the caster, not the target it is shown on; at scale 1 both calls are skipped.
  float s = a.sceneObject()->localScale().x;
  if (s != 1) {
    battle::scaleEffectParticles(eff, s);
    battle::scaleEffectLocal(eff, s);
  }
}

void SkillActionEffectTarget::OnUpdate(float deltaTime) {
  _curTime += deltaTime;
  if (_curTime >= m_effectTime) {
    // Cleared here because OnPlay does not touch the clock, and the next play would otherwise
    // begin with time already used up.
    _curTime = 0;
    m_finish = true;
  }
}

void SkillActionEffectTarget::Interrupt() {
  SkillAction::Interrupt();
  // Only a pending load is cut off; effects already spawned run out by their own delay.
  closePlay();
  m_finish = true;
}

void SkillActionEffectTarget::OnRelease() { closePlay(); }

// ---- SkillActionEffectToad ----

void SkillActionEffectToad::describe(engine::ClassBuilder<SkillActionEffectToad>& b) {
  using S = SkillActionEffectToad;
  b.field("m_effectName", &S::m_effectName, engine::kLua);
  skills::bindStepOps(b);
}

void SkillActionEffectToad::OnPlay() {
  m_start = true;
  m_curTime = 0;
  m_bMove = false;
  // The length is fixed, and the clock runs from OnPlay whether or not the effect has loaded.
  m_duration = 2.5f;
  uint32_t play = beginPlay();
  if (m_effectName.empty()) {
    m_finish = true;
    return;
  }
  std::string name = skills::fxPath(m_effectName);
  // The name is captured by value, since the callback can run after this method has returned.
  loadBatch({name}, [play, name](SkillAction& s, Actor& a) {
    auto& self = static_cast<SkillActionEffectToad&>(s);
    if (!self.playOpen(play)) return;
    SceneObject* eff = skills::instantiateLoaded(name, "SkillActionEffectToad");
    if (!eff) return;
    eff->setPosition(a.sceneObject()->position());
    eff->setRotation(a.sceneObject()->rotation());
    skills::tieToCaster(eff, &a, self.skillId());
    // Held so that OnRelease can destroy it; unlike the effects on targets, it gets no delay of
    // its own here.
    self.m_effectObjs.emplace_back(eff);
  });
}

void SkillActionEffectToad::OnUpdate(float deltaTime) {
  m_curTime += deltaTime;
  // m_bMove is raised at 2 seconds, leaving half a second before the step finishes at 2.5.
  if (m_curTime >= 2.0f) m_bMove = true;
  if (m_curTime >= m_duration) m_finish = true;
}

void SkillActionEffectToad::OnRelease() {
  // The play is closed first, so a batch that completes later does not add an instance after the
  // list was destroyed.
  closePlay();
  skills::destroyAllHeld(m_effectObjs);
}

void SkillActionEffectToad::Interrupt() { interruptAndRelease(m_curTime); }

}  // namespace tessar
