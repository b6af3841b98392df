/*
 * Checks camera projection, picking rays, frustum tests, camera selection and the per-frame image
 * effect chain. Most tests place a camera with makeCamera, project a known point and compare it
 * with a pixel position worked out by hand for a 640 by 1136 screen. The later ones step whole
 * frames and read the counters and last blit recorded by the camera, the effect and the render
 * texture. Cameras are found through static lists, so tests that loop over both projections
 * destroy each camera before making the next.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/Device.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "support/TestSupport.h"

using namespace engine;
using testing_support::stepFrames;

namespace {

// Removes from the offset to p its part along the ray, leaving the perpendicular part. It measures
// to the endless line, so a point behind the origin can also give 0; callers that care about the
// side must check it separately.
float distanceToRay(const Ray& r, const Vec3& p) {
  Vec3 d = glm::normalize(r.direction);
  Vec3 v = p - r.origin;
  return glm::length(v - d * glm::dot(v, d));
}

class CameraTest : public testing_support::WorldTest {
 protected:
  Camera* makeCamera(const Vec3& pos, const Vec3& lookAt, const Vec3& up = Vec3(0, 1, 0)) {
    SceneObject* o = SceneObject::create("Main Camera");
    o->setTag("MainCamera");
    o->setPosition(pos);
    // Looking at its own position would give no direction, so the object then keeps its default
    // rotation.
    if (lookAt != pos) o->lookAt(lookAt, up);
    return o->addComponent<Camera>();
  }
};

TEST_F(CameraTest, PerspectiveProjectionUsesTheDeviceScreen) {
  Camera* cam = makeCamera(Vec3(0), Vec3(0, 0, 1));
  // With 90 degrees the half height of the view equals the depth, which keeps the expected pixels
  // easy to work out.
  cam->fieldOfView = 90;
  EXPECT_EQ(cam->pixelWidth(), device().screenWidth);
  EXPECT_EQ(cam->pixelHeight(), device().screenHeight);
  const float aspect = float(device().screenWidth) / device().screenHeight;
  Vec3 centre = cam->worldToScreenPoint(Vec3(0, 0, 5));
  EXPECT_NEAR(centre.x, 320, 1e-3);
  EXPECT_NEAR(centre.y, 568, 1e-3);
  EXPECT_NEAR(centre.z, 5, 1e-5);
  // At depth 5 the view reaches 5 up and 5 * aspect sideways, so this point is exactly the top
  // right corner, (640, 1136).
  Vec3 topRight = cam->worldToScreenPoint(Vec3(5 * aspect, 5, 5));  // tan 45 = 1
  EXPECT_NEAR(topRight.x, 640, 1e-2);
  EXPECT_NEAR(topRight.y, 1136, 1e-2);
  // A point twice as far moves half as far from the centre.
  EXPECT_NEAR(cam->worldToScreenPoint(Vec3(5 * aspect, 0, 10)).x, 480, 1e-2);
}

TEST_F(CameraTest, OrthographicProjectionIgnoresDepth) {
  Camera* cam = makeCamera(Vec3(0), Vec3(0, 0, 1));
  cam->orthographic = true;
  cam->orthographicSize = 4;
  // orthographicSize is half the view height, so y = 4 lies on the top edge at both depths.
  Vec3 near = cam->worldToScreenPoint(Vec3(0, 4, 1));
  Vec3 far = cam->worldToScreenPoint(Vec3(0, 4, 50));
  EXPECT_NEAR(near.y, 1136, 1e-2);
  EXPECT_NEAR(far.y, 1136, 1e-2);
  EXPECT_NEAR(far.z, 50, 1e-4);
}

TEST_F(CameraTest, WorldToScreenAndBackRoundTripsInBothProjections) {
  const Vec3 points[] = {Vec3(0), Vec3(3, 1, -2), Vec3(-4, 0.5f, 6), Vec3(2, -1, 3)};
  for (bool ortho : {false, true}) {
    Camera* cam = makeCamera(Vec3(1, 12, -9), Vec3(0));
    cam->orthographic = ortho;
    cam->orthographicSize = 8;
    cam->fieldOfView = 50;
    for (const Vec3& p : points) {
      Vec3 s = cam->worldToScreenPoint(p);
      // The z of s carries the depth along the view; without it a pixel would stand for a whole
      // line of points.
      Vec3 back = cam->screenToWorldPoint(s);
      EXPECT_NEAR(glm::length(back - p), 0, 1e-3) << (ortho ? "ortho " : "persp ") << p.x << "," << p.y << "," << p.z;
      // A ray through the screen point passes through the world point, going towards it.
      Ray ray = cam->screenPointToRay(s);
      EXPECT_NEAR(distanceToRay(ray, p), 0, 1e-3);
      // distanceToRay accepts points behind the origin, so the direction is checked here.
      EXPECT_GT(glm::dot(p - ray.origin, ray.direction), 0);
      if (ortho) {
        // Orthographic rays are parallel: they differ in origin, not in direction.
        EXPECT_NEAR(glm::length(ray.direction - cam->sceneObject()->forward()), 0, 1e-5);
      }
    }
    destroyImmediate(cam->sceneObject());
  }
}

TEST_F(CameraTest, AScreenRayHitsTheGroundWhereTheTouchIs) {
  for (bool ortho : {false, true}) {
    // Straight down from 10 units above the point (3, 0, 4).
    Camera* cam = makeCamera(Vec3(3, 10, 4), Vec3(3, 0, 4), Vec3(0, 0, 1));
    cam->orthographic = ortho;
    Ray ray = cam->screenPointToRay(Vec3(320, 568, 0));
    // Also guards the division below: a level ray would never reach the ground.
    ASSERT_LT(ray.direction.y, 0);
    // Solves origin.y + t * direction.y = 0 for the ground plane.
    const float t = -ray.origin.y / ray.direction.y;
    Vec3 hit = ray.pointAt(t);
    EXPECT_NEAR(hit.x, 3, 1e-4);
    EXPECT_NEAR(hit.z, 4, 1e-4);
    // The near plane is where the ray starts.
    EXPECT_NEAR(ray.origin.y, 10 - cam->nearClipPlane, 1e-4);
    destroyImmediate(cam->sceneObject());
  }
}

TEST_F(CameraTest, ViewportAndTargetTextureSetThePixelArea) {
  Camera* cam = makeCamera(Vec3(0), Vec3(0, 0, 1));
  // The right half of the screen: 640 * 0.5 = 320 pixels wide, starting at x = 320. Its centre is
  // therefore at screen x 320 + 160 = 480, and going back, (480 - 320) / 320 = 0.5.
  cam->rect = Vec4(0.5f, 0, 0.5f, 1);
  EXPECT_EQ(cam->pixelWidth(), 320);
  EXPECT_NEAR(cam->worldToScreenPoint(Vec3(0, 0, 5)).x, 480, 1e-3);
  EXPECT_NEAR(cam->screenToViewportPoint(Vec3(480, 568, 0)).x, 0.5f, 1e-5);
  RenderTexture rt(256, 128, 16);
  // The texture now replaces the screen as the pixel area, so the full rect is 256 by 128, its
  // aspect is 2 and its centre is at x = 128.
  cam->targetTexture = &rt;
  cam->rect = Vec4(0, 0, 1, 1);
  EXPECT_EQ(cam->pixelWidth(), 256);
  EXPECT_EQ(cam->pixelHeight(), 128);
  EXPECT_FLOAT_EQ(cam->aspect(), 2.f);
  EXPECT_NEAR(cam->worldToScreenPoint(Vec3(0, 0, 5)).x, 128, 1e-3);
}

TEST_F(CameraTest, FrustumTestsInBothProjections) {
  struct Case {
    Vec3 p;
    bool persp, ortho;
  } cases[] = {
      {{0, 0, 10}, true, true},      // straight ahead
      {{0, 0, -1}, false, false},    // behind
      {{0, 0, 0.1f}, false, false},  // closer than the near plane
      {{0, 0, 2000}, false, false},  // beyond the far plane
      {{0, 20, 10}, false, false},   // above the view
      {{0, 4, 10}, true, false},     // inside the cone, outside the box of size 3
  };
  for (bool ortho : {false, true}) {
    Camera* cam = makeCamera(Vec3(0), Vec3(0, 0, 1));
    cam->orthographic = ortho;
    cam->orthographicSize = 3;
    // The same points serve both passes; the last row is the one where the projections disagree,
    // since 4 is above the orthographic half height of 3.
    for (auto& c : cases)
      EXPECT_EQ(cam->isPointInFrustum(c.p), ortho ? c.ortho : c.persp) << ortho << " " << c.p.y << " " << c.p.z;
    // A box that reaches into the view counts; one wholly behind does not.
    EXPECT_TRUE(cam->isBoxInFrustum(Bounds{Vec3(0, 3.5f, 10), Vec3(2, 2, 2)}));
    // This box spans z from -6 to -4. The one before spans y from 2.5 to 4.5, so it crosses the
    // orthographic top edge at 3 although its centre is outside.
    EXPECT_FALSE(cam->isBoxInFrustum(Bounds{Vec3(0, 0, -5), Vec3(2, 2, 2)}));
    // Planes taken earlier keep describing the old view after the camera turned away.
    auto planes = cam->frustumPlanes();
    ASSERT_EQ(planes.size(), 6u);
    // The box at z = 10 is now behind the camera, while the saved planes are plain values that
    // don't follow the turn.
    cam->sceneObject()->lookAt(Vec3(0, 0, -1));
    EXPECT_TRUE(testPlanesBox(planes, Bounds{Vec3(0, 0, 10), Vec3(1, 1, 1)}));
    EXPECT_FALSE(cam->isBoxInFrustum(Bounds{Vec3(0, 0, 10), Vec3(1, 1, 1)}));
    destroyImmediate(cam->sceneObject());
  }
}

TEST_F(CameraTest, MainIsTheEnabledCameraTaggedMain) {
  EXPECT_EQ(Camera::main(), nullptr);
  // Enabled but without the tag, so it must not become the main camera even when it is the only
  // one.
  SceneObject* ui = SceneObject::create("UICamera");
  Camera* uiCam = ui->addComponent<Camera>();
  uiCam->depth = 5;
  Camera* cam = makeCamera(Vec3(0), Vec3(0, 0, 1));
  EXPECT_EQ(Camera::main(), cam);
  ASSERT_EQ(Camera::allCameras().size(), 2u);
  EXPECT_EQ(Camera::allCameras()[0], cam);  // lower depth first
  cam->setEnabled(false);
  // With the tagged camera disabled, the UI camera doesn't step in for it.
  EXPECT_EQ(Camera::main(), nullptr);
  EXPECT_EQ(Camera::allCameras().size(), 1u);
}

// An image effect that counts its callbacks and keeps the source it was given, so the test can
// compare it with what the target last received. It borrows the material: the test owns it.
class GrayEffect : public Component, public CameraListener {
  ENGINE_CLASS(GrayEffect, Component)

 public:
  bool hasImageEffect() const override { return true; }
  void onPreRender() override { ++preRenders; }
  void onRenderImage(RenderTexture* src, RenderTexture* dst) override {
    ++effects;
    seenSource = src;
    // The effect itself must write dst; the test sees this blit as the target's last source and
    // material.
    Graphics::blit(src, dst, material);
  }
  Material* material = nullptr;
  RenderTexture* seenSource = nullptr;
  int preRenders = 0;
  int effects = 0;
};

TEST_F(CameraTest, EachFrameTheCameraDrawsThroughItsImageEffects) {
  Camera* cam = makeCamera(Vec3(0), Vec3(0, 0, 1));
  RenderTexture out(64, 64, 0);
  cam->targetTexture = &out;
  auto* fx = cam->sceneObject()->addComponent<GrayEffect>();
  Material gray(Shader::find("Hidden/Gray"));
  fx->material = &gray;
  stepFrames(2);
  EXPECT_EQ(cam->renderCount(), 2);
  EXPECT_EQ(fx->preRenders, 2);
  EXPECT_EQ(fx->effects, 2);
  // The target was last filled from the very texture the effect received, so the effect's blit was
  // the final step of the frame.
  EXPECT_EQ(out.lastSource(), fx->seenSource->id());
  EXPECT_EQ(out.lastMaterial(), gray.id());
  // Disabled, the picture passes unchanged.
  fx->setEnabled(false);
  stepFrames(1);
  EXPECT_EQ(fx->effects, 2);
  // With no effect in between, the camera's own picture goes to the target, without a material.
  EXPECT_EQ(out.lastSource(), cam->lastSource()->id());
  EXPECT_FALSE(out.lastMaterial());
  // A device without image effects skips them but still notifies before drawing.
  fx->setEnabled(true);
  Camera::supportsImageEffects = false;
  stepFrames(1);
  // The flag is static, so it is put back right after the frame and before the checks, or later
  // tests would run without effects.
  Camera::supportsImageEffects = true;
  EXPECT_EQ(fx->effects, 2);
  EXPECT_EQ(fx->preRenders, 3);
  cam->setEnabled(false);
  stepFrames(1);
  // Two frames, then one with the effect off, then one without effect support make 4; the frame
  // with the camera disabled adds none.
  EXPECT_EQ(cam->renderCount(), 4);
}

}  // namespace
