/*
 * Spawns a short particle effect where the pointer is. ShowClickEffect turns the pointer into a
 * ray, asks raycast for the nearest collider or widget, and gives the resulting point to
 * ShowEffect, which copies the template, parents the copy to the camera's object, restarts its
 * particles and schedules its removal. A hit on an object in NeedntGameObject suppresses the
 * effect, and so does a miss while battleRunning reports true. The Lua functions at the end
 * forward to the same singleton.
 */
#include "src/ui/ClickEffectManager.h"

#include <algorithm>

#include "engine/core/Component.h"
#include <lua.hpp>

#include "engine/core/Input.h"
#include "engine/lua/LuaBind.h"
#include "engine/physics/Physics.h"
#include "engine/render/ParticleSystem.h"
#include "engine/ui/EventCamera.h"
#include "src/core/GameLogger.h"
#include "engine/data/ObjectCopy.h"
#include "src/ui/ResetTweenPos.h"
#include "src/ui/UIEffectManager.h"

namespace tessar {

using engine::SceneObject;

namespace {
// Every layer but "Ignore Raycast" (2).
constexpr uint32_t kDefaultRaycastLayers = engine::kAllLayers & ~(1u << 2);

// The effect's particle system sits on the first child of its first child.
void restartParticles(SceneObject* effect) {
  // Either level may be missing; an effect built differently is left as it is, without an error.
  SceneObject* child = effect->child(0);
  SceneObject* grand = child ? child->child(0) : nullptr;
  auto* ps = grand ? grand->getComponent<engine::ParticleSystem>() : nullptr;
  if (!ps) return;
  if (!ps->isStopped()) ps->stop();
  ps->play();
}

void destroyLater(SceneObject* effect, float delay) {
  // DelayDestroy is reached by name through the class registry. Its isStartDestroy default of true
  // leaves the countdown to start(), which reads the delayTime written here. If the class, the
  // component or the field is not available, a plain timed destroy does the job.
  const engine::ClassDesc* dd = engine::ClassRegistry::find("DelayDestroy");
  if (dd) {
    if (engine::Component* c = effect->addComponent(*dd)) {
      if (const engine::FieldDesc* f = dd->findField("delayTime")) {
        f->set(c, engine::Value(delay));
        return;
      }
    }
  }
  engine::destroy(effect, delay);
}
}  // namespace

std::function<bool()> ClickEffectManager::battleRunning = [] { return false; };

bool ClickEffectManager::isExcluded(SceneObject* obj) const {
  if (!obj) return false;
  return std::find(NeedntGameObject.begin(), NeedntGameObject.end(), engine::Handle<SceneObject>(obj)) !=
         NeedntGameObject.end();
}

void ClickEffectManager::RegisterNeedntGameObject(SceneObject* obj) {
  if (!obj) return;
  if (isExcluded(obj)) {
    GameLogger::LogWarning("ClickEffectManager already contains " + obj->name());
    return;
  }
  NeedntGameObject.push_back(obj);
}

void ClickEffectManager::UnRegisterNeedntGameObject(SceneObject* obj) {
  if (!obj) return;
  auto it = std::find(NeedntGameObject.begin(), NeedntGameObject.end(), engine::Handle<SceneObject>(obj));
  if (it == NeedntGameObject.end()) {
    GameLogger::LogWarning("ClickEffectManager doesnt contains " + obj->name());
    return;
  }
  NeedntGameObject.erase(it);
}

void ClickEffectManager::ClearNeedntGameObject() { NeedntGameObject.clear(); }

bool ClickEffectManager::raycast(engine::Camera& cam, const engine::Ray& ray, float maxDistance, RayHit& hit) {
  bool any = false;
  float best = maxDistance;
  engine::RaycastHit ph;
  if (engine::Physics::raycast(ray, ph, maxDistance, kDefaultRaycastLayers)) {
    any = true;
    // The physics distance becomes the bar for widgets: with a collider at 12, a widget at 9
    // replaces it, while one at 12 does not, since the comparison is strict.
    best = ph.distance;
    hit.object = ph.object;
    hit.point = ph.point;
  }
  engine::Ray3 r3{ray.origin, ray.direction};
  // Limits the widget search to the tree that holds the camera; a camera without an object passes
  // null as the scope.
  SceneObject* scope = cam.sceneObject() ? cam.sceneObject()->root() : nullptr;
  for (const engine::UiHit& h : engine::EventCamera::raycastWidgets(scope, r3, maxDistance)) {
    SceneObject* o = h.object.get();
    // Dead widgets and those on layer 2 are passed over, and the search goes on to the next
    // nearest one.
    if (!o || !(kDefaultRaycastLayers & (1u << unsigned(o->layer())))) continue;
    if (!any || h.distance < best) {
      any = true;
      best = h.distance;
      hit.object = h.object;
      hit.point = h.point;
    }
    break;  // nearest first
  }
  return any;
}

void ClickEffectManager::ShowClickEffect(engine::Camera* uiCamera, engine::Object* m_clickEffect) {
  if (!uiCamera) {
    GameLogger::Log("uicamera null");
    return;
  }
  if (!m_clickEffect) return;
  engine::Vec2 pointer = engine::Input::mousePosition();
  engine::Ray ray = uiCamera->screenPointToRay(pointer);
  RayHit hit;
  engine::Vec3 position;
  if (raycast(*uiCamera, ray, 1000.f, hit)) {
    // Only the nearest hit is compared, so an excluded object behind another one does not stop the
    // effect.
    if (isExcluded(hit.object.get())) return;
    position = hit.point;
  } else {
    // A battle suppresses just the taps that hit nothing; outside one, the effect is placed at
    // depth 10 under the pointer.
    if (battleRunning && battleRunning()) return;
    position = uiCamera->screenToWorldPoint(engine::Vec3(pointer.x, pointer.y, 10));
  }
  ShowEffect(m_clickEffect, uiCamera, position);
}

SceneObject* ClickEffectManager::ShowEffect(engine::Object* tpl, engine::Camera* uiCamera,
                                            const engine::Vec3& position) {
  if (!tpl || !uiCamera || !uiCamera->sceneObject()) return nullptr;
  SceneObject* effect = engine::copyEffect(tpl);
  if (!effect) {
    GameLogger::LogError("ClickEffectManager: the tap effect is not an object template");
    return nullptr;
  }
  effect->setPosition(position);
  effect->setRotation(engine::quatIdentity());
  effect->setParent(uiCamera->sceneObject(), true);
  restartParticles(effect);
  destroyLater(effect, kEffectLife);
  return effect;
}

}  // namespace tessar

