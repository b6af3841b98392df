#pragma once
// The UI's event camera: each frame it reads the injected pointer input (touches, else mouse
// button 0), hits the widget colliders under its UI root and notifies the objects: press, release,
// click, drag start, drag, drag end and drop. It projects through the engine camera on its object;
// without one, like an orthographic camera 2 * orthographicSize world units high on its object.
#include <map>
#include <vector>

#include "engine/core/Component.h"

namespace engine {

class WidgetCollider;
class PointerHandler;

struct UiHit {
  Handle<SceneObject> object;
  Vec3 point{0};
  float distance = 0;
};

struct PointerState {
  int id = 0;
  Vec2 position{0};
  Vec2 pressPosition{0};
  Vec2 delta{0};
  float travel = 0;           // total pointer movement since the press, in pixels
  Handle<SceneObject> pressed;  // the object the press went to
  Handle<SceneObject> current;  // the object under the pointer
  bool dragStarted = false;
  bool clickAllowed = true;
};

struct Ray3 {
  Vec3 origin{0};
  Vec3 direction{0, 0, 1};
};

class EventCamera : public Component {
  ENGINE_CLASS(EventCamera, Component)

 public:
  static void describe(ClassBuilder<EventCamera>& b);

  float orthographicSize = 1;
  float farClip = 1000;
  float dragThreshold = 10;    // pixels before a press becomes a drag
  float clickThreshold = 40;   // pixels of travel after which a release is no click

  // Projection (screen pixels, origin bottom-left; z of a screen point is the distance ahead).
  Vec3 screenToWorldPoint(const Vec3& screen) const;
  Vec3 worldToScreenPoint(const Vec3& world) const;
  Ray3 screenPointToRay(const Vec2& screen) const;

  // The topmost collider under the screen point (panel depth, then widget depth, then nearest).
  bool raycast(const Vec2& screen, UiHit& hit) const;
  // Every collider the ray meets within maxDistance, nearest first.
  std::vector<UiHit> raycastAll(const Ray3& ray, float maxDistance) const;
  // The same for the colliders below any object (clipping panels applied).
  static std::vector<UiHit> raycastWidgets(SceneObject* scope, const Ray3& ray, float maxDistance);

  // State shared by the handlers while a notification runs.
  static EventCamera* current();  // the camera delivering, else the first one
  static PointerState* currentTouch();
  static UiHit lastHit();
  static Vec2 lastEventPosition();
  static SceneObject* hoveredObject();
  static bool isDragging();
  // Whether this frame's pointer (the first touch, else the mouse) lies over an enabled widget
  // collider of any event camera's UI; known once the cameras have run this frame (update on).
  static bool isPointerOverUi();
  // The current touch no longer counts as a click.
  static void cancelClick();

  // Calls fn on every enabled pointer handler of obj, each behind the error barrier.
  static void notify(SceneObject* obj, const std::function<void(PointerHandler&)>& fn);

  void onEnable() override;
  void update() override;
  void onDestroy() override;

 private:
  void process(int id, int phase, Vec2 position, Vec2 delta);
  void updateHit(PointerState& st, const Vec2& pos);
  std::map<int, PointerState> pointers_;
  Vec2 lastMouse_{0};
};

}  // namespace engine
