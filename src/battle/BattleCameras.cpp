/*
 * Moves cameras and minimap marks from frame and physics callbacks. Shake starts a coroutine that
 * displaces its object's local position and holds shaking true while it runs; FollowCamera reads
 * that flag through m_shake and leaves its own position alone until it clears. FollowCamera and
 * PlayerSign keep their targets as handles, look them up by name when empty or being destroyed,
 * and start moving on a later step.
 */
#include "src/battle/BattleCameras.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/lua/LuaBind.h"
#include "engine/render/Camera.h"

namespace tessar {

using engine::SceneObject;
using engine::Vec3;

namespace {
engine::Routine shakeRoutine(CameraShake* self, float x, float y, float shakeTime) {
  SceneObject* go = self->sceneObject();
  self->shaking = true;
  float t = 0;
  // Progress t runs from 0 to 1 whatever the duration: with shakeTime 0.5 the speed is 2, so a 0.1
  // s frame adds 0.2 to t and leaves a fade of 0.8.
  float speed = 1 / shakeTime;
  Vec3 origin = go->localPosition();
  while (t < 1) {
    t += engine::Time::deltaTime() * speed;
    // The last frame can push t past 1; the clamp keeps the fade from turning negative and
    // flipping the offset.
    float fade = 1 - std::clamp(t, 0.f, 1.f);
    float pi = float(M_PI);
    Vec3 offset = Vec3(std::sin(t * x * pi), std::cos(t * y * pi), 0) * self->shakeStrength * fade;
    go->setLocalPosition(origin + offset);
    co_await engine::nextFrame();
  }
  // Restores the position captured at the start, so any other local move made during the shake is
  // lost.
  go->setLocalPosition(origin);
  self->shaking = false;
}
}  // namespace

void CameraShake::Shake(float x, float y, float shakeTime) {
  // Written as a negated comparison so NaN is refused too. Infinity would give speed 0 and a loop
  // that never ends.
  if (!(shakeTime > 0) || !std::isfinite(shakeTime)) {
    engine::logWarning("[CameraShake] Shake(): time " + std::to_string(shakeTime) + " is not a positive number; no shake");
    return;
  }
  // A second routine would take the displaced position as its origin and leave the object there.
  if (shaking) return;
  startRoutine(shakeRoutine(this, x, y, shakeTime));
}

void FollowCamera::update() {
  if (CameraShake* s = m_shake.get(); s && s->shaking) return;
  SceneObject* p = _player.get();
  if (!p || p->destroying()) {
    _player = SceneObject::find("player");
    return;
  }
  SceneObject* go = sceneObject();
  Vec3 target = p->position() + _offSet;
  float keep = std::clamp(6 * engine::Time::deltaTime(), 0.f, 1.f);
  go->setPosition(target + (go->position() - target) * keep);
}

void TurnCamera::update() {
  engine::Camera* cam = _mainCamera.get();
  // The fallback is not stored, so a change of main camera is picked up on the next frame.
  if (!cam) cam = engine::Camera::main();
  if (!cam) return;
  sceneObject()->lookAt(cam->sceneObject()->position());
}

void PlayerSign::fixedUpdate() {
  SceneObject* p = player.get();
  if (!p || p->destroying()) {
    SceneObject* found = SceneObject::find(m_bPlayer ? "player" : "teammate");
    if (found) {
      player = found;
      // The map is looked up only together with the player; without it the mark uses world
      // coordinates.
      map = SceneObject::find("map1");
    }
    return;
  }
  SceneObject* go = sceneObject();
  float yaw = p->eulerAngles().y;
  // A yaw of 30 turns the mark by -75 degrees about z, or by -120 with bComBattle set.
  go->setRotation(engine::Quat(glm::radians(Vec3(0, 0, -(yaw + (bComBattle ? 90.f : 45.f))))));
  SceneObject* m = map.get();
  Vec3 local = m ? m->inverseTransformPoint(p->position()) : p->position();
  // The ground plane's x and z become the picture's x and y: local (3, 1, 5) at ratio 8 gives (24,
  // 40, 0).
  go->setLocalPosition(Vec3(local.x * ratio, local.z * ratio, 0));
  if (m_bBigMinimap) {
    // The big map is centred once and then stays put while the mark moves over it.
    if (bCenter) return;
    bCenter = true;
  }
  setMinimapPos();
}

void PlayerSign::setMinimapPos() {
  if (!m_bPlayer) return;
  // Reads the mark's position, so it must run after the mark is placed: a mark at (24, 40) puts
  // the parent at (-24, -40).
  if (SceneObject* parent = sceneObject()->parent()) parent->setLocalPosition(-sceneObject()->localPosition());
}

void CameraShake::describe(engine::ClassBuilder<CameraShake>& b) {
  b.field("shaking", &CameraShake::shaking);
  b.field("shakeStrength", &CameraShake::shakeStrength);
  b.lua("Shake", engine::lua::method<&CameraShake::Shake>);
}

void FollowCamera::describe(engine::ClassBuilder<FollowCamera>& b) {
  b.ref("m_shake", &FollowCamera::m_shake);
  b.field("_offSet", &FollowCamera::_offSet);
}

void TurnCamera::describe(engine::ClassBuilder<TurnCamera>& b) {
  b.ref("_mainCamera", &TurnCamera::_mainCamera, engine::kSerialized);
  b.hiddenFromLua();
}

void PlayerSign::describe(engine::ClassBuilder<PlayerSign>& b) {
  b.field("m_bPlayer", &PlayerSign::m_bPlayer);
  b.field("m_bBigMinimap", &PlayerSign::m_bBigMinimap);
  b.field("bComBattle", &PlayerSign::bComBattle);
  b.field("ratio", &PlayerSign::ratio, engine::kSerialized);
}

}  // namespace tessar
