#pragma once
// What the skill steps and the skill-object components share: the "," and "|" splits of their
// script and template texts, effect asset names, instancing an arrived asset (and dropping one
// that lacks the component it must carry), tying a spawned effect to its caster, and the two
// timings read off an effect (how long it plays, when its particles start).
#include <string>
#include <vector>

#include "engine/core/SceneObject.h"

namespace tessar {

class Actor;

namespace skills {

// The rotation of an effect placed without a turn of its own.
inline const engine::Quat kIdentity(1, 0, 0, 0);

// "10,20,x" as numbers; a part that is not a number (or, with `whole`, not an integer) is logged
// against `owner` and skipped. An empty text gives none.
std::vector<float> splitNumbers(const std::string& text, bool whole, const std::string& owner);
// Split at "|", empty parts kept ("a||b" is three parts); an empty text gives none.
std::vector<std::string> splitBar(const std::string& text);

// "Arts/FX/Prefab/" + name.
std::string fxPath(const std::string& name);

// A copy of an arrived object template, or null (logged with `owner`) when it is none.
engine::SceneObject* instantiate(engine::Object* asset, const std::string& owner);
// instantiate() of what the battle loader holds under `name` (none without a battle loader).
engine::SceneObject* instantiateLoaded(const std::string& name, const std::string& owner);

// Logs that `what` carries no `component`, ending with `outcome`, and destroys `o`.
void dropLacking(engine::SceneObject* o, const std::string& what, const std::string& component, const std::string& owner,
                 const char* outcome);
// The component a spawned template must carry; without it the object is dropped (logged).
template <class T>
T* requireComponent(engine::SceneObject* o, const std::string& what, const std::string& owner,
                    const char* outcome = "it is dropped") {
  if (!o) return nullptr;
  if (T* c = o->getComponent<T>()) return c;
  dropLacking(o, what, T::staticClass().name, owner, outcome);
  return nullptr;
}
// Gives the effect's damage component the caster and skill id (through the battle scene).
void tieToCaster(engine::SceneObject* eff, Actor* caster, int skillId);
// Destroys what the handle holds, if anything, and empties it.
void destroyHeld(engine::Handle<engine::SceneObject>& held);
// Destroys what each handle holds, the last first, and empties the list.
void destroyAllHeld(std::vector<engine::Handle<engine::SceneObject>>& held);
// Under the caster's child at `path`, at its origin; under the caster itself (a warning naming
// `owner`) when it has no such child.
void parentToBone(engine::SceneObject* eff, Actor& caster, const std::string& path, const char* owner);

// How long an effect plays: the longest curve animation, and over its particle systems the start
// delay plus the start lifetime (plus the longer of duration and lifetime for an emitting one).
float particleTime(engine::SceneObject* eff);
// When a projectile's particles start: the largest particle start delay; when that is 0, the
// largest curve-animation delay.
float launchDelay(engine::SceneObject* eff);

// Seconds of a frame number at 30 frames per second, divided by `atkSpeed`.
inline float frameSeconds(float frame, float atkSpeed = 1) { return frame / 30.f / atkSpeed; }

}  // namespace skills
}  // namespace tessar
