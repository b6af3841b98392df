/*
 * Checks where a tap's effect appears, when none appears and how long it lives. Each tap presses
 * the mouse, runs one frame so that the press is handled, and only then asks the manager for the
 * effect; the results are read back as children of the camera object. The manager is a single
 * shared instance with a list of ignored objects and a static battle hook, so the fixture resets
 * both before and after each test.
 */
#include "engine/core/Input.h"
#include "engine/core/Runtime.h"
#include "engine/physics/Colliders.h"
#include "engine/render/Camera.h"
#include "engine/render/ParticleSystem.h"
#include "engine/ui/EventCamera.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/UiRoot.h"
#include "engine/ui/WidgetCollider.h"
#include "src/ui/ClickEffectManager.h"
#include "support/TestSupport.h"

using namespace engine;
using tessar::ClickEffectManager;

namespace {

// The tap effect on the 640 x 1136 screen: "UI Root" (scale 2/1136) with its "Camera", an
// orthographic engine camera 2 units high beside the event camera.
class ClickEffectTest : public testing_support::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    ClickEffectManager::Instance()->ClearNeedntGameObject();
    // The lambda holds this fixture, so TearDown has to replace it before the fixture is gone.
    ClickEffectManager::battleRunning = [this] { return inBattle; };
    root = SceneObject::create("UI Root");
    root->addComponent<UiRoot>();
    camObj = SceneObject::create("Camera", root);
    cam = camObj->addComponent<Camera>();
    cam->orthographic = true;
    cam->orthographicSize = 1;
    cam->nearClipPlane = 0.01f;
    camObj->addComponent<EventCamera>();
    button = SceneObject::create("Button", root);
    // With its size of 100 x 100 the button covers x 50 to 150 and y -50 to 50 in layout units, so
    // a tap at (90, 20) hits it and one at (-200, 300) misses.
    button->setLocalPosition({100, 0, 500});
    button->addComponent<Sprite>()->setSize(100, 100);
    button->addComponent<WidgetCollider>();
    // The effect template: its particle system would sit on the first grandchild.
    effect = SceneObject::create("dianjifankui_01");
    auto* ps = SceneObject::create("ptc", SceneObject::create("fx", effect))->addComponent<ParticleSystem>();
    // The template must not play by itself. Otherwise a playing copy would not show that the
    // manager started it.
    ps->playOnAwake = false;
    ps->stop(true, ParticleStopBehavior::StopEmittingAndClear);
    Runtime::step(1.f / 30);
  }
  void TearDown() override {
    ClickEffectManager::battleRunning = [] { return false; };
    ClickEffectManager::Instance()->ClearNeedntGameObject();
    WorldTest::TearDown();
  }
  // Taps at layout (x, y) and shows the effect as the application does after the frame.
  void tap(float x, float y, Camera* c, Object* tpl) {
    // Layout coordinates start at the middle of the screen and mouse coordinates at a corner, so
    // half of 640 x 1136 is added: (90, 20) becomes (410, 588).
    Input::pressMouse(0, {x + 320, y + 568});
    Runtime::step(1.f / 30);
    ClickEffectManager::Instance()->ShowClickEffect(c, tpl);
    Input::releaseMouse(0, {x + 320, y + 568});
  }
  std::vector<SceneObject*> effects() const {
    std::vector<SceneObject*> out;
    // The button hangs under the root and not under the camera, so the camera's children are just
    // the effects. Those already being destroyed are left out.
    for (SceneObject* c : camObj->children())
      if (!c->destroying()) out.push_back(c);
    return out;
  }
  bool inBattle = false;
  SceneObject* root = nullptr;
  SceneObject* camObj = nullptr;
  Camera* cam = nullptr;
  SceneObject* button = nullptr;
  SceneObject* effect = nullptr;
};

TEST_F(ClickEffectTest, AHitPlacesTheEffectAtTheHitPoint) {
  tap(90, 20, cam, effect);
  auto fx = effects();
  ASSERT_EQ(fx.size(), 1u);
  // The hit lies in the button's own plane, hence the depth of 500.
  Vec3 expected = root->transformPoint({90, 20, 500});
  EXPECT_NEAR(glm::length(fx[0]->position() - expected), 0, 1e-5);
  EXPECT_EQ(fx[0]->parent(), camObj);
  EXPECT_EQ(fx[0]->rotation(), quatIdentity());
  // The copy's particle system (first child of the first child) was started again.
  auto* ps = fx[0]->child(0)->child(0)->getComponent<ParticleSystem>();
  ASSERT_NE(ps, nullptr);
  EXPECT_TRUE(ps->isPlaying());
  EXPECT_FALSE(effect->child(0)->child(0)->getComponent<ParticleSystem>()->isPlaying());
}

