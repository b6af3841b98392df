/*
 * Carries an item from its parent to a drag root, along with the pointer, and into a container or
 * back again. Pointer events lead to startDragging, onDragDropMove and onDragDropRelease, and the
 * release finishes in onDragDropEnd. The parent, grid and table are noted before the item moves,
 * since both the way back and the layout updates need them. Items being dragged are listed in a
 * process-wide list of handles, and the drag root is process-wide too.
 */
#include "engine/ui/DragDropItem.h"

#include <algorithm>

#include "engine/core/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventCamera.h"
#include "engine/ui/Layout.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Spring.h"
#include "engine/ui/Tweens.h"
#include "engine/ui/UiRoot.h"
#include "engine/ui/Widget.h"
#include "engine/ui/WidgetCollider.h"

namespace engine {
namespace {
std::vector<Handle<DragDropItem>>& dragged() {
  static std::vector<Handle<DragDropItem>> v;
  return v;
}
Handle<SceneObject>& dragRoot() {
  static Handle<SceneObject> h;
  return h;
}
void prune() {
  auto& v = dragged();
  v.erase(std::remove_if(v.begin(), v.end(), [](const Handle<DragDropItem>& h) { return !h; }), v.end());
}
// Widgets below the moved object are told as well, since their chain of parents has changed with
// it.
void markParentsChanged(SceneObject* obj) {
  for (Widget* w : obj->getComponentsInChildren<Widget>(true)) w->parentChanged();
}
}  // namespace

SceneObject* DragDropRoot::root() { return dragRoot().get(); }
// The latest root to awake replaces an earlier one.
void DragDropRoot::awake() { dragRoot() = sceneObject(); }

void DragDropContainer::describe(ClassBuilder<DragDropContainer>& b) {
  b.ref("reparentTarget", &DragDropContainer::reparentTarget);
}

void DragDropItem::describe(ClassBuilder<DragDropItem>& b) {
  b.field("restriction", &DragDropItem::restriction);
  b.field("pressAndHoldDelay", &DragDropItem::pressAndHoldDelay);
  b.field("interactable", &DragDropItem::interactable);
}

const std::vector<Handle<DragDropItem>>& DragDropItem::draggedItems() {
  // Handles of destroyed items are dropped first. The result refers to the live list, so starting
  // or ending a drag changes it while a caller iterates.
  prune();
  return dragged();
}

void DragDropItem::start() {}

void DragDropItem::onPointerPress(bool pressed) {
  pressed_ = pressed;
  if (pressed) pressTime_ = Time::realtimeSinceStartup();
}

void DragDropItem::onPointerDragStart() {
  if (!interactable || !isActiveAndEnabled()) return;
  if (restriction == Restriction::PressAndHold) {
    // The drag start event comes once per press, so an item moved before the delay has passed
    // stays put until it is pressed again.
    if (Time::realtimeSinceStartup() - pressTime_ < pressAndHoldDelay) return;
  } else if (restriction != Restriction::None) {
    PointerState* t = EventCamera::currentTouch();
    if (t) {
      Vec2 d = t->position - t->pressPosition;
      // The direction is judged from the press point: (30, 10) is horizontal, while a tie such as
      // (20, 20) counts as vertical. Without a current touch the test is skipped and the drag
      // starts.
      bool horizontal = std::abs(d.x) > std::abs(d.y);
      if (restriction == Restriction::Horizontal && !horizontal) return;
      if (restriction == Restriction::Vertical && horizontal) return;
    }
  }
  startDragging();
}

void DragDropItem::startDragging() {
  if (dragging_) return;
  dragging_ = true;
  onDragDropStart();
}

void DragDropItem::beginBookkeeping() {
  auto& v = dragged();
  if (std::find(v.begin(), v.end(), Handle<DragDropItem>(this)) == v.end()) v.push_back(this);
  SceneObject* so = sceneObject();
  if (auto* dsv = getComponent<DragScrollView>()) dsv->setEnabled(false);
  // Switching off a button also switches off its collider. The pointer ray skips disabled
  // colliders, so the release can find the surface beneath the item instead of the item itself.
  if (auto* b = getComponent<Button>()) b->setIsEnabled(false);
  else if (auto* c = getComponent<WidgetCollider>()) c->setEnabled(false);
  parent_ = so->parent();
  root_ = UiRoot::of(so);
  grid_ = so->parent() ? so->parent()->getComponentInParent<Grid>() : nullptr;
  table_ = so->parent() ? so->parent()->getComponentInParent<Table>() : nullptr;
  Vec3 p = so->localPosition();
  so->setLocalPosition(Vec3(p.x, p.y, 0));
  // A position tween or spring left on could pull the item away from the pointer.
  if (auto* t = getComponent<PositionTween>()) t->setEnabled(false);
  if (auto* s = getComponent<PositionSpring>()) s->setEnabled(false);
}

void DragDropItem::repositionLayouts() {
  if (Table* t = table_.get()) t->reposition();
  if (Grid* g = grid_.get()) g->reposition();
}

void DragDropItem::onDragDropStart() {
  beginBookkeeping();
  SceneObject* so = sceneObject();
  SceneObject* target = DragDropRoot::root();
  // Without a drag root the item goes under the UI root's object; with neither it stays under its
  // own parent.
  if (!target && root_) target = root_->sceneObject();
  if (target) so->setParent(target, true);
  Vec3 p = so->localPosition();
  // The local position can change with the parent, so z is flattened again.
  so->setLocalPosition(Vec3(p.x, p.y, 0));
  markParentsChanged(so);
  // Layouts are updated after the move, when the item is no longer a child of its old parent.
  repositionLayouts();
}

void DragDropItem::onPointerDrag(Vec2 delta) {
  if (!dragging_ || !interactable) return;
  onDragDropMove(delta);
}

void DragDropItem::onDragDropMove(Vec2 delta) {
  SceneObject* so = sceneObject();
  UiRoot* root = root_.get();
  float k = root ? root->pixelSizeAdjustment() : 1.f;
  Vec3 d(delta.x * k, delta.y * k, 0);
  // The axis is locked before the change of space, so it means the root's axis even under a
  // rotated parent.
  if (restriction == Restriction::Horizontal) d.y = 0;
  if (restriction == Restriction::Vertical) d.x = 0;
  // delta is in layout units of the root; bring it into the parent's space.
  if (SceneObject* p = so->parent(); p && root) {
    // Only the x scale is used, which takes scales to be uniform. With a root scale of 0.01 and a
    // parent scale of 0.02, a step of 15 becomes 0.15 in the world and 7.5 in the parent.
    Vec3 w = root->sceneObject()->transformDirection(d) * root->sceneObject()->lossyScale().x;
    Vec3 inParent = p->inverseTransformDirection(w) / std::max(1e-12f, p->lossyScale().x);
    d = inParent;
  }
  so->setLocalPosition(so->localPosition() + d);
}

void DragDropItem::onPointerDragEnd() {
  if (!dragging_) return;
  // The event camera refreshes the last hit before sending this event; its object is null when the
  // pointer is off every collider.
  UiHit hit = EventCamera::lastHit();
  SceneObject* surface = hit.object.get();
  onDragDropRelease(surface);
}

void DragDropItem::restoreInteraction() {
  if (auto* b = getComponent<Button>()) b->setIsEnabled(true);
  else if (auto* c = getComponent<WidgetCollider>()) c->setEnabled(true);
  if (auto* dsv = getComponent<DragScrollView>()) dsv->setEnabled(true);
}

// An override has to reach onDragDropEnd, or the item stays marked and listed as dragged.
void DragDropItem::onDragDropRelease(SceneObject* surface) {
  SceneObject* so = sceneObject();
  restoreInteraction();
  // The search goes upwards from the surface, so dropping on something inside a container also
  // counts.
  DragDropContainer* container = surface ? surface->getComponentInParent<DragDropContainer>() : nullptr;
  if (container) {
    SceneObject* t = container->reparentTarget ? container->reparentTarget.get() : container->sceneObject();
    so->setParent(t, true);
    Vec3 p = so->localPosition();
    so->setLocalPosition(Vec3(p.x, p.y, 0));
  } else if (SceneObject* p = parent_.get()) {
    // Only the parent is restored, not the old position; placing the item is left to a grid or
    // table. If the old parent is gone, the item stays where the drag put it.
    so->setParent(p, true);
  }
  // From here originalParent() reports the new home, and the layouts updated below are those of
  // that home.
  parent_ = so->parent();
  grid_ = parent_ ? parent_->getComponentInParent<Grid>() : nullptr;
  table_ = parent_ ? parent_->getComponentInParent<Table>() : nullptr;
  markParentsChanged(so);
  repositionLayouts();
  onDragDropEnd();
}

void DragDropItem::onDragDropEnd() {
  dragging_ = false;
  auto& v = dragged();
  v.erase(std::remove(v.begin(), v.end(), Handle<DragDropItem>(this)), v.end());
}

}  // namespace engine
