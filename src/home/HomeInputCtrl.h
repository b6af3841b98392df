#pragma once
// The home camera's touch input, read once per frame after the frame updates: taps on entities,
// entity drags and drops, one-finger pans and two-finger zoom steps of the orthographic camera.
// Home4Points refuses a pan that would carry an edge marker past the screen centre.
#include "engine/core/Component.h"
#include "engine/render/Camera.h"

namespace tessar {

class HomeEntity;

class HomeInputCtrl : public engine::Component {
  ENGINE_CLASS(HomeInputCtrl, engine::Component)

 public:
  static void describe(engine::ClassBuilder<HomeInputCtrl>& b);
  static HomeInputCtrl* Instance() { return s_Instance.get(); }
  static engine::Handle<HomeInputCtrl> s_Instance;

  engine::Vec3 m_Direction{0};
  engine::Handle<engine::SceneObject> m_TempGameObj;
  float m_EnlargeSpeed = 20;
  float m_MoveSpeed = 20;
  engine::Handle<engine::SceneObject> m_CameraObj;
  engine::Vec2 m_oldPosition1{0}, m_oldPosition2{0};
  engine::Vec2 m_curPosition1{0}, m_curPosition2{0};
  bool m_IsKeepDown = false;
  bool m_IsDraged = false;
  float m_MouseDownTime = 0;
  engine::Handle<engine::Camera> m_Camera;
  unsigned m_HomeEntityLayer = 0;
  float m_DefaultOrthographicSize = 100;
  engine::Handle<HomeEntity> m_CurEntityObj;
  engine::Handle<engine::SceneObject> m_SceneRoot;
  int32_t m_MaxOrthographicSize = 60;
  int32_t m_MinOrthographicSize = 20;

  void awake() override;
  void start() override;
  void lateUpdate() override;
  void onDestroy() override;

  void EnlargeCamera(float f);
  void MoveScreen2Position(const engine::Vec3& pos);
  void Move(const engine::Vec3& velocity);
  float GetMoveRate() const;
  bool IsClickUI() const;
  void OnTweenFinished();
  HomeEntity* GetMouseEntity();

 private:
  void oneFinger();
  void twoFingers();
  void pan(const engine::Vec3& dis);
  engine::Vec3 yawTurned(const engine::Vec3& d);
  bool pressOverUi_ = false;
};

class Home4Points : public engine::Component {
  ENGINE_CLASS(Home4Points, engine::Component)

 public:
  static void describe(engine::ClassBuilder<Home4Points>& b);
  static Home4Points* Instance() { return s_Instance.get(); }
  static engine::Handle<Home4Points> s_Instance;

  engine::Handle<engine::SceneObject> left, right, top, bottom;

  void awake() override;
  bool IsAllow(const engine::Vec3& dis) const;
};

}  // namespace tessar
