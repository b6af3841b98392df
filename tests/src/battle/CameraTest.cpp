// The camera shake, the follow camera, the facing helper and the minimap marks.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/Camera.h"
#include "src/battle/BattleCameras.h"
#include "support/battle/BattleFixture.h"

using namespace tessar;
using engine::SceneObject;
using engine::Vec3;

namespace {

// Drives the camera and minimap components frame by frame in the battle test world and checks the
// positions they leave. A running shake owns the camera: it drops further shakes and holds the
// follow camera still until its flag clears. The follow camera and the minimap marks need one
// frame to find their object and move from the next, so most checks step once before measuring.
// The last test sets the same fields from Lua.
class CameraTest : public battle_testing::BattleTest {};

TEST_F(CameraTest, AShakeFadesFromItsStrengthAndEndsAtItsOrigin) {
  SceneObject* rig = SceneObject::create("rig");
  SceneObject* camObj = SceneObject::create("cam", rig);
  camObj->setLocalPosition(Vec3(1, 2, 3));
  auto* s = camObj->addComponent<CameraShake>();
  step(1);
  s->Shake(5, 5, 0.2f);
  // The first turn runs inside the call, one frame of 0.02 s into the 0.2 s: t = 0.1.
  float t = 0.1f;
  float pi = float(M_PI);
  // At t = 0.1 the angle is half of pi, so the sine is 1 and the cosine 0: the camera sits 0.2 *
  // 0.9 = 0.18 along x from its origin.
  Vec3 expected = Vec3(1, 2, 3) + Vec3(std::sin(t * 5 * pi), std::cos(t * 5 * pi), 0) * 0.2f * (1 - t);
  EXPECT_NEAR(glm::length(camObj->localPosition() - expected), 0, 1e-4f);
  EXPECT_TRUE(s->shaking);
  s->Shake(1, 1, 10);  // dropped: the running shake keeps its length
  // The call ran one of the ten frames in 0.2 s. Nine more bring t to 1 with the flag still set,
  // and the frame after that ends the shake.
  step(9);
  EXPECT_TRUE(s->shaking);
  step(1);
  EXPECT_FALSE(s->shaking);
  EXPECT_EQ(camObj->localPosition(), Vec3(1, 2, 3));

  // Zero, negative, infinite and NaN lengths are all refused. The log is cleared each round so
  // that every value must produce its own message.
  for (float bad : {0.f, -1.f, std::numeric_limits<float>::infinity(), std::nanf("")}) {
    log.clear();
    s->Shake(5, 5, bad);
    EXPECT_FALSE(s->shaking);
    EXPECT_TRUE(log.contains("no shake"));
  }
  // Destroyed mid-shake: the camera keeps its last offset.
  s->Shake(5, 5, 1);
  step(3);
  Vec3 mid = camObj->localPosition();
  engine::destroyImmediate(s);
  step(3);
  EXPECT_EQ(camObj->localPosition(), mid);
  EXPECT_NE(mid, Vec3(1, 2, 3));
}

// The share of the lag kept is 6 * dt, capped at 1: a frame of 1/60 s keeps 0.1 of it, 0.05 s
// keeps 0.3, and 0.5 s would give 3 but keeps 1. Longer frames therefore close less of the gap.
TEST_F(CameraTest, TheFollowCameraKeepsSixTimesTheFrameOfItsLagAndPausesWhileShaking) {
  SceneObject* cam = SceneObject::create("follow");
  auto* f = cam->addComponent<FollowCamera>();
  step(1);  // no hero yet: nothing moves
  EXPECT_EQ(cam->position(), Vec3(0));
  SceneObject* hero = SceneObject::create("player");
  step(1);  // found this frame; moves from the next
  EXPECT_EQ(cam->position(), Vec3(0));
  Vec3 target = Vec3(0) + f->_offSet;
  struct Case {
    float dt, keep;
  } cases[] = {{1 / 60.f, 0.1f}, {1 / 6.f, 1}, {0.5f, 1}, {0.05f, 0.3f}};
  for (auto& c : cases) {
    cam->setPosition(target + Vec3(10, 0, 0));
    step(1, c.dt);
    EXPECT_NEAR(cam->position().x, target.x + 10 * c.keep, 1e-3f) << c.dt;
  }
  auto* shake = cam->addComponent<CameraShake>();
  f->m_shake = shake;
  // The flag is set by hand with no shake running, so nothing but the follow camera could move the
  // object here.
  shake->shaking = true;
  cam->setPosition(Vec3(50));
  step(1);
  EXPECT_EQ(cam->position(), Vec3(50));
  shake->shaking = false;
  engine::destroyImmediate(hero);
  step(2);
  EXPECT_EQ(cam->position(), Vec3(50)) << "the hero went: searching again";
}

TEST_F(CameraTest, MarksTurnWithTheFollowedObjectAndScrollTheMinimap) {
  SceneObject* map = SceneObject::create("map1");
  map->setPosition(Vec3(10, 0, 10));
  SceneObject* hero = SceneObject::create("player");
  hero->setPosition(Vec3(11, 0, 12));
  hero->setEulerAngles(Vec3(0, 0, 0));
  SceneObject* picture = SceneObject::create("Minimap1");
  SceneObject* markObj = SceneObject::create("mark", picture);
  auto* mark = markObj->addComponent<PlayerSign>();
  step(1);  // finds the hero
  step(1);
  // The hero stands (1, 2) from the map in x and z, and 8 units per world unit give (8, 16). The
  // picture takes the negative of that, which keeps the mark in the centre.
  EXPECT_NEAR(glm::length(markObj->localPosition() - Vec3(8, 16, 0)), 0, 1e-4f);
  EXPECT_NEAR(glm::length(picture->localPosition() - Vec3(-8, -16, 0)), 0, 1e-4f);
  EXPECT_NEAR(markObj->eulerAngles().z, 315, 1e-3f) << "-45 degrees";
  mark->bComBattle = true;
  step(1);
  EXPECT_NEAR(markObj->eulerAngles().z, 270, 1e-3f) << "-90 degrees";

  // The big minimap centres once.
  mark->m_bBigMinimap = true;
  hero->setPosition(Vec3(12, 0, 12));
  step(1);
  Vec3 centred = picture->localPosition();
  // The hero is now 2 from the map along x, so the picture goes to -2 * 8 = -16. The next move to
  // x = 13 must leave it there.
  EXPECT_NEAR(centred.x, -16, 1e-4f);
  hero->setPosition(Vec3(13, 0, 12));
  step(1);
  EXPECT_EQ(picture->localPosition(), centred);

  // A teammate's mark never scrolls the picture.
  SceneObject* mate = SceneObject::create("teammate");
  mate->setPosition(Vec3(10, 0, 11));
  SceneObject* other = SceneObject::create("Minimap2");
  auto* mateMark = SceneObject::create("mate", other)->addComponent<PlayerSign>();
  mateMark->m_bPlayer = false;
  step(2);
  // One unit along z from the map gives (0, 8). The hero's own place would have given (24, 16), so
  // the mark follows the teammate.
  EXPECT_NEAR(glm::length(mateMark->sceneObject()->localPosition() - Vec3(0, 8, 0)), 0, 1e-4f);
  EXPECT_EQ(other->localPosition(), Vec3(0));
}

TEST_F(CameraTest, LuaShakesAndReadsTheCameraFields) {
  auto* s = mainCamera->addComponent<CameraShake>();
  auto* f = mainCamera->addComponent<FollowCamera>();
  auto* mark = SceneObject::create("mark")->addComponent<PlayerSign>();
  setGlobal("s", s);
  setGlobal("f", f);
  setGlobal("mark", mark);
  lua("s.shakeStrength = 0.5 s:Shake(5, 5, 0.15) f.m_shake = s f._offSet = Vector3(1, 2, 3)"
      " mark.m_bPlayer = false mark.m_bBigMinimap = true mark.bComBattle = true");
  // No frame has passed since the Lua call, so the 0.15 s shake must still be running.
  EXPECT_TRUE(s->shaking);
  EXPECT_TRUE(lua("return s.shaking")[0].asBool());
  EXPECT_FLOAT_EQ(s->shakeStrength, 0.5f);
  EXPECT_EQ(f->m_shake.get(), s);
  EXPECT_EQ(f->_offSet, Vec3(1, 2, 3));
  EXPECT_FALSE(mark->m_bPlayer);
  EXPECT_TRUE(mark->m_bBigMinimap);
  EXPECT_TRUE(mark->bComBattle);
}

}  // namespace