// ---- Lua side: ClickEffectManager.Instance() gives the class table, whose functions take it as
// their first argument (method calls) or not (plain calls). ----
namespace tessar {
namespace {
// With a colon call the class table sits at index 1, so ShowClickEffect finds its camera and
// template at 2 and 3; with a plain call they are at 1 and 2.
int firstArg(lua_State* L) { return lua_istable(L, 1) ? 2 : 1; }

int luaInstance(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 1);
  ClickEffectManager::Instance();
  // Lua gets the class table and not the C++ object, so method calls on the result find the
  // functions added by RegisterLua.
  lua_getglobal(L, "ClickEffectManager");
  return 1;
}
int luaShowClickEffect(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 0);
  int i = firstArg(L);
  auto* cam = engine::lua::toObject<engine::Camera>(L, i);
  engine::Object* tpl = engine::lua::toObject(L, i + 1);
  return engine::lua::protect(L, [&] {
    ClickEffectManager::Instance()->ShowClickEffect(cam, tpl);
    return 0;
  });
}
int luaUnregister(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 0);
  auto* obj = engine::lua::toObject<SceneObject>(L, firstArg(L));
  return engine::lua::protect(L, [&] {
    ClickEffectManager::Instance()->UnRegisterNeedntGameObject(obj);
    return 0;
  });
}
int luaClear(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 0);
  return engine::lua::protect(L, [&] {
    ClickEffectManager::Instance()->ClearNeedntGameObject();
    return 0;
  });
}

}  // namespace

void ClickEffectManager::RegisterLua(lua_State* L) {
  engine::lua::registerFunctions(L, "ClickEffectManager",
                                 {{"Instance", luaInstance},
                                  {"ShowClickEffect", luaShowClickEffect},
                                  {"UnRegisterNeedntGameObject", luaUnregister},
                                  {"ClearNeedntGameObject", luaClear}});
}

}  // namespace tessar
