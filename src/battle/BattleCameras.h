#pragma once
// The battle's camera helpers and minimap marks: the shake of a camera, the camera that follows
// the hero, an object that keeps facing the main camera, and the minimap mark of the hero or a
// teammate. They sit on scene objects; nothing in code creates them.
#include "engine/core/Component.h"

namespace engine {
class Camera;
}

namespace tessar {

class CameraShake : public engine::Component {
  ENGINE_CLASS(CameraShake, engine::Component)

 public:
  static void describe(engine::ClassBuilder<CameraShake>& b);
  bool shaking = false;
  float shakeStrength = 0.2f;

  // A fading shake of `shakeTime` seconds, `x` and `y` half-periods per second on each axis. A
  // request while one runs is dropped; a time that is not a positive number is refused (logged).
  void Shake(float x, float y, float shakeTime);
};

class FollowCamera : public engine::Component {
  ENGINE_CLASS(FollowCamera, engine::Component)

 public:
  static void describe(engine::ClassBuilder<FollowCamera>& b);
  engine::Handle<CameraShake> m_shake;
  engine::Vec3 _offSet{6.3f, 9.31f, 4.5f};

  void update() override;

 private:
  engine::Handle<engine::SceneObject> _player;
};

class TurnCamera : public engine::Component {
  ENGINE_CLASS(TurnCamera, engine::Component)

 public:
  static void describe(engine::ClassBuilder<TurnCamera>& b);
  engine::Handle<engine::Camera> _mainCamera;
  void update() override;
};

class PlayerSign : public engine::Component {
  ENGINE_CLASS(PlayerSign, engine::Component)

 public:
  static void describe(engine::ClassBuilder<PlayerSign>& b);
  bool m_bPlayer = true;
  bool m_bBigMinimap = false;
  bool bComBattle = false;
  float ratio = 8;

  void fixedUpdate() override;
  // Moves the minimap picture (the mark's parent) so the hero's mark sits at its origin.
  void setMinimapPos();

 private:
  engine::Handle<engine::SceneObject> player;
  engine::Handle<engine::SceneObject> map;
  bool bCenter = false;
};

}  // namespace tessar
