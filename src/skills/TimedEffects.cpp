/*
 * Delayed removal and showing of objects, a short slow motion and a grey-scale camera picture. The
 * timed components schedule a callback by its registered name, so the strings in describe() and
 * invoke() have to agree. DelayDestroy also takes its object out of UIEffectManager's list before
 * destroying it. TimeScale changes the global game speed and later puts back the saved one, while
 * CameraGray gets its shader through a load callback and draws nothing until the material exists.
 */
#include "src/skills/TimedEffects.h"

#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/render/Camera.h"
#include "src/battle/BattleUtil.h"
#include "src/battle/LevelBattle.h"
#include "src/resources/AssetLoader.h"
#include "src/ui/UIEffectManager.h"

namespace tessar {

using engine::SceneObject;

// ---- DelayDestroy ----

void DelayDestroy::describe(engine::ClassBuilder<DelayDestroy>& b) {
  // destroyLater in ClickEffectManager finds this field by its string and writes the delay through
  // it, so a rename has to be made there too.
  b.field("delayTime", &DelayDestroy::delayTime);
  b.field("isDestroyParent", &DelayDestroy::isDestroyParent);
  b.field("isStartDestroy", &DelayDestroy::isStartDestroy);
  b.method("DelayFunc", &DelayDestroy::DelayFunc);
}

// cancelInvoke comes first so that only one countdown is pending: with isStartDestroy false, each
// enabling restarts the full delay.
void DelayDestroy::arm() {
  if (!sceneObject()->activeSelf()) sceneObject()->setActive(true);
  cancelInvoke("DelayFunc");
  invoke("DelayFunc", delayTime);
}

void DelayDestroy::start() {
  if (isStartDestroy) arm();
}

void DelayDestroy::onEnable() {
  if (!isStartDestroy) arm();
}

void DelayDestroy::DelayFunc() {
  SceneObject* go = sceneObject();
  go->setActive(false);
  // The list holds the object itself, so go is removed even when its parent is what gets
  // destroyed.
  UIEffectManager::RemoveEffect(go);
  SceneObject* target = isDestroyParent && go->parent() ? go->parent() : go;
  engine::destroy(target);
}

// ---- DestroySelfDelayTime ----

void DestroySelfDelayTime::describe(engine::ClassBuilder<DestroySelfDelayTime>& b) {
  b.field("delayTime", &DestroySelfDelayTime::delayTime);
}

void DestroySelfDelayTime::start() { engine::destroy(sceneObject(), delayTime); }

// ---- Delay ----

void Delay::describe(engine::ClassBuilder<Delay>& b) {
  b.hiddenFromLua();
  b.field("delayTime", &Delay::delayTime, engine::kSerialized);
  b.method("DelayFunc", &Delay::DelayFunc);
}

void Delay::start() {
  // Delayed calls keep firing on an inactive object, so hiding the object itself hides everything
  // below it until the call comes.
  sceneObject()->setActive(false);
  invoke("DelayFunc", delayTime);
}

void Delay::DelayFunc() { sceneObject()->setActive(true); }

// ---- DelayActiveObjects ----

void DelayActiveObjects::describe(engine::ClassBuilder<DelayActiveObjects>& b) {
  b.hiddenFromLua();
  b.field("objs", &DelayActiveObjects::objs, engine::kSerialized);
  b.field("delayTime", &DelayActiveObjects::delayTime, engine::kSerialized);
  b.method("OnStartActive", &DelayActiveObjects::OnStartActive);
}

void DelayActiveObjects::start() {
  for (auto& h : objs)
    if (SceneObject* o = h.get()) o->setActive(false);
  invoke("OnStartActive", delayTime);
}

void DelayActiveObjects::OnStartActive() {
  // Handles are resolved again here, so an object destroyed during the delay is skipped.
  for (auto& h : objs)
    if (SceneObject* o = h.get()) o->setActive(true);
}

// ---- TimeScale ----

void TimeScale::describe(engine::ClassBuilder<TimeScale>& b) {
  b.hiddenFromLua();
  b.field("scale", &TimeScale::scale, engine::kSerialized);
  b.field("scaleTime", &TimeScale::scaleTime, engine::kSerialized);
  b.method("startScaleTime", &TimeScale::startScaleTime);
  b.method("endScale", &TimeScale::endScale);
}

void TimeScale::startScaleTime() {
  // Written as !(scale > 0) so that NaN is refused along with zero and negative values.
  if (!(scale > 0) || !std::isfinite(scale)) {
    engine::logWarning("[TimeScale] scale " + std::to_string(scale) + " is not a positive number; the game speed stays");
    return;
  }
  // A second call during the slow motion must not save the slowed speed as the one to return to.
  if (!isScale) preScale = engine::Time::timeScale();
  isScale = true;
  engine::Time::setTimeScale(scale);
  cancelInvoke("endScale");
  // The delay counts in game time, which now runs at scale: 2 / (1 / 0.2) gives 0.4 game seconds,
  // which last 2 real seconds.
  invoke("endScale", scaleTime / (1 / scale));
}

void TimeScale::endScale() {
  isScale = false;
  engine::Time::setTimeScale(preScale);
}

// ---- CameraGray ----

void CameraGray::describe(engine::ClassBuilder<CameraGray>& b) { b.field("grayScaleAmount", &CameraGray::grayScaleAmount); }

void CameraGray::start() {
  if (!engine::Camera::supportsImageEffects) {
    setEnabled(false);
    return;
  }
  if (curMaterial) return;
  m_AssetLoader = battle::battleLoader();
  AssetLoader* l = m_AssetLoader.get();
  if (!l) {
    engine::logError("[CameraGray] Start() error: can not find AssetLoader");
    return;
  }
  // The callback may come after this component is gone, so it holds a handle instead of a bare
  // pointer.
  engine::Handle<CameraGray> self(this);
  l->LoadAssetSub("Shaders/CameraGray", [self](const std::string& name, engine::Object* asset) {
    CameraGray* g = self.get();
    if (!g) return;
    auto* shader = dynamic_cast<engine::Shader*>(asset);
    if (!shader) {
      engine::logError("[CameraGray] LoadShaderCallback() error: can not find shader:" + name);
      return;
    }
    g->owned_ = std::make_unique<engine::Material>(shader);
    g->curMaterial = g->owned_.get();
  });
}

bool CameraGray::renderImage(float& luminosityAmount) const {
  engine::Material* m = curMaterial.get();
  if (!enabled() || !m) return false;
  m->setFloat("_LuminosityAmount", grayScaleAmount);
  luminosityAmount = grayScaleAmount;
  return true;
}

// Clamps to 0..1: 1.7 becomes 1 and -0.3 becomes 0. fmax returns its other argument for NaN, so
// NaN ends as 0.
void CameraGray::Update2() { grayScaleAmount = std::fmin(1.f, std::fmax(0.f, grayScaleAmount)); }

void CameraGray::onDestroy() {
  curMaterial.reset();
  owned_.reset();
}

}  // namespace tessar
