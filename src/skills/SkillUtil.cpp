/*
 * Helpers for reading skill texts and for creating, attaching, timing and destroying effect
 * objects. Bad input is mostly logged and then skipped or answered with null, so callers go on
 * without that part and must check returned objects. The two timing functions read the particle
 * systems and curve animations under an effect and do not change it.
 */
#include "src/skills/SkillUtil.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/data/Template.h"
#include "engine/fx/CurveAnimation.h"
#include "engine/render/ParticleSystem.h"
#include "src/battle/Actor.h"
#include "src/battle/BattleUtil.h"
#include "src/battle/LevelBattle.h"
#include "src/resources/AssetLoader.h"

namespace tessar::skills {

namespace {
std::string trimmed(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// Gives one part more than there are separators, so "a," yields "a" and an empty part.
std::vector<std::string> splitAt(const std::string& text, char sep) {
  std::vector<std::string> out;
  if (text.empty()) return out;
  size_t from = 0;
  for (;;) {
    size_t at = text.find(sep, from);
    out.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) break;
    from = at + 1;
  }
  return out;
}
}  // namespace

// The order of the valid parts is kept, but positions shift when one is skipped: "10,x,20" gives
// 10 and 20.
std::vector<float> splitNumbers(const std::string& text, bool whole, const std::string& owner) {
  std::vector<float> out;
  for (const std::string& raw : splitAt(text, ',')) {
    std::string part = trimmed(raw);
    const char* b = part.data();
    const char* e = b + part.size();
    bool ok = false;
    float v = 0;
    if (whole) {
      int n = 0;
      auto r = std::from_chars(b, e, n);
      // The whole part must be consumed, so "12x" and, for integers, "1.5" are refused rather than
      // cut short. A number out of range is refused too, as is a leading plus sign.
      ok = !part.empty() && r.ec == std::errc() && r.ptr == e;
      v = float(n);
    } else {
      auto r = std::from_chars(b, e, v);
      // `from_chars` also accepts "inf" and "nan"; the finite check keeps them out.
      ok = !part.empty() && r.ec == std::errc() && r.ptr == e && std::isfinite(v);
    }
    if (ok) out.push_back(v);
    else engine::logWarning("[" + owner + "] '" + raw + "' in '" + text + "' is not " + (whole ? "an integer" : "a number") + "; skipped");
  }
  return out;
}

std::vector<std::string> splitBar(const std::string& text) { return splitAt(text, '|'); }

std::string fxPath(const std::string& name) { return "Arts/FX/Prefab/" + name; }

engine::SceneObject* instantiate(engine::Object* asset, const std::string& owner) {
  // The cast gives null both for a null asset and for one of another type; the log message tells
  // the two apart.
  auto* tpl = dynamic_cast<engine::Template*>(asset);
  if (!tpl) {
    engine::logError("[" + owner + "] " + (asset ? "asset " + asset->name() + " is no object template" : std::string("no asset")) +
                     "; nothing shown for it");
    return nullptr;
  }
  return engine::instantiate(*tpl);
}

engine::SceneObject* instantiateLoaded(const std::string& name, const std::string& owner) {
  AssetLoader* loader = battle::battleLoader();
  return instantiate(loader ? loader->GetAsset(name) : nullptr, owner);
}

// `o` must not be used after this; `requireComponent()` returns null for that reason.
void dropLacking(engine::SceneObject* o, const std::string& what, const std::string& component, const std::string& owner,
                 const char* outcome) {
  engine::logError("[" + owner + "] " + what + " carries no " + component + "; " + outcome);
  engine::destroy(o);
}

// Does nothing when there is no battle.
void tieToCaster(engine::SceneObject* eff, Actor* caster, int skillId) {
  if (LevelBattle* lb = LevelBattle::getInstance()) lb->checkSkillEffect(eff, caster, skillId);
}

void destroyHeld(engine::Handle<engine::SceneObject>& held) {
  if (engine::SceneObject* o = held.get()) engine::destroy(o);
  // Emptied even if the object was already gone, so a second call is harmless.
  held.reset();
}

void destroyAllHeld(std::vector<engine::Handle<engine::SceneObject>>& held) {
  for (auto it = held.rbegin(); it != held.rend(); ++it)
    if (engine::SceneObject* o = it->get()) engine::destroy(o);
  held.clear();
}

void parentToBone(engine::SceneObject* eff, Actor& caster, const std::string& path, const char* owner) {
  engine::SceneObject* me = caster.sceneObject();
  engine::SceneObject* bone = me->findChild(path);
  if (!bone) {
    engine::logWarning(std::string("[") + owner + "] the caster " + me->name() + " has no child " + path + "; the effect follows the caster");
    // Falling back to the caster's own object keeps the effect visible when the path is wrong.
    bone = me;
  }
  eff->setParent(bone, false);
  // Set after the parent, because these values are relative to it. The scale is left as the
  // template has it.
  eff->setLocalPosition(engine::Vec3(0));
  eff->setLocalRotation(engine::Quat(1, 0, 0, 0));
}

// The longest single part decides, not the sum. With neither particles nor curves the result is 0,
// and `SkillEffect::play()` then schedules its destruction without a wait.
float particleTime(engine::SceneObject* eff) {
  if (!eff) return 0;
  float best = 0;
  for (auto* c : eff->getComponentsInChildren<engine::CurveAnimation>(true)) best = std::max(best, c->durationTime);
  for (auto* p : eff->getComponentsInChildren<engine::ParticleSystem>(true)) {
    // An emitting system counts the longer of duration and lifetime, another only its lifetime.
    // With delay 0.3, duration 2 and lifetime 0.5 that is 2.3 against 0.8 seconds.
    float life = p->emissionRate > 0 ? std::max(p->duration, p->startLifetime) : p->startLifetime;
    best = std::max(best, p->startDelay + life);
  }
  return best;
}

float launchDelay(engine::SceneObject* eff) {
  if (!eff) return 0;
  float best = 0;
  for (auto* p : eff->getComponentsInChildren<engine::ParticleSystem>(true)) best = std::max(best, p->startDelay);
  // Curve delays count only when no particle system has a delay: particles at 0.2 and a curve at
  // 0.5 give 0.2, but particles at 0 give 0.5.
  if (best == 0)
    for (auto* c : eff->getComponentsInChildren<engine::CurveAnimation>(true)) best = std::max(best, c->delayTime);
  return best;
}

}  // namespace tessar::skills
