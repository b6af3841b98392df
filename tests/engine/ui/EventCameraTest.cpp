/*
 * Drives simulated touches and mouse input through the event camera and checks which widget
 * receives the press, release, click, drag and drop messages. The tests share two overlapping
 * widgets, and a Recorder on each keeps its messages as strings in arrival order, so expectations
 * compare whole sequences. Pointer positions are given in root units around the screen centre, and
 * input takes effect once a frame is stepped. EventCamera's static state, such as the last hit and
 * the dragging flag, is read after those frames. A probe component samples the over-UI flag late
 * in every frame.
 */
#include <stdexcept>

#include "UiFixture.h"
#include "engine/ui/EventListener.h"

using namespace engine;
using ui_test::Recorder;

namespace {

class EventCameraTest : public ui_test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // Widgets are centred on their position: back spans -100 to 100 on both axes, front spans 0 to
    // 100 in x and -50 to 50 in y. So (60, 0) and (60, 10) lie on both, while (-80, 0) lies on
    // back alone. Moving either widget changes what most tests hit.
    back = widget("Back", 0, 0, 200, 200, 1);
    front = widget("Front", 50, 0, 100, 100, 5);
    backRec = back->addComponent<Recorder>();
    frontRec = front->addComponent<Recorder>();
  }
  SceneObject* back = nullptr;
  SceneObject* front = nullptr;
  Recorder* backRec = nullptr;
  Recorder* frontRec = nullptr;
};

TEST_F(EventCameraTest, LayoutMapsScreenPixelsOntoTheRoot) {
  Runtime::step(1.f / 30);
  EXPECT_FLOAT_EQ(root->localScale().x, 2.f / 1136);
  // Root units are pixels counted from the screen centre (320, 568), so pixel (420, 518) has to
  // come out as (100, -50).
  Vec3 w = eventCamera->screenToWorldPoint({320 + 100, 568 - 50, 0});
  Vec3 local = root->inverseTransformPoint(w);
  EXPECT_NEAR(local.x, 100, 1e-3);
  EXPECT_NEAR(local.y, -50, 1e-3);
  Vec3 back = eventCamera->worldToScreenPoint(w);
  EXPECT_NEAR(back.x, 420, 1e-3);
  EXPECT_NEAR(back.y, 518, 1e-3);
}

TEST_F(EventCameraTest, TapGoesToTheDeepestWidgetUnderTheFinger) {
  press(60, 10);
  release(60, 10);
  EXPECT_EQ(frontRec->events, (std::vector<std::string>{"press", "release", "click"}));
  EXPECT_TRUE(backRec->events.empty());

  // Outside the front widget only the back one is hit.
  press(-80, 0);
  release(-80, 0);
  EXPECT_EQ(backRec->events, (std::vector<std::string>{"press", "release", "click"}));

  // Raising the back widget's depth makes it win where both overlap.
  back->getComponent<Sprite>()->setDepth(9);
  // Both records are emptied so that the earlier front click cannot count against the second tap.
  frontRec->events.clear();
  backRec->events.clear();
  press(60, 10);
  release(60, 10);
  EXPECT_TRUE(frontRec->events.empty());
  EXPECT_EQ(backRec->events.back(), "click");
}

TEST_F(EventCameraTest, PanelDepthOrdersBeforeWidgetDepth) {
  // The new widget has depth 0, below front's 5, and covers (60, 10). It can win only through its
  // panel's depth of 3, which is compared first.
  auto* upper = SceneObject::create("Upper", root);
  upper->addComponent<Panel>()->setDepth(3);
  SceneObject* low = widget("LowDepth", 60, 10, 40, 40, 0, upper);
  auto* lowRec = low->addComponent<Recorder>();
  press(60, 10);
  release(60, 10);
  EXPECT_EQ(lowRec->events.back(), "click");
  EXPECT_TRUE(frontRec->events.empty());
}

