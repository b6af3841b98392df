/*
 * Drives an object's main animator together with a list of child animators, and flashes its
 * materials when it is hurt. Play, CrossFade and GetAnimByName go through model(), which yields
 * the main animator only when it has a controller, so without one they start or find no animation.
 * HurtColor gathers the skinned materials one second after start; ShowHurtColor then just sets a
 * flag and a timer, and fixedUpdate applies the colour and restores the old one.
 */
#include "src/units/AnimatorBehaviour.h"

#include <algorithm>

#include "engine/anim/AnimationClip.h"
#include "engine/core/Log.h"
#include "engine/core/Routine.h"
#include "engine/core/Time.h"
#include "engine/lua/LuaBind.h"
#include "engine/render/Renderer.h"
#include "src/battle/Actor.h"

namespace tessar {

using engine::Animator;

void AnimatorBehaviour::describe(engine::ClassBuilder<AnimatorBehaviour>& b) {
  using A = AnimatorBehaviour;
  using engine::lua::method;
  b.ref("m_animator", &A::m_animator);
  b.container("m_listChildAnimator", &A::m_listChildAnimator);
  b.property(
      "speed", engine::FieldKind::Float, [](A* a) { return a->speed(); },
      [](A* a, const engine::Value& v) { a->SetSpeed(float(v.asNumber())); });
  b.lua("AddAnimator", method<&A::AddAnimator>);
  b.lua("RemoveAnimator", method<&A::RemoveAnimator>);
  b.lua("SetSpeed", method<&A::SetSpeed>);
  b.lua("Play", method<&A::Play>);
  b.lua("CrossFade", method<&A::CrossFade>);
  b.lua("GetAnimLen", method<&A::GetAnimLen>);
  b.lua("GetAnimByName", method<&A::GetAnimByName>);
}

void AnimatorBehaviour::awake() {
  if (!m_animator) m_animator = getComponent<Animator>();
}

// op only names the caller in the warning. warned_ limits that to one message per component,
// whichever call fails first.
Animator* AnimatorBehaviour::model(const char* op) {
  Animator* a = m_animator.get();
  if (a && a->controller()) return a;
  if (!warned_) {
    warned_ = true;
    engine::logWarning(std::string("[AnimatorBehaviour] ") + op + "(): " + sceneObject()->name() +
                       (a ? " has an animator without controller" : " has no animator") + "; animation calls do nothing");
  }
  return nullptr;
}

void AnimatorBehaviour::AddAnimator(Animator* ani) {
  // Duplicates are not filtered: an animator added twice has to be removed twice.
  if (ani) m_listChildAnimator.emplace_back(ani);
}

void AnimatorBehaviour::RemoveAnimator(Animator* ani) {
  auto it = std::find(m_listChildAnimator.begin(), m_listChildAnimator.end(), engine::Handle<Animator>(ani));
  if (it != m_listChildAnimator.end()) m_listChildAnimator.erase(it);
}

void AnimatorBehaviour::SetSpeed(float s) {
  // Children get the speed even when the main animator is missing, unlike in Play and CrossFade,
  // which return first.
  if (Animator* a = model("SetSpeed")) a->speed = s;
  for (auto& h : m_listChildAnimator)
    if (Animator* c = h.get()) c->speed = s;
}

float AnimatorBehaviour::speed() const { return m_animator ? m_animator->speed : 0; }

void AnimatorBehaviour::Play(const std::string& stateName, int layer, float normalizedTime) {
  // Runs before the animator check, so the actor's effect is requested even without a usable
  // model. The key joins object and state name: hero and run give hero_run.
  if (Actor* actor = getComponent<Actor>()) actor->showActionEffect(sceneObject()->name() + "_" + stateName);
  Animator* a = model("Play");
  if (!a) return;
  a->play(stateName, layer, normalizedTime);
  // Children without this state are skipped. The test looks at layer 0, whatever layer is played.
  for (auto& h : m_listChildAnimator)
    if (Animator* c = h.get(); c && c->controller() && c->hasState(0, stateName)) c->play(stateName, layer, normalizedTime);
}

void AnimatorBehaviour::CrossFade(const std::string& stateName, float duration, int layer, float normalizedTime) {
  Animator* a = model("CrossFade");
  if (!a) return;
  a->crossFade(stateName, duration, layer, normalizedTime);
  for (auto& h : m_listChildAnimator)
    if (Animator* c = h.get(); c && c->controller() && c->hasState(0, stateName))
      c->crossFade(stateName, duration, layer, normalizedTime);
}

float AnimatorBehaviour::GetAnimLen(const std::string& animName) {
  engine::AnimationClip* c = GetAnimByName(animName);
  // Gives 0 both for an unknown clip and for a missing model.
  return c ? c->length : 0;
}

engine::AnimationClip* AnimatorBehaviour::GetAnimByName(const std::string& name) {
  Animator* a = model("GetAnimByName");
  if (!a) return nullptr;
  for (engine::AnimationClip* clip : a->controller()->animationClips())
    if (clip && clip->name() == name) return clip;
  return nullptr;
}

// ---- event relay ----

void AnimationEventLisiener::describe(engine::ClassBuilder<AnimationEventLisiener>& b) {
  b.hiddenFromLua();
  b.method("onEvent", &AnimationEventLisiener::onEvent);
}

// ---- hurt flash ----

void HurtColor::describe(engine::ClassBuilder<HurtColor>& b) {
  b.hiddenFromLua();
  b.field("m_HurtOldColor", &HurtColor::m_HurtOldColor, engine::kSerialized);
  b.field("m_HurtColor", &HurtColor::m_HurtColor, engine::kSerialized);
  b.field("m_ColorKeepTime", &HurtColor::m_ColorKeepTime, engine::kSerialized);
  b.method("ShowHurtColor", &HurtColor::ShowHurtColor);
}

namespace {
engine::Routine collectAfterOneSecond(engine::Handle<HurtColor> self) {
  // The component may be destroyed during the wait; the handle then gives null and nothing is
  // collected.
  co_await engine::seconds(1);
  if (HurtColor* h = self.get()) h->collectMaterials();
}
}  // namespace

void HurtColor::start() { startRoutine(collectAfterOneSecond(engine::Handle<HurtColor>(this))); }

void HurtColor::collectMaterials() {
  for (auto* r : sceneObject()->getComponentsInChildren<engine::SkinnedMeshRenderer>(false))
    for (engine::Material* m : r->materials()) m_ActorMaterials.emplace_back(m);
  SetMatColor(m_HurtOldColor);
}

void HurtColor::ShowHurtColor() {
  // Another hit during a flash sets the timer back to 0, so the colour holds for the full time
  // again.
  m_IsHurting = true;
  m_CurrTime = 0;
}

void HurtColor::fixedUpdate() {
  if (!m_IsHurting) return;
  // Until the materials are gathered a flash is dropped, not postponed, so a hit in the first
  // second shows nothing.
  if (m_ActorMaterials.empty()) {
    m_IsHurting = false;
    return;
  }
  SetMatColor(m_HurtColor);
  m_CurrTime += engine::Time::deltaTime();
  // With a keep time of 0.05 and steps of 0.02 the sum runs 0.02, 0.04, 0.06, so the old colour
  // returns on the third step.
  if (m_CurrTime >= m_ColorKeepTime) {
    SetMatColor(m_HurtOldColor);
    m_IsHurting = false;
  }
}

void HurtColor::SetMatColor(const engine::Color& clr) {
  for (auto& h : m_ActorMaterials)
    if (engine::Material* m = h.get()) m->setColor("_IllumColor", clr);  // a destroyed material is skipped
}

// The materials are held by handle and may outlive this component, so a flash cut short must not
// leave them coloured.
void HurtColor::onDestroy() { SetMatColor(m_HurtOldColor); }

}  // namespace tessar
