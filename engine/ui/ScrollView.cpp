/*
 * Lets the pointer drag a panel's content and brings the content back when it leaves the view. A
 * press arms the view, drags move it only while it is armed, and the release ends the drag before
 * it starts any spring back. Drags and instant corrections move through moveRelative, which keeps
 * object position and clip offset in step; the gradual return is handed to PanelSpring.
 * DragScrollView only forwards pointer events to an enabled view.
 */
#include "engine/ui/ScrollView.h"

#include <algorithm>

#include "engine/core/Barrier.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Panel.h"
#include "engine/ui/Spring.h"
#include "engine/ui/UiRoot.h"

namespace engine {

void ScrollView::describe(ClassBuilder<ScrollView>& b) {
  b.field("movement", &ScrollView::movement);
  b.field("restrictWithinPanel", &ScrollView::restrictWithinPanel);
  b.field("springStrength", &ScrollView::springStrength);
}

void ScrollView::moveRelative(const Vec3& offset) {
  SceneObject* so = sceneObject();
  so->setLocalPosition(so->localPosition() + offset);
  if (auto* p = getComponent<Panel>()) {
    // Moving the object by +10 lowers the offset by 10, which cancels out for the clip rectangle.
    // The offset is a plain field, so the panel has to be marked dirty by hand.
    p->clipOffset.x -= offset.x;
    p->clipOffset.y -= offset.y;
    p->setDirty();
  }
}

Vec3 ScrollView::restrictOffset() const {
  auto* p = getComponent<Panel>();
  if (!p) return Vec3(0);
  Vec4 clip = p->localClipRect();
  Vec4 content(0);
  bool any = false;
  for (SceneObject* c : sceneObject()->children()) {
    Vec4 b = relativeWidgetBounds(c);
    // A zero rectangle means no widgets; merging it would stretch the content to that child's
    // origin.
    if (b == Vec4(0)) continue;
    Vec3 lp = c->localPosition();
    // The bounds are relative to the child, so its local position carries them into the panel's
    // space, where the clip rectangle is.
    b += Vec4(lp.x, lp.y, lp.x, lp.y);
    if (!any) content = b;
    content = Vec4(std::min(content.x, b.x), std::min(content.y, b.y), std::max(content.z, b.z), std::max(content.w, b.w));
    any = true;
  }
  if (!any) return Vec3(0);
  auto axis = [](float lo, float hi, float clo, float chi) {
    // Content smaller than the view sticks to the view's start (left or top).
    if (hi - lo <= chi - clo) return 0.f;
    // With a clip from 0 to 300, content from 20 to 820 leaves a gap at the start and gives -20;
    // content from -600 to 200 leaves one at the end and gives 100.
    if (lo > clo) return clo - lo;
    if (hi < chi) return chi - hi;
    return 0.f;
  };
  Vec3 off(0);
  if (movement != Movement::Vertical) {
    off.x = (content.z - content.x <= clip.z - clip.x) ? clip.x - content.x : axis(content.x, content.z, clip.x, clip.z);
  }
  if (movement != Movement::Horizontal) {
    // Vertical content starts at the top, so short content lines up its upper edge, where the x
    // axis uses the left one.
    off.y = (content.w - content.y <= clip.w - clip.y) ? clip.w - content.w : axis(content.y, content.w, clip.y, clip.w);
  }
  return off;
}

bool ScrollView::restrictWithinBounds(bool instant) {
  Vec3 off = restrictOffset();
  // Offsets shorter than 0.001 units count as inside, so rounding remains do not start a spring.
  if (glm::dot(off, off) < 1e-6f) return false;
  if (instant) {
    moveRelative(off);
  } else {
    PanelSpring::begin(sceneObject(), sceneObject()->localPosition() + off, springStrength);
  }
  return true;
}

void ScrollView::press(bool down) {
  if (down) {
    pressed_ = true;
    // A spring still running would pull against the pointer.
    if (auto* s = getComponent<PanelSpring>()) s->setEnabled(false);
    return;
  }
  pressed_ = false;
  // Set only by an actual drag, so a plain press and release does not report a finished drag. It
  // is cleared first, so isDragging() is already false in the callback.
  if (dragging_) {
    dragging_ = false;
    if (onDragFinished) guarded("ScrollView drag finished", onDragFinished);
  }
  if (restrictWithinPanel) restrictWithinBounds(false);
}

void ScrollView::drag(Vec2 screenDelta) {
  if (!pressed_) return;
  if (!dragging_) {
    dragging_ = true;
    if (onDragStarted) guarded("ScrollView drag started", onDragStarted);
  }
  UiRoot* root = UiRoot::of(sceneObject());
  // Converts the screen distance to UI units: at a factor of 2, a 5 pixel drag moves the content
  // by 10.
  float k = root ? root->pixelSizeAdjustment() : 1.f;
  Vec3 off(screenDelta.x * k, screenDelta.y * k, 0);
  if (movement == Movement::Horizontal) off.y = 0;
  if (movement == Movement::Vertical) off.x = 0;
  moveRelative(off);
}

void DragScrollView::describe(ClassBuilder<DragScrollView>& b) { b.ref("scrollView", &DragScrollView::scrollView); }

void DragScrollView::start() {
  // Searches only when no view was assigned, so an explicit choice wins over the nearest parent.
  if (!scrollView && sceneObject()) scrollView = sceneObject()->getComponentInParent<ScrollView>();
}
void DragScrollView::onPointerPress(bool down) {
  if (ScrollView* s = scrollView.get(); s && s->isActiveAndEnabled()) s->press(down);
}
void DragScrollView::onPointerDrag(Vec2 delta) {
  if (ScrollView* s = scrollView.get(); s && s->isActiveAndEnabled()) s->drag(delta);
}

}  // namespace engine
