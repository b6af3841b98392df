// The home camera input by injected touches: pans by zoom, the edge markers, pinch steps and their
// bounds, a second finger during a drag, and releases over UI.
#include <gtest/gtest.h>

#include "support/home/HomeFixture.h"

using namespace tessar;
using engine::SceneObject;
using engine::Vec2;
using engine::Vec3;
using testing_support::stepFrames;

namespace {

const char* kHouse = "JiaYuan/Entity/house";

class CameraInputTest : public home_testing::HomeTest {
 protected:
  void SetUp() override {
    HomeTest::SetUp();
    writeModel(kHouse);
  }
  // Drags on empty ground by (dx, dy) pixels from the screen centre; gives the camera's movement.
  Vec3 panBy(float dx, float dy) {
    Vec3 before = cameraObj->position();
    Vec2 c(320, 568);
    press(c);
    moveTo(c + Vec2(dx, dy));
    release(c + Vec2(dx, dy));
    return cameraObj->position() - before;
  }
};

TEST_F(CameraInputTest, APanMovesAgainstTheFingerByTheZoomedRate) {
  home_testing::HomeOptions o = sized(20, 20);
  o.markers = false;  // nothing holds the pan back
  buildHome(o);
  struct Case {
    float size, pixels, units;
  } cases[] = {{100, 10, 4}, {40, 10, 1.6f}, {40, -25, -4}};
  for (auto& c : cases) {
    camera->orthographicSize = c.size;
    Vec3 d = panBy(c.pixels, 0);
    EXPECT_NEAR(d.x, -c.units, 1e-3) << c.size << " " << c.pixels;
    EXPECT_NEAR(d.y, 0, 1e-4);
  }
  // Screen y is the world's -z under the top-down camera's yaw of 0: dragging up moves it south.
  camera->orthographicSize = 100;
  Vec3 d = panBy(0, 10);
  EXPECT_NEAR(std::abs(d.z), 4, 1e-3);
  EXPECT_NEAR(d.x, 0, 1e-4);
  // A quick tap on empty ground is no pan and unselects.
  HomeEntity* a = restore(kHouse, HBT_MARKET, 1, 2, 2, 2, 2);
  a->m_ClickStatus = HBS_SELECTED;
  Vec3 before = cameraObj->position();
  tap(cellAt(15, 15));
  EXPECT_EQ(cameraObj->position(), before);
  EXPECT_EQ(a->m_ClickStatus, HBS_UNSELECTED);
}

TEST_F(CameraInputTest, EdgeMarkersRefusePansThatWouldCarryThemPastTheCentre) {
  buildHome(sized(20, 20));
  camera->orthographicSize = 100;
  // The left marker sits left of the screen centre: a pan to the right is allowed.
  EXPECT_LT(panBy(10, 0).x, 0);
  // Put the left marker right of the centre: pans to the right are refused, to the left not.
  cameraObj->setPosition(Vec3(-20, 50, -10));
  EXPECT_EQ(panBy(10, 0), Vec3(0));
  EXPECT_GT(panBy(-10, 0).x, 0);
  // Without markers the pan goes on.
  engine::destroy(points->left.get());
  stepFrames(1);
  cameraObj->setPosition(Vec3(-20, 50, -10));
  EXPECT_LT(panBy(10, 0).x, 0);
}

TEST_F(CameraInputTest, PinchStepsZoomAndStopOnlyAfterPassingABound) {
  buildHome(sized(10, 10));
  struct Case {
    float size;
    float from, to;  // finger distance in pixels
    float expected;
  } cases[] = {
      {40, 300, 400, 40 - 8.8192f},  // spreading zooms in
      {40, 400, 300, 40 + 8.8192f},  // pinching zooms out
      {59, 400, 300, 59 + 8.8192f},  // below the maximum: one step may pass it
      {64, 400, 300, 64},            // past it: refused
      {21, 300, 400, 21 - 8.8192f},
      {19, 300, 400, 19},
      {40, 300, 300, 40},            // no change in distance
  };
  for (auto& c : cases) {
    camera->orthographicSize = c.size;
    pinch(Vec2(100, 500), Vec2(100 + c.from, 500), Vec2(100, 500), Vec2(100 + c.to, 500));
    EXPECT_NEAR(camera->orthographicSize, c.expected, 1e-3) << c.size << ": " << c.from << " -> " << c.to;
  }
}

TEST_F(CameraInputTest, ASecondFingerUndoesADragInProgressWithoutADrop) {
  buildHome(sized(20, 20));
  HomeEntity* a = restore(kHouse, HBT_MARKET, 1, 2, 2, 2, 2);
  a->m_ClickStatus = HBS_SELECTED;
  Vec3 start = a->sceneObject()->position();
  clearCalls();
  press(worldAt(start));
  moveTo(cellAt(10, 10));
  ASSERT_NE(a->sceneObject()->position(), start);
  // The second finger comes down.
  engine::Touch t1, t2;
  t1.position = cellAt(10, 10);
  t1.phase = engine::TouchPhase::Stationary;
  t2.fingerId = 1;
  t2.position = cellAt(12, 12);
  t2.phase = engine::TouchPhase::Began;
  engine::Input::setTouches({t1, t2});
  engine::Runtime::step(1.f / 30);
  EXPECT_EQ(a->sceneObject()->position(), start);
  EXPECT_EQ(input->m_CurEntityObj.get(), nullptr);
  EXPECT_FALSE(grid->cellAt(0)->m_Render->enabled()) << "the grid hides again";
  t2.phase = engine::TouchPhase::Ended;
  t1.phase = engine::TouchPhase::Ended;
  engine::Input::setTouches({t1, t2});
  engine::Runtime::step(1.f / 30);
  release(cellAt(10, 10));
  EXPECT_EQ(a->sceneObject()->position(), start);
  EXPECT_EQ(std::pair(a->m_GridX, a->m_GridZ), std::pair(2, 2));
  EXPECT_TRUE(callsOf("OnModifyEnityPos").empty());
}

TEST_F(CameraInputTest, OverUiOnlyNewPressesDragStepsAndZoomAreIgnoredAndAReleaseStillEndsThePress) {
  buildHome(sized(20, 20));
  HomeEntity* a = restore(kHouse, HBT_MARKET, 1, 2, 2, 2, 2);
  a->m_ClickStatus = HBS_SELECTED;
  Vec2 ui(600, 1100);
  addUiBlocker(ui, 40, 40);
  clearCalls();
  // A press over UI is not taken.
  Vec3 cam = cameraObj->position();
  press(ui);
  moveTo(ui + Vec2(-5, 0));
  release(ui + Vec2(-5, 0));
  EXPECT_EQ(cameraObj->position(), cam);
  EXPECT_EQ(a->m_ClickStatus, HBS_SELECTED) << "no tap on empty ground either";
  // A drag that ends over UI still drops.
  press(worldAt(a->sceneObject()->position()));
  moveTo(cellAt(10, 10));
  moveTo(ui);  // this step is ignored: the entity stays over (10, 10)
  release(ui);
  EXPECT_NEAR(a->m_GridX, 9.5, 0.5);  // snapped next to (10, 10), not carried to the UI's corner
  EXPECT_NEAR(a->m_GridZ, 9.5, 0.5);
  EXPECT_EQ(callsOf("OnModifyEnityPos"), std::vector<std::string>{"OnModifyEnityPos 1 " + std::to_string(a->m_GridX) +
                                                                   " " + std::to_string(a->m_GridZ)});
  // An undragged press released over UI ends without a tap.
  a->m_ClickStatus = HBS_UNSELECTED;
  clearCalls();
  Vec2 at = worldAt(a->sceneObject()->position());
  press(at);
  engine::Touch t;
  t.position = ui;
  t.phase = engine::TouchPhase::Ended;
  engine::Input::setTouches({t});
  engine::Runtime::step(1.f / 30);
  EXPECT_EQ(a->m_ClickStatus, HBS_UNSELECTED);
  EXPECT_TRUE(callsOf("OnClick").empty());
  EXPECT_FALSE(input->m_IsKeepDown);
  // A pinch over UI does not zoom.
  camera->orthographicSize = 40;
  pinch(ui, ui + Vec2(10, 0), ui, ui + Vec2(15, 0));
  EXPECT_FLOAT_EQ(camera->orthographicSize, 40);
}

TEST_F(CameraInputTest, WithoutARegistryReleasesAndZoomStepsSkipIt) {
  buildHome(sized(10, 10));
  engine::destroy(root);
  stepFrames(1);
  camera->orthographicSize = 40;
  tap(cellAt(5, 5));
  pinch(Vec2(100, 500), Vec2(400, 500), Vec2(100, 500), Vec2(500, 500));
  EXPECT_LT(camera->orthographicSize, 40);
  EXPECT_FALSE(log.contains(engine::LogKind::Exception, ""));
}

}  // namespace
