// The small home components: the monster idle player, the turntable, the selection window's
// strings, the scene set-up and the ship's cannon loops.
#include <gtest/gtest.h>

#include "engine/anim/AnimationClip.h"
#include "engine/core/Device.h"
#include "src/home/HomeSmall.h"
#include "src/resources/AssetLoader.h"
#include "src/resources/AssetManager.h"
#include "src/resources/AssetScene.h"
#include "support/home/HomeFixture.h"

using namespace tessar;
using engine::SceneObject;
using engine::Vec3;
using testing_support::stepFrames;

namespace {

// Drives small components through scene objects: a component is added, its fields are set, and its
// public state or the log is read back. The timed ones are advanced with stepFrames, while the
// string store and the scene set-up are checked without stepping. Where start-up reads the fields,
// the object stays inactive until they are filled in.
class SmallComponentsTest : public testing_support::WorldTest {};

TEST_F(SmallComponentsTest, SelectionWindowStringsAnswerEmptyForAMissingKey) {
  auto* c = SceneObject::create("w")->addComponent<UIEntitySelectCtrl>();
  EXPECT_EQ(c->GetString("nope"), "");
  c->SetString("k", "a");
  c->SetString("k", "b");
  EXPECT_EQ(c->GetString("k"), "b");
}

TEST_F(SmallComponentsTest, MonsterIdleDrawsClipLengthsAndDoesNothingWithoutAnimator) {
  // A fixed seed makes the draws repeat from run to run, so the counts checked at the end do not
  // vary.
  engine::Random::seed(3);
  auto* bare = SceneObject::create("bare")->addComponent<HomeMonsterPlayAI>();
  SceneObject* m = SceneObject::create("monster");
  m->addComponent<engine::Animator>();
  auto* ai = m->addComponent<HomeMonsterPlayAI>();
  stepFrames(1);
  // Without an Animator no clip is drawn, so the duration is still 0 after a frame.
  EXPECT_EQ(bare->duration, 0);
  EXPECT_EQ(ai->timer, 0);
  // Either an attack of exactly 1.1 s or another clip of 3 to 6 s; the loop below sorts its draws
  // by the same exact value.
  EXPECT_TRUE(ai->duration == 1.1f || (ai->duration >= 3 && ai->duration <= 6)) << ai->duration;
  // Over many draws every clip kind comes up, attacks always 1.1 s long.
  int attacks = 0, others = 0;
  for (int i = 0; i < 400; ++i) {
    // Putting the timer past the duration makes the next frame draw again, so 400 draws take only
    // 400 frames.
    ai->timer = ai->duration + 1;
    stepFrames(1);
    (ai->duration == 1.1f ? attacks : others)++;
  }
  EXPECT_GT(attacks, 20);
  EXPECT_GT(others, 200);
}

TEST_F(SmallComponentsTest, TurntableWaitsThenSpinsAndStopsOnRequest) {
  SceneObject* o = SceneObject::create("model");
  o->setActive(false);
  auto* r = o->addComponent<RotateEntity>();
  r->m_Position = Vec3(1, 2, 3);
  r->m_Scale = Vec3(2);
  o->setActive(true);
  stepFrames(3, 0.05f);  // 0.15 s: not yet
  EXPECT_EQ(o->localPosition(), Vec3(1, 2, 3));
  EXPECT_EQ(o->localScale(), Vec3(2));
  EXPECT_FALSE(r->m_IsInit);
  EXPECT_NEAR(r->m_Angle, 0, 1e-4);
  // Five frames of 0.05 s make 0.25 s in all, which is past the wait.
  stepFrames(2, 0.05f);
  ASSERT_TRUE(r->m_IsInit);
  float a = r->m_Angle;
  stepFrames(2, 0.05f);
  // Two frames are 0.1 s, so a gain of 6 means the angle grows by 60 per second.
  EXPECT_NEAR(r->m_Angle - a, 6, 1e-3);
  r->SetIsRotate(false);
  a = r->m_Angle;
  stepFrames(2, 0.05f);
  EXPECT_EQ(r->m_Angle, a);
}

TEST_F(SmallComponentsTest, SceneSetUpAddsOnlyTheMissingAssetServices) {
  SceneObject* o = SceneObject::create("home");
  o->addComponent<HomeManager>();
  EXPECT_NE(o->getComponent<AssetManager>(), nullptr);
  EXPECT_NE(o->getComponent<AssetScene>(), nullptr);
  EXPECT_NE(o->getComponent<AssetLoader>(), nullptr);
  SceneObject* second = SceneObject::create("again");
  second->addComponent<HomeManager>();
  // The manager and the scene already exist on the first object, so they are not added twice; the
  // loader is added to this object as well.
  EXPECT_EQ(second->getComponent<AssetManager>(), nullptr);
  EXPECT_EQ(second->getComponent<AssetScene>(), nullptr);
  EXPECT_NE(second->getComponent<AssetLoader>(), nullptr);
}

TEST_F(SmallComponentsTest, CannonsLoopAndMissingCannonChildrenAreSkipped) {
  engine::AnimationClip attack("attack", 1, true), xuli("xuli", 1, false);
  SceneObject* ship = SceneObject::create("ship");
  ship->setActive(false);
  SceneObject* g1 = SceneObject::create("cannon1", ship);
  for (int k = 0; k < 7; ++k) {
    auto* a = SceneObject::create("c" + std::to_string(k), g1)->addComponent<engine::Animation>();
    a->addClip(&attack);
    a->addClip(&xuli);
  }
  SceneObject* g2 = SceneObject::create("cannon2", ship);
  SceneObject::create("only", g2);  // six children short, and no animation
  auto* t = ship->addComponent<HomeShipBattleTest>();
  t->cannon1 = g1;
  t->cannon2 = g2;
  ship->setActive(true);
  EXPECT_TRUE(log.contains("HomeShipBattleTest: cannon group 2 has no animation at child 0; skipped"));
  stepFrames(10, 0.1f);  // 1 s
  stepFrames(1, 0.1f);
  EXPECT_TRUE(t->ani1[0]->isPlaying("attack"));
  EXPECT_TRUE(t->ani1[3]->isPlaying("xuli")) << "the laser charges first";
  stepFrames(10, 0.1f);
  EXPECT_TRUE(t->ani1[3]->isPlaying("attack"));
  // A skipped group leaves its entries null, so code that uses them has to test for that.
  EXPECT_FALSE(t->ani2[0]);
}

}  // namespace
