/*
 * Turns touches and the mouse into events for components that implement PointerHandler. Each
 * update casts a ray through the widget colliders, feeds every pointer to process, and sends the
 * results through notify. Per-pointer state lives in the camera under the finger id, or -1 for the
 * mouse. The current camera, touch, last hit, hovered object and drag count are shared by all
 * cameras, and handlers read them through the static getters. The current camera and touch are set
 * only while events are being handled, so their values must not be kept.
 */
#include "engine/ui/EventCamera.h"

#include <algorithm>

#include "engine/core/Barrier.h"
#include "engine/core/Device.h"
#include "engine/core/Input.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/ui/Panel.h"
#include "engine/ui/PointerHandler.h"
#include "engine/ui/WidgetCollider.h"

namespace engine {
namespace {
enum { kBegan, kMoved, kEnded };
struct Shared {
  Handle<EventCamera> current;
  // Points into a camera's pointers_ entry, so it has to be cleared before or together with that
  // entry.
  PointerState* touch = nullptr;
  UiHit lastHit;
  Vec2 lastEventPosition{0};
  Handle<SceneObject> hovered;
  // Counts the pointers now dragging, over all cameras.
  int dragging = 0;
  int overUiFrame = -1;
  bool overUi = false;
};
Shared& shared() {
  static Shared s;
  return s;
}
std::vector<Handle<EventCamera>>& cameras() {
  static std::vector<Handle<EventCamera>> c;
  return c;
}
// At least 1, because sizes are used as divisors.
float screenW() { return float(std::max(1, device().screenWidth)); }
float screenH() { return float(std::max(1, device().screenHeight)); }
}  // namespace

void EventCamera::describe(ClassBuilder<EventCamera>& b) {
  b.field("orthographicSize", &EventCamera::orthographicSize);
  b.field("farClip", &EventCamera::farClip);
  b.field("dragThreshold", &EventCamera::dragThreshold);
  b.field("clickThreshold", &EventCamera::clickThreshold);
}

Vec3 EventCamera::screenToWorldPoint(const Vec3& s) const {
  if (auto* c = getComponent<Camera>()) return c->screenToWorldPoint(s);
  float aspect = screenW() / screenH();
  // orthographicSize is half the visible height. On a 1000 x 500 screen with size 1, the point
  // (750, 250) gives local x = (1.5 - 1) * 1 * 2 = 1 and y = 0. worldToScreenPoint undoes these
  // steps.
  Vec3 local((s.x / screenW() * 2 - 1) * orthographicSize * aspect, (s.y / screenH() * 2 - 1) * orthographicSize, s.z);
  SceneObject* so = sceneObject();
  if (!so) return local;
  return so->position() + so->rotation() * local;
}

Vec3 EventCamera::worldToScreenPoint(const Vec3& w) const {
  if (auto* c = getComponent<Camera>()) return c->worldToScreenPoint(w);
  float aspect = screenW() / screenH();
  SceneObject* so = sceneObject();
  Vec3 local = so ? glm::inverse(so->rotation()) * (w - so->position()) : w;
  return {(local.x / (orthographicSize * aspect) + 1) * 0.5f * screenW(),
          (local.y / orthographicSize + 1) * 0.5f * screenH(), local.z};
}

Ray3 EventCamera::screenPointToRay(const Vec2& screen) const {
  Ray3 r;
  if (auto* c = getComponent<Camera>()) {
    Ray cr = c->screenPointToRay(screen);
    r.origin = cr.origin;
    r.direction = cr.direction;
    return r;
  }
  r.origin = screenToWorldPoint(Vec3(screen, 0));
  // Without a Camera the view is orthographic, so rays run parallel and only their origins differ.
  r.direction = sceneObject() ? sceneObject()->forward() : Vec3(0, 0, 1);
  return r;
}

std::vector<UiHit> EventCamera::raycastAll(const Ray3& ray, float maxDistance) const {
  SceneObject* so = sceneObject();
  return so ? raycastWidgets(so->root(), ray, maxDistance) : std::vector<UiHit>{};
}

std::vector<UiHit> EventCamera::raycastWidgets(SceneObject* root, const Ray3& ray, float maxDistance) {
  std::vector<UiHit> hits;
  if (!root) return hits;
  for (WidgetCollider* c : root->getComponentsInChildren<WidgetCollider>()) {
    if (!c->enabled()) continue;
    UiHit h;
    if (!c->raycast(ray.origin, ray.direction, maxDistance, h.point, h.distance)) continue;
    // A clipping panel hides what lies outside its rectangle from the pointer too.
    bool visible = true;
    // Every panel from the collider's own object up to the root must show the point; the first
    // that does not ends the walk.
    for (SceneObject* p = c->sceneObject(); p && visible; p = p->parent())
      if (auto* pn = p->getComponent<Panel>()) visible = pn->isVisible(h.point);
    if (!visible) continue;
    h.object = c->sceneObject();
    hits.push_back(h);
  }
  std::stable_sort(hits.begin(), hits.end(), [](const UiHit& a, const UiHit& b) { return a.distance < b.distance; });
  return hits;
}

bool EventCamera::raycast(const Vec2& screen, UiHit& hit) const {
  std::vector<UiHit> hits = raycastAll(screenPointToRay(screen), farClip);
  if (hits.empty()) return false;
  // Pairs compare panel depth first, then widget depth: a hit at (2, 0) beats one at (1, 50) even
  // when it lies farther away.
  auto key = [](const UiHit& h) {
    auto* c = h.object->getComponent<WidgetCollider>();
    return std::pair<int, int>(c ? c->panelDepth() : 0, c ? c->widgetDepth() : 0);
  };
  const UiHit* best = &hits[0];
  for (const UiHit& h : hits)
    if (key(h) > key(*best)) best = &h;  // ties keep the nearer one
  hit = *best;
  return true;
}

EventCamera* EventCamera::current() {
  // Outside an update this falls back to the first listed camera that still exists.
  if (shared().current) return shared().current.get();
  for (auto& h : cameras())
    if (h) return h.get();
  return nullptr;
}
PointerState* EventCamera::currentTouch() { return shared().touch; }
UiHit EventCamera::lastHit() { return shared().lastHit; }
Vec2 EventCamera::lastEventPosition() { return shared().lastEventPosition; }
SceneObject* EventCamera::hoveredObject() { return shared().hovered.get(); }
bool EventCamera::isDragging() { return shared().dragging > 0; }
// The frame check makes an answer left from an earlier frame count as false.
bool EventCamera::isPointerOverUi() { return shared().overUiFrame == Time::frameCount() && shared().overUi; }
void EventCamera::cancelClick() {
  if (shared().touch) shared().touch->clickAllowed = false;
}

void EventCamera::notify(SceneObject* obj, const std::function<void(PointerHandler&)>& fn) {
  if (!obj || obj->destroying() || !obj->activeInHierarchy()) return;
  // Handlers may destroy or disable components, so the list holds handles and each one is checked
  // again just before its call.
  std::vector<Handle<Component>> list;
  for (auto& c : obj->components()) list.push_back(c.get());
  for (auto& h : list) {
    Component* c = h.get();
    if (!c || !c->enabled() || c->destroying()) continue;
    if (auto* ph = dynamic_cast<PointerHandler*>(c)) guarded("UI event", [&] { fn(*ph); });
  }
}

void EventCamera::updateHit(PointerState& st, const Vec2& pos) {
  shared().lastEventPosition = pos;
  UiHit hit;
  if (raycast(pos, hit)) {
    shared().lastHit = hit;
    st.current = hit.object;
    return;
  }
  st.current = nullptr;
  // Off every collider: the hit point follows the pointer on the pressed object's plane.
  SceneObject* plane = st.pressed.get();
  Ray3 r = screenPointToRay(pos);
  UiHit h;
  h.object = nullptr;
  h.point = r.origin;
  if (plane) {
    Vec3 n = plane->forward();
    float d = glm::dot(r.direction, n);
    // Where the ray meets the plane: with the object 5 units ahead and facing along the ray, the
    // point lies 5 units from the origin. A ray nearly parallel to the plane would divide by
    // almost zero, so its origin is kept instead.
    if (std::fabs(d) > 1e-12f) h.point = r.origin + r.direction * (glm::dot(plane->position() - r.origin, n) / d);
  }
  shared().lastHit = h;
}

// Handles one step of one pointer. The object hit at the press stays the target of press, drag and
// click events until the release, wherever the pointer goes.
void EventCamera::process(int id, int phase, Vec2 pos, Vec2 delta) {
  auto& sh = shared();
  if (phase == kBegan) {
    PointerState& st = pointers_[id];
    st = PointerState{};
    st.id = id;
    st.position = st.pressPosition = pos;
    // Set before any event goes out, so that handlers can use currentTouch() and cancelClick().
    sh.touch = &st;
    updateHit(st, pos);
    st.pressed = st.current;
    sh.hovered = st.current;
    notify(st.pressed.get(), [](PointerHandler& h) { h.onPointerPress(true); });
    return;
  }
  auto it = pointers_.find(id);
  // A move or release with no press known to this camera is ignored.
  if (it == pointers_.end()) return;
  PointerState& st = it->second;
  sh.touch = &st;
  st.delta = delta;
  st.position = pos;
  if (phase == kMoved) {
    updateHit(st, pos);
    sh.hovered = st.current;
    if (delta == Vec2(0)) return;
    // Travel adds up the path, while a drag needs straight distance from the press. With both
    // thresholds at 10, moving 6 right and 6 back gives a travel of 12, which rules out the click,
    // yet starts no drag.
    st.travel += glm::length(delta);
    if (st.travel > clickThreshold) st.clickAllowed = false;
    if (!st.dragStarted && st.pressed && glm::length(pos - st.pressPosition) > dragThreshold) {
      st.dragStarted = true;
      ++sh.dragging;
      notify(st.pressed.get(), [](PointerHandler& h) { h.onPointerDragStart(); });
    }
    // The move that starts a drag also delivers its own delta, right after the start event.
    if (st.dragStarted) notify(st.pressed.get(), [delta](PointerHandler& h) { h.onPointerDrag(delta); });
    return;
  }
  // Release.
  updateHit(st, pos);
  SceneObject* surface = st.current.get();
  SceneObject* pressed = st.pressed.get();
  if (st.dragStarted) {
    --sh.dragging;
    // The surface hears of the drop before the dragged object hears that its drag ended, so the
    // drop handler runs before the item is reparented.
    if (surface) notify(surface, [pressed](PointerHandler& h) { h.onPointerDrop(pressed); });
    notify(pressed, [](PointerHandler& h) { h.onPointerDragEnd(); });
  }
  notify(pressed, [](PointerHandler& h) { h.onPointerPress(false); });
  // A click needs the release on the object that was pressed. A cancelled touch arrives with a
  // phase above kEnded, so it gets the release events but no click.
  if (pressed && surface == pressed && st.clickAllowed && phase == kEnded)
    notify(pressed, [](PointerHandler& h) { h.onPointerClick(); });
  sh.hovered = surface;
  sh.touch = nullptr;
  // The entry goes last, because st refers into it.
  pointers_.erase(id);
}

void EventCamera::onEnable() {
  auto& c = cameras();
  c.erase(std::remove_if(c.begin(), c.end(), [](const Handle<EventCamera>& h) { return !h; }), c.end());
  // Enabling again must not list the camera twice, as it is removed only when destroyed.
  if (std::find(c.begin(), c.end(), Handle<EventCamera>(this)) == c.end()) c.push_back(this);
}

void EventCamera::update() {
  shared().current = this;
  {
    Vec2 p = Input::touchCount() > 0 ? Input::getTouch(0).position : Input::mousePosition();
    UiHit hit;
    bool over = raycast(p, hit);
    // The first camera to update in a frame resets the flag and later ones add to it, so a hit by
    // one camera survives a miss by the next.
    if (shared().overUiFrame != Time::frameCount()) shared().overUi = false;
    shared().overUiFrame = Time::frameCount();
    shared().overUi = shared().overUi || over;
  }
  if (Input::touchCount() > 0) {
    for (const Touch& t : Input::touches()) {
      int phase = t.phase == TouchPhase::Began ? kBegan
                  : (t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled) ? kEnded + (t.phase == TouchPhase::Canceled ? 1 : 0)
                                                                                       : kMoved;
      process(t.fingerId, phase, t.position, t.deltaPosition);
    }
  } else {
    Vec2 m = Input::mousePosition();
    Vec2 d = m - lastMouse_;
    if (Input::getMouseButtonDown(0)) process(-1, kBegan, m, Vec2(0));
    else if (Input::getMouseButtonUp(0)) process(-1, kEnded, m, d);
    else if (Input::getMouseButton(0)) process(-1, kMoved, m, d);
    else {
      // Hover events are sent only while no button is held; during a press process updates the
      // hovered object without them.
      UiHit hit;
      SceneObject* now = raycast(m, hit) ? hit.object.get() : nullptr;
      SceneObject* was = shared().hovered.get();
      if (now != was) {
        notify(was, [](PointerHandler& h) { h.onPointerHover(false); });
        // Changed between the two events, so hoveredObject() still gives the old object while that
        // one is told the pointer left.
        shared().hovered = now;
        notify(now, [](PointerHandler& h) { h.onPointerHover(true); });
      }
    }
    lastMouse_ = m;
  }
  shared().touch = nullptr;
  shared().current = nullptr;
}

void EventCamera::onDestroy() {
  auto& c = cameras();
  c.erase(std::remove(c.begin(), c.end(), Handle<EventCamera>(this)), c.end());
  for (auto& [id, st] : pointers_)
    if (st.dragStarted) --shared().dragging;
  pointers_.clear();
}

}  // namespace engine