TEST_F(ClickEffectTest, PhysicsCollidersAreHitToo) {
  // A box in the 3D layer, nearer to the camera than the button.
  auto* box = SceneObject::create("Box");
  // Only x and y are converted from the layout; the depth of 0.5 is a world value. Half the box's
  // size of 0.2 puts its front face at 0.4.
  box->setPosition({root->transformPoint({-150, -150, 0}).x, root->transformPoint({-150, -150, 0}).y, 0.5f});
  box->addComponent<BoxCollider>()->setSize({0.2f, 0.2f, 0.2f});
  tap(-150, -150, cam, effect);
  auto fx = effects();
  ASSERT_EQ(fx.size(), 1u);
  EXPECT_NEAR(fx[0]->position().z, 0.4f, 1e-4);  // the box's front face
  ClickEffectManager::Instance()->RegisterNeedntGameObject(box);
  tap(-150, -150, cam, effect);
  // The first effect is still alive after one more frame, so a count of 1 means the second tap
  // added nothing. An ignored hit doesn't fall back to the placement used for a miss.
  EXPECT_EQ(effects().size(), 1u);
}

TEST_F(ClickEffectTest, NoHitOutsideABattleGoesTenUnitsAhead) {
  tap(-200, 300, cam, effect);
  auto fx = effects();
  ASSERT_EQ(fx.size(), 1u);
  Vec3 p = fx[0]->position();
  EXPECT_NEAR(p.z, camObj->position().z + 10, 1e-4);
  Vec3 screen = cam->worldToScreenPoint(p);
  // The point must project back to where the tap was: -200 + 320 = 120 and 300 + 568 = 868.
  EXPECT_NEAR(screen.x, 120, 1e-3);
  EXPECT_NEAR(screen.y, 868, 1e-3);

  inBattle = true;
  tap(-200, 300, cam, effect);
  // The one left is the effect from before the battle; a miss during a battle adds none.
  EXPECT_EQ(effects().size(), 1u);
  tap(90, 20, cam, effect);  // a hit still shows one in a battle
  EXPECT_EQ(effects().size(), 2u);
}

TEST_F(ClickEffectTest, RegisteredObjectsShowNothingUntilUnregistered) {
  auto* m = ClickEffectManager::Instance();
  m->RegisterNeedntGameObject(button);
  // The repeat only logs a warning and adds no second entry, so a single removal is enough to make
  // the button show effects again.
  m->RegisterNeedntGameObject(button);
  EXPECT_TRUE(log.contains(LogKind::Warning, "ClickEffectManager already contains Button"));
  EXPECT_EQ(m->NeedntGameObject.size(), 1u);
  tap(90, 20, cam, effect);
  EXPECT_TRUE(effects().empty());
  m->UnRegisterNeedntGameObject(button);
  m->UnRegisterNeedntGameObject(button);
  EXPECT_TRUE(log.contains(LogKind::Warning, "ClickEffectManager doesnt contains Button"));
  tap(90, 20, cam, effect);
  EXPECT_EQ(effects().size(), 1u);
}

TEST_F(ClickEffectTest, EachEffectGoesAfterItsLifetime) {
  tap(90, 20, cam, effect);
  // Sets the two taps 0.6 s apart. After 0.8 s more the first effect is 1.4 s old and gone, while
  // the second, at 0.8 s, must still live; another 0.6 s brings the second to 1.4 s as well.
  Runtime::run(0.6f, 30);
  tap(90, 20, cam, effect);
  ASSERT_EQ(effects().size(), 2u);
  // Handles, because both objects are destroyed while the test still asks about them.
  Handle<SceneObject> first = effects()[0], second = effects()[1];
  Runtime::run(0.8f, 30);  // 1.4 s after the first
  EXPECT_FALSE(first);
  EXPECT_TRUE(second);
  Runtime::run(0.6f, 30);
  EXPECT_FALSE(second);
}

TEST_F(ClickEffectTest, MissingCameraOrTemplateShowsNothing) {
  tap(90, 20, nullptr, effect);
  EXPECT_TRUE(log.contains(LogKind::Log, "uicamera null"));
  tap(90, 20, cam, nullptr);
  EXPECT_TRUE(effects().empty());
  // Calls the inner method directly with no template, which must give null back and not fail.
  EXPECT_EQ(ClickEffectManager::Instance()->ShowEffect(nullptr, cam, Vec3(0)), nullptr);
  EXPECT_FALSE(log.contains(LogKind::Exception, ""));
}

}  // namespace
