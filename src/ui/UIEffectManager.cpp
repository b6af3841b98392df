/*
 * Shows effects and keeps handles to them in one static list so that Clear can destroy them
 * together. The Play overloads copy a template through spawn, which returns the copy inactive;
 * they finish its placement, list it and only then activate it, so its components wake in the
 * right place. PlayEff does the same with the object itself.
 */
#include "src/ui/UIEffectManager.h"

#include "engine/lua/LuaBind.h"
#include "src/core/GameLogger.h"
#include "engine/data/ObjectCopy.h"

namespace tessar {

using engine::SceneObject;
using engine::Vec3;

std::vector<engine::Handle<SceneObject>> UIEffectManager::effects;

namespace {
// One plain function per overload, because the overloaded name Play would be ambiguous as a
// template argument.
SceneObject* play1(SceneObject* o) { return UIEffectManager::Play(o); }
SceneObject* play2(SceneObject* o, Vec3 pos) { return UIEffectManager::Play(o, pos); }
SceneObject* play3(SceneObject* o, SceneObject* parent, Vec3 pos) { return UIEffectManager::Play(o, parent, pos); }
SceneObject* playEff(SceneObject* o, SceneObject* parent, Vec3 pos) { return UIEffectManager::PlayEff(o, parent, pos); }
void removeEffect(SceneObject* o) { UIEffectManager::RemoveEffect(o); }
}  // namespace

void UIEffectManager::describe(engine::ClassBuilder<UIEffectManager>& b) {
  b.staticField("effects", &UIEffectManager::effects);
  b.lua("Play", engine::lua::overloads<&play1, &play2, &play3>, true);
  b.lua("PlayEff", engine::lua::fn<&playEff>, true);
  b.lua("Clear", engine::lua::fn<&UIEffectManager::Clear>, true);
  b.lua("RemoveEffect", engine::lua::fn<&removeEffect>, true);
}

SceneObject* UIEffectManager::spawn(SceneObject* tpl, const Vec3& worldPos) {
  if (!tpl) {
    GameLogger::LogWarning("UIEffectManager: no effect template");
    return nullptr;
  }
  // Woken once, by the caller, after it is placed.
  SceneObject* copy = engine::copyObjectTree(tpl, nullptr, true);
  copy->setParent(tpl->parent(), true);
  copy->setPosition(worldPos);
  copy->setRotation(engine::quatIdentity());
  return copy;
}

SceneObject* UIEffectManager::Play(SceneObject* obj) {
  // spawn logs the missing template; returning here keeps obj->position() from being called on
  // null.
  if (!obj) return spawn(nullptr, Vec3(0));
  SceneObject* copy = spawn(obj, obj->position());
  effects.push_back(copy);
  copy->setActive(true);
  return copy;
}

SceneObject* UIEffectManager::Play(SceneObject* obj, const Vec3& pos) {
  SceneObject* copy = spawn(obj, pos);
  if (!copy) return nullptr;
  Vec3 lp = copy->localPosition();
  // pos decides x and y, while the local z comes from the template, whose parent the copy shares.
  copy->setLocalPosition(Vec3(lp.x, lp.y, obj->localPosition().z));
  effects.push_back(copy);
  copy->setActive(true);
  return copy;
}

SceneObject* UIEffectManager::Play(SceneObject* obj, SceneObject* parent, const Vec3& pos) {
  SceneObject* copy = spawn(obj, pos);
  if (!copy) return nullptr;
  copy->setParent(parent, true);
  // Here pos counts as local to parent and replaces spawn's world placement: pos (5, 7, 9) with a
  // template z of -2 ends at (5, 7, -2).
  copy->setLocalPosition(Vec3(pos.x, pos.y, obj->localPosition().z));
  effects.push_back(copy);
  copy->setActive(true);
  return copy;
}

SceneObject* UIEffectManager::PlayEff(SceneObject* obj, SceneObject* parent, const Vec3& pos) {
  if (!obj) {
    GameLogger::LogWarning("UIEffectManager: no effect object");
    return nullptr;
  }
  obj->setParent(parent, true);
  obj->setLocalPosition(Vec3(pos.x, pos.y, obj->localPosition().z));
  // No copy is made, so Clear destroys the caller's own object. Playing it twice lists it twice,
  // and RemoveEffect drops one entry per call.
  effects.push_back(obj);
  obj->setActive(true);
  return obj;
}

void UIEffectManager::Clear() {
  for (auto& h : effects)
    if (SceneObject* o = h.get()) engine::destroy(o);
  effects.clear();
}

void UIEffectManager::RemoveEffect(SceneObject* obj) {
  // Null becomes a default id and is not dereferenced.
  engine::ObjectId id = obj ? obj->id() : engine::ObjectId{};
  for (auto it = effects.begin(); it != effects.end(); ++it) {
    if (it->id() == id) {
      effects.erase(it);
      return;
    }
  }
}

}  // namespace tessar