TEST_F(EventCameraTest, DragSendsStartDeltasEndAndDropWithoutClick) {
  SceneObject* target = widget("Target", 0, 300, 100, 100, 2);
  auto* targetRec = target->addComponent<Recorder>();
  press(60, 0);
  moveTo(65, 0);  // within the drag threshold: no drag yet
  EXPECT_EQ(frontRec->events, (std::vector<std::string>{"press"}));
  // The step from (65, 0) gives a delta of (-5, 100) and the next one (-60, 200), together (-65,
  // 300). The 5 units moved inside the threshold are not made up for, otherwise x would total -60.
  moveTo(60, 100);
  moveTo(0, 300);
  EXPECT_TRUE(EventCamera::isDragging());
  release(0, 300);
  EXPECT_EQ(frontRec->events,
            (std::vector<std::string>{"press", "dragstart", "drag", "drag", "dragend", "release"}));
  EXPECT_NEAR(frontRec->dragTotal.x, -65, 1e-3);  // the deltas of the two moves past the threshold
  EXPECT_NEAR(frontRec->dragTotal.y, 300, 1e-3);
  // The drop goes to the object under the finger and names the dragged one, while front itself
  // gets dragend before release.
  EXPECT_EQ(targetRec->events, (std::vector<std::string>{"drop:Front"}));
  EXPECT_FALSE(EventCamera::isDragging());
  EXPECT_EQ(EventCamera::lastHit().object.get(), target);
  EXPECT_EQ(EventCamera::lastEventPosition(), screen(0, 300));
}

TEST_F(EventCameraTest, ReleaseOverAnotherObjectIsNoClick) {
  press(60, 0);
  release(-80, 0);
  EXPECT_EQ(frontRec->events, (std::vector<std::string>{"press", "release"}));
  EXPECT_TRUE(backRec->events.empty());
}

// Both ways of losing the click still deliver the release, so a widget that reacted to the press
// can undo it.
TEST_F(EventCameraTest, CancelledClickAndCancelledTouchGiveNoClick) {
  auto* l = EventListener::get(front);
  l->onPress = [](SceneObject*, bool down) {
    if (down) EventCamera::cancelClick();
  };
  press(60, 0);
  release(60, 0);
  EXPECT_EQ(frontRec->events, (std::vector<std::string>{"press", "release"}));

  // The handler has to go first, or it would cancel the click again and hide the effect of the
  // cancelled touch.
  l->onPress = nullptr;
  frontRec->events.clear();
  press(60, 0);
  touch(TouchPhase::Canceled, 60, 0);
  EXPECT_EQ(frontRec->events, (std::vector<std::string>{"press", "release"}));
}

TEST_F(EventCameraTest, DisabledOrInactiveTargetsAreNotHit) {
  // With front's collider off the ray falls through to back, which lies under the same point.
  front->getComponent<WidgetCollider>()->setEnabled(false);
  press(60, 0);
  release(60, 0);
  EXPECT_TRUE(frontRec->events.empty());
  EXPECT_EQ(backRec->events.back(), "click");

  // Front's collider is still disabled here, so no target remains and the last hit is cleared
  // rather than left at the earlier one.
  back->setActive(false);
  backRec->events.clear();
  press(60, 0);
  release(60, 0);
  EXPECT_TRUE(backRec->events.empty());
  EXPECT_EQ(EventCamera::lastHit().object.get(), nullptr);
}

TEST_F(EventCameraTest, ClippingPanelHidesWhatLiesOutsideItsRectangle) {
  auto* view = SceneObject::create("View", root);
  auto* p = view->addComponent<Panel>();
  p->setDepth(4);
  p->clipping = Clipping::Rect;
  // The region is centre and size: y runs from -350 to -250. The item spans -390 to -290, so -380
  // is on the item but clipped away, and -320 is on both.
  p->clipRegion = {0, -300, 200, 100};
  SceneObject* item = widget("Item", 0, -340, 100, 100, 1, view);  // straddles the bottom edge
  auto* rec = item->addComponent<Recorder>();
  press(0, -380);  // inside the item, outside the clip
  release(0, -380);
  EXPECT_TRUE(rec->events.empty());
  press(0, -320);
  release(0, -320);
  EXPECT_EQ(rec->events.back(), "click");
}

