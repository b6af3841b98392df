/*
 * Reads the touches once per frame and turns them into entity presses, drags, pans and zoom steps.
 * One finger runs a press from down to release: m_IsKeepDown marks it, m_CurEntityObj holds what
 * was hit, and m_IsDraged separates a drag from a tap. A second finger ends that press and
 * switches to zooming. Pans pass through Home4Points::IsAllow() before the camera moves, and zoom
 * steps tell HomeEntityManager to recompute its UI anchors.
 */
#include "src/home/HomeInputCtrl.h"

#include <cmath>

#include "engine/core/Device.h"
#include "engine/core/Input.h"
#include "engine/core/Time.h"
#include "engine/data/Layers.h"
#include "engine/physics/Physics.h"
#include "engine/ui/EventCamera.h"
#include "src/core/GameLogger.h"
#include "src/home/GridManager.h"
#include "src/home/HomeEntity.h"
#include "src/home/HomeEntityManager.h"

namespace tessar {

using engine::Input;
using engine::SceneObject;
using engine::Vec2;
using engine::Vec3;

engine::Handle<HomeInputCtrl> HomeInputCtrl::s_Instance;
engine::Handle<Home4Points> Home4Points::s_Instance;

void HomeInputCtrl::awake() { s_Instance = this; }

void HomeInputCtrl::start() {
  m_CameraObj = sceneObject();
  m_Camera = getComponent<engine::Camera>();
  m_TempGameObj = SceneObject::create("_TempGameObj");
  m_HomeEntityLayer = engine::Layers::mask({"HomeEntity"});
  m_SceneRoot = SceneObject::find("SceneRoot");
  if (!m_SceneRoot) GameLogger::LogError("HomeInputCtrl can not find the m_SceneRoot");
}

void HomeInputCtrl::onDestroy() {
  // The helper is a separate object and not part of this component's own, so it is destroyed by
  // hand.
  if (m_TempGameObj) engine::destroy(m_TempGameObj.get());
}

bool HomeInputCtrl::IsClickUI() const { return engine::EventCamera::isPointerOverUi(); }

float HomeInputCtrl::GetMoveRate() const {
  engine::Camera* c = m_Camera.get();
  // The rate grows with the visible area, so a pan feels alike at each zoom: with a default size
  // of 100, size 100 gives 0.02 and size 50 gives 0.01. Without a camera it is 0 and moves have no
  // effect.
  return c ? c->orthographicSize / m_DefaultOrthographicSize * 0.02f : 0.f;
}

void HomeInputCtrl::OnTweenFinished() {
  if (m_Camera) m_DefaultOrthographicSize = m_Camera->orthographicSize;
}

void HomeInputCtrl::Move(const Vec3& velocity) {
  // Subtracted, so the scene follows the finger while the camera goes the other way.
  if (m_CameraObj) m_CameraObj->setPosition(m_CameraObj->position() - velocity);
}

Vec3 HomeInputCtrl::yawTurned(const Vec3& d) {
  float yaw = m_CameraObj ? m_CameraObj->eulerAngles().y : 0.f;
  if (!m_TempGameObj) m_TempGameObj = SceneObject::create("_TempGameObj");
  // Only the yaw is copied. With the camera's tilt included, a pan would also raise or lower the
  // camera.
  m_TempGameObj->setEulerAngles(Vec3(0, yaw, 0));
  return m_TempGameObj->transformDirection(d);
}

void HomeInputCtrl::pan(const Vec3& dis) {
  if (Home4Points* p = Home4Points::Instance(); p && !p->IsAllow(dis)) return;
  // Screen y becomes ground z. With the default speed of 20 and a rate of 0.01, a finger step of
  // 10 pixels moves the camera 2 units.
  m_Direction = yawTurned(Vec3(dis.x, 0, dis.y));
  Move(m_Direction * GetMoveRate() * m_MoveSpeed);
}

void HomeInputCtrl::MoveScreen2Position(const Vec3& pos) {
  if (!m_Camera) {
    GameLogger::LogError("MoveScreen2Position() error: no home camera");
    return;
  }
  Vec3 s = m_Camera->worldToScreenPoint(pos);
  // Takes the point's own depth, so the difference below has no z part.
  Vec3 centre(float(engine::device().screenWidth / 2), float(engine::device().screenHeight / 2), s.z);
  Vec3 d = centre - s;
  m_Direction = yawTurned(Vec3(d.x, 0, d.y));
  Move(m_Direction * GetMoveRate());
}

void HomeInputCtrl::EnlargeCamera(float f) {
  if (engine::Camera* c = m_Camera.get()) {
    float s = c->orthographicSize;
    // A positive step enlarges the view and so zooms out. A size at or past a limit accepts only
    // steps that lead back.
    if (f > 0) {
      if (s < float(m_MaxOrthographicSize)) c->orthographicSize = s + f;
    } else if (s > float(m_MinOrthographicSize)) {
      c->orthographicSize = s + f;
    }
  }
  if (HomeEntityManager* m = HomeEntityManager::Instance()) m->OnCameraScroll();
}

HomeEntity* HomeInputCtrl::GetMouseEntity() {
  HomeEntityManager* m = HomeEntityManager::Instance();
  // In a friend's home nothing is ever hit, so a touch there can only pan or count as a tap on
  // empty ground.
  if ((m && m->m_IsFriendHome) || !m_Camera) return nullptr;
  engine::RaycastHit hit;
  if (!engine::Physics::raycast(m_Camera->screenPointToRay(Input::mousePosition()), hit, 10000.f, m_HomeEntityLayer))
    return nullptr;
  if (!hit.object || hit.object->layer() != engine::Layers::nameToLayer("HomeEntity")) return nullptr;
  return hit.object->getComponent<HomeEntity>();
}

void HomeInputCtrl::lateUpdate() {
  int n = Input::touchCount();
  if (n == 1) oneFinger();
  else if (n >= 2) twoFingers();
}

void HomeInputCtrl::oneFinger() {
  const bool overUi = IsClickUI();
  const Vec2 pos = Input::getTouch(0).position;
  // A press that begins over UI does not set m_IsKeepDown, so its later movement is ignored until
  // a new press.
  if (Input::primaryPointerDown() && !overUi) {
    m_oldPosition1 = pos;
    m_IsKeepDown = true;
    m_IsDraged = false;
    m_MouseDownTime = engine::Time::realtimeSinceStartup();
    m_CurEntityObj = GetMouseEntity();
    if (HomeEntity* e = m_CurEntityObj.get()) e->OnDealDown();
  }
  if (!m_IsKeepDown) return;
  m_curPosition1 = pos;
  Vec2 delta = m_curPosition1 - m_oldPosition1;
  // Becomes a drag after 0.2 seconds, or when one frame's movement exceeds 0.8 pixels. The
  // distance is per frame because the old position is renewed below: steps of 0.5 stay a tap until
  // the time runs out. Once set, it holds until the release.
  if (!m_IsDraged &&
      (engine::Time::realtimeSinceStartup() - m_MouseDownTime > 0.2f || glm::length(delta) > 0.8f))
    m_IsDraged = true;
  if (m_IsDraged && !overUi) {
    HomeEntity* e = m_CurEntityObj.get();
    // The entity has first claim on the movement; if it declines, or none was hit, the camera
    // pans.
    if (!e || !e->OnDrag(Vec3(m_curPosition1, 0))) pan(Vec3(delta.x, delta.y, 0));
  }
  m_oldPosition1 = m_curPosition1;
  if (!Input::primaryPointerUp()) return;
  // The release ends the press even over UI; only a tap needs the finger off the UI.
  m_IsKeepDown = false;
  HomeEntityManager* m = HomeEntityManager::Instance();
  if (HomeEntity* e = m_CurEntityObj.get()) {
    if (m_IsDraged) {
      // While an entity is being created, the grid keeps its look after a drag.
      if (GridManager* g = GridManager::Instance(); g && (!m || m->m_GlobalStatus == HGS_NORMAL)) g->SetGridsAlpha(0);
      e->OnDealUp();
    } else if (!overUi) {
      e->OnClick();
    }
  } else if (!m_IsDraged && !overUi && m) {
    m->SetAllEntityUnselect();
  }
  m_CurEntityObj = nullptr;
  m_IsDraged = false;
}

void HomeInputCtrl::twoFingers() {
  if (m_IsKeepDown) {
    // The one-finger press ends: a drag in progress is undone like a refused drop.
    HomeEntity* e = m_CurEntityObj.get();
    if (e && m_IsDraged) {
      HomeEntityManager* m = HomeEntityManager::Instance();
      e->UndoDrag();
      if (GridManager* g = GridManager::Instance(); g && (!m || m->m_GlobalStatus == HGS_NORMAL)) g->SetGridsAlpha(0);
    }
    m_CurEntityObj = nullptr;
  }
  m_IsKeepDown = false;
  m_IsDraged = false;
  engine::Touch t1 = Input::getTouch(0), t2 = Input::getTouch(1);
  // A finger that has just landed starts from its own position, so the landing is not read as a
  // zoom.
  if (t1.phase == engine::TouchPhase::Began) m_oldPosition1 = t1.position;
  if (t2.phase == engine::TouchPhase::Began) m_oldPosition2 = t2.position;
  if (t1.phase != engine::TouchPhase::Moved && t2.phase != engine::TouchPhase::Moved) return;
  m_curPosition1 = t1.position;
  m_curPosition2 = t2.position;
  Vec2 od = m_oldPosition1 - m_oldPosition2, cd = m_curPosition1 - m_curPosition2;
  float o = glm::dot(od, od), c = glm::dot(cd, cd);
  // The step is the root of the difference of the squared distances. Fingers going from 100 to 110
  // pixels apart give the root of 2100, about 45.8; at speed 20 that is a step of about -1.53,
  // which zooms in.
  float d = std::sqrt(std::fabs(o - c));
  if (std::isnan(d)) d = 0;
  if (!IsClickUI()) EnlargeCamera(o < c ? d * m_EnlargeSpeed / -600.f : d * m_EnlargeSpeed / 600.f);
  m_oldPosition1 = m_curPosition1;
  m_oldPosition2 = m_curPosition2;
}

// ---- Home4Points ----

void Home4Points::awake() { s_Instance = this; }

bool Home4Points::IsAllow(const Vec3& dis) const {
  engine::Camera* cam = engine::Camera::main();
  if (!cam || !left || !right || !top || !bottom) return true;  // nothing to hold the pan back
  const float cx = float(engine::device().screenWidth / 2), cy = float(engine::device().screenHeight / 2);
  // Each test pairs a finger direction with the marker it brings nearer. On a screen 1920 wide the
  // centre is 960: a left marker at 970 refuses a step to the right, while a step to the left
  // passes this test. A diagonal pan is refused whole if either axis fails.
  if (dis.x > 0 && cam->worldToScreenPoint(left->position()).x > cx) return false;
  if (dis.y < 0 && cam->worldToScreenPoint(top->position()).y < cy) return false;
  if (dis.x < 0 && cam->worldToScreenPoint(right->position()).x < cx) return false;
  if (dis.y > 0 && cam->worldToScreenPoint(bottom->position()).y > cy) return false;
  return true;
}

}  // namespace tessar