TEST_F(EventCameraTest, ListenerCallbacksGetTheObjectAndArguments) {
  auto* l = EventListener::get(front);
  // A second get() returns the listener already on the object, so callbacks set through either
  // pointer end up in one place.
  EXPECT_EQ(EventListener::get(front), l);
  std::vector<std::string> seen;
  Vec2 total{0};
  l->onClick = [&](SceneObject* o) { seen.push_back("click " + o->name()); };
  l->onPress = [&](SceneObject*, bool s) { seen.push_back(s ? "down" : "up"); };
  l->onDrag = [&](SceneObject*, Vec2 d) { total += d; };
  press(60, 0);
  // At y 45 the finger is still over front, whose edge is at 50, so the missing click comes from
  // the distance moved and not from leaving the widget.
  moveTo(60, 45);  // beyond the click threshold
  release(60, 45);
  EXPECT_EQ(seen, (std::vector<std::string>{"down", "up"}));
  EXPECT_NEAR(total.y, 45, 1e-4);
  press(60, 0);
  release(60, 0);
  EXPECT_EQ(seen.back(), "click Front");
}

TEST_F(EventCameraTest, AFailingHandlerIsLoggedAndTheOthersStillRun) {
  // The throwing listener and the Recorder sit on the same object, so the exception must be caught
  // per handler for the Recorder to see its click.
  EventListener::get(front)->onClick = [](SceneObject*) { throw std::runtime_error("bad handler"); };
  press(60, 0);
  release(60, 0);
  EXPECT_TRUE(log.contains(LogKind::Exception, "bad handler"));
  EXPECT_EQ(frontRec->events.back(), "click");
}

TEST_F(EventCameraTest, MouseButtonWorksLikeATouch) {
  Input::pressMouse(0, screen(60, 0));
  // Press and release get a frame each, so that the camera sees the button held before it goes up.
  Runtime::step(1.f / 30);
  Input::releaseMouse(0, screen(60, 0));
  Runtime::step(1.f / 30);
  EXPECT_EQ(frontRec->events, (std::vector<std::string>{"press", "release", "click"}));
}

TEST_F(EventCameraTest, DestroyedPressTargetEndsQuietly) {
  press(60, 0);
  destroy(front);
  Runtime::step(1.f / 30);
  release(60, 0);
  // Back lies under the release point too, but it never got the press, so it receives neither a
  // release nor a click.
  EXPECT_TRUE(backRec->events.empty());
  EXPECT_FALSE(log.contains(LogKind::Exception, ""));
}

}  // namespace

// A probe that reads the flag in the late phase, after the cameras ran.
class OverUiProbe : public Component {
  ENGINE_CLASS(OverUiProbe, Component)

 public:
  // One entry per frame, so the length of the list also checks how many frames ran.
  std::vector<bool> seen;
  void lateUpdate() override { seen.push_back(EventCamera::isPointerOverUi()); }
};

TEST_F(EventCameraTest, PointerOverUiFollowsTheFirstTouchElseTheMouseAndSkipsDisabledColliders) {
  auto* probe = SceneObject::create("probe")->addComponent<OverUiProbe>();
  press(60, 10);      // over the front widget
  moveTo(500, 500);   // off every widget
  release(500, 500);  // the release frame, then a frame with no touch and the mouse far away
  EXPECT_EQ(probe->seen, (std::vector<bool>{true, false, false, false}));

  // Without touches the mouse decides; a disabled collider is not UI.
  probe->seen.clear();
  Input::setMousePosition(screen(60, 10));
  Runtime::step(1.f / 30);
  // Both colliders have to be off, because (60, 10) lies over both widgets.
  front->getComponent<WidgetCollider>()->setEnabled(false);
  back->getComponent<WidgetCollider>()->setEnabled(false);
  Runtime::step(1.f / 30);
  EXPECT_EQ(probe->seen, (std::vector<bool>{true, false}));

  // With the camera gone nothing is over UI any more, even under the same pointer.
  front->getComponent<WidgetCollider>()->setEnabled(true);
  destroy(camera);
  Runtime::step(1.f / 30);
  // Drops the reading of the frame in which the camera went away; only the frame after it is
  // checked.
  probe->seen.clear();
  Runtime::step(1.f / 30);
  EXPECT_EQ(probe->seen, (std::vector<bool>{false}));
}
