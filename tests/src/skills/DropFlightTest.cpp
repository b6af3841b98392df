// Coin and skill-point flights from the pools: the phases and their times, the end point on the
// screen, one return to the pool each; the home base's drops through the same coin flight.
#include <gtest/gtest.h>

#include "engine/render/Camera.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Renderer.h"
#include "engine/ui/EventCamera.h"
#include "engine/ui/Tweens.h"
#include "src/home/HomeEntityManager.h"
#include "src/skills/EffectDrops.h"
#include "support/battle/BattleFixture.h"

using namespace tessar;
using engine::SceneObject;
using engine::Vec3;

namespace {
bool pooled(const PoolMrg::Pool& pool, SceneObject* o) {
  return std::find(pool.begin(), pool.end(), engine::Handle<SceneObject>(o)) != pool.end();
}

// Gives the flights something to aim at: an icon below the UI camera for coins and a plain world
// object for skill points. Its helpers launch a drop and find the object by watching which one
// leaves its pool.
class FlightTest : public battle_testing::BattleTest {
 protected:
  void addContent(const std::filesystem::path& c) override { battle_testing::writeDropContent(c); }
  void SetUp() override {
    BattleTest::SetUp();
    icon = SceneObject::create("icon", uiCamera);
    icon->setLocalPosition(Vec3(100, 80, 0));
    tween = icon->addComponent<engine::ScaleTween>();
    tween->setEnabled(false);
    battle->UIBattleIconCoin = icon;
    target = SceneObject::create("target");
    target->setPosition(Vec3(3, 0, 0));
    clearCalls();
  }
  // Compares the pool with a copy taken before the drop and returns the object that has gone after
  // one frame. Only objects in that copy are searched, so a pool that was empty gives null.
  SceneObject* coin() {
    auto before = pools->coinObjs;
    battle->showDropCoin(Vec3(1, 0, 1), 0);
    step(1);
    for (auto& h : before)
      if (!pooled(pools->coinObjs, h.get())) return h.get();
    return nullptr;
  }
  // Works like coin(), but looks again before each of up to 200 frames (4 s), because a point
  // leaves its pool only after its delay.
  SceneObject* point(float delay) {
    auto before = pools->skillObjs;
    battle->showDropSkillPoint(Vec3(0, 0, 0), Vec3(0.5f, 0, 0), delay, 2, target);
    for (int i = 0; i < 200; ++i) {
      for (auto& h : before)
        if (!pooled(pools->skillObjs, h.get())) return h.get();
      step(1);
    }
    return nullptr;
  }
  SceneObject* icon = nullptr;
  engine::ScaleTween* tween = nullptr;
  SceneObject* target = nullptr;
};

TEST_F(FlightTest, ACoinDropsBesideItsSpotThenFliesToTheIconOnScreenAndReturnsOnce) {
  SceneObject* c = coin();
  ASSERT_TRUE(c);
  auto* fly = c->getComponent<EffectDropAndFly>();
  ASSERT_TRUE(fly);
  EXPECT_EQ(callArgs("SoundManager.PlaySound")[0].asNumber(), 17);
  // The landing spot may differ from the requested (1, 0, 1) by up to 1 in x and 0.6 in z.
  EXPECT_LE(std::abs(fly->dropPos.x - 1), 1.f);
  EXPECT_LE(std::abs(fly->dropPos.z - 1), 0.6f);
  EXPECT_EQ(fly->dropPos.y, 0);
  step(9);
  EXPECT_TRUE(fly->dropping);
  step(2);
  EXPECT_FALSE(fly->dropping);
  EXPECT_NEAR(glm::length(c->position() - fly->dropPos), 0, 0.2f);
  // The end point: the icon's screen point 7 units in front of the main camera, following it.
  engine::Camera* cam = engine::Camera::main();
  // Moved in mid-flight: an end point worked out once at the start would now be 1 unit off and
  // fail the comparison.
  mainCamera->setPosition(mainCamera->position() + Vec3(1, 0, 0));
  step(1);
  Vec3 screen = ui->m_camera->worldToScreenPoint(icon->position());
  Vec3 want = cam->screenToWorldPoint(Vec3(screen.x, screen.y, 7));
  EXPECT_NEAR(glm::length(fly->endPos - want), 0, 1e-3f);
  step(46);
  EXPECT_EQ(callCount("SoundManager.PlaySound"), 1);
  step(4);
  EXPECT_EQ(callCount("SoundManager.PlaySound"), 2);
  EXPECT_EQ(callArgs("SoundManager.PlaySound")[0].asNumber(), 18);
  EXPECT_TRUE(pooled(pools->coinObjs, c));
  EXPECT_FALSE(c->activeSelf());
  EXPECT_TRUE(tween->enabled()) << "the icon pulses";
  step(60);
  EXPECT_EQ(callCount("SoundManager.PlaySound"), 2);
  EXPECT_FALSE(log.contains("already in coinObjs"));
}

TEST_F(FlightTest, AReusedCoinDropsAgainAndACoinWithoutIconGoesBackAtOnce) {
  SceneObject* c = coin();
  step(70);
  // Must hold before the erase below, which needs a valid iterator and would get end() if the coin
  // were still out.
  ASSERT_TRUE(pooled(pools->coinObjs, c));
  auto* fly = c->getComponent<EffectDropAndFly>();
  c->setActive(true);
  pools->coinObjs.erase(std::find(pools->coinObjs.begin(), pools->coinObjs.end(), engine::Handle<SceneObject>(c)));
  fly->play(icon, true);
  EXPECT_TRUE(fly->dropping);
  EXPECT_EQ(fly->time, 0);
  step(5);
  EXPECT_TRUE(fly->dropping);
  // No icon at all: straight back.
  battle->UIBattleIconCoin.reset();
  // With the battle's icon and the flight's own handle cleared and null passed in, no icon is
  // left. The return then happens inside play(), with no frame between.
  fly->goldIcon.reset();
  fly->play(nullptr, true);
  EXPECT_TRUE(pooled(pools->coinObjs, c));
  step(60);
  EXPECT_FALSE(log.contains("already in coinObjs"));
}

TEST_F(FlightTest, ACoinAtTheCameraOrWithNoFlightTimeStaysFinite) {
  SceneObject* c = coin();
  auto* fly = c->getComponent<EffectDropAndFly>();
  c->setPosition(mainCamera->position());
  // Two zeros are set up at once: no flight time, and a coin at the camera's own position.
  // startDis is expected to be 1 there, which keeps ratios to it finite.
  fly->flyTime = 0;
  fly->play(icon, true);
  EXPECT_EQ(fly->startDis, 1);
  step(12);
  EXPECT_TRUE(std::isfinite(c->position().x));
  EXPECT_TRUE(std::isfinite(fly->par->sceneObject()->localScale().x));
  EXPECT_TRUE(pooled(pools->coinObjs, c)) << "no flight time: into the pool once the drop ends";
}

TEST_F(FlightTest, ASkillPointDropsPausesByItsDelayAndFliesFasterToItsTarget) {
  SceneObject* p = point(0.5f);
  ASSERT_TRUE(p);
  auto* fly = p->getComponent<EffectDropAndMoveToTarget>();
  EXPECT_FLOAT_EQ(fly->delay, 0.5f) << "the delay waited is handed on";
  EXPECT_FLOAT_EQ(p->localScale().y, 2);
  using S = EffectDropAndMoveToTarget::State;
  step(78);  // 1.56 s
  EXPECT_EQ(fly->state, S::Drop);
  step(4);
  EXPECT_EQ(fly->state, S::Stop);
  step(160);  // 3.3 s of pause: 0.3 + 6 x 0.5
  EXPECT_EQ(fly->state, S::Stop);
  // A drop of about 1.6 s and a pause of 3.3 s put the start of the flight near 4.9 s: frame 242
  // (4.84 s) still pauses, frame 250 (5 s) flies.
  step(8);
  ASSERT_EQ(fly->state, S::Fly);
  EXPECT_FLOAT_EQ(p->localScale().y, p->localScale().x);
  EXPECT_NEAR(fly->flyTime, 1.4f, 1e-5f);
  float first = fly->speedParticle;
  EXPECT_NEAR(first, 0.05f, 0.02f);
  // Far away, the flight runs its time out and the point goes back once.
  target->setPosition(Vec3(50, 0, 50));
  step(34);  // half the flight: half way from 0.05 to 0.3
  EXPECT_NEAR(fly->speedParticle, 0.175f, 0.01f);
  step(26);
  EXPECT_GT(fly->speedParticle, 0.27f);
  // 80 frames make 1.6 s, past the flight time of 1.4 s, so the time limit has ended the flight.
  step(20);
  EXPECT_TRUE(pooled(pools->skillObjs, p));
  step(40);
  EXPECT_FALSE(log.contains("already in skillObjs"));
}

TEST_F(FlightTest, ASkillPointArrivingEarlyGoesBackAtOnce) {
  SceneObject* p = point(0);
  auto* fly = p->getComponent<EffectDropAndMoveToTarget>();
  step(100);
  ASSERT_EQ(fly->state, EffectDropAndMoveToTarget::State::Fly);
  // Puts the target 0.4 below the particle and 0.05 to the side, near enough to count as reached
  // although the flight has only begun.
  target->setPosition(fly->partic->sceneObject()->position() - Vec3(0, 0.4f, 0) + Vec3(0.05f, 0, 0));
  step(2);
  EXPECT_TRUE(pooled(pools->skillObjs, p));
  step(80);
  EXPECT_FALSE(log.contains("already in skillObjs"));
}

TEST_F(FlightTest, SkillPointFaultsEndInThePoolOnce) {
  // No target: back at once.
  SceneObject* p = pools->getSkillPointObj();
  auto* fly = p->getComponent<EffectDropAndMoveToTarget>();
  fly->SetData(0, 0, 0, 2, 0, nullptr);
  EXPECT_TRUE(pooled(pools->skillObjs, p));
  // Reused before its flight: stretched once, not twice.
  pools->skillObjs.pop_back();
  fly->SetData(0, 0, 0, 2, 0, target);
  step(10);
  // Called in mid-drop, when y is already stretched: multiplying the current scale again would
  // give 4.
  fly->SetData(0, 0, 0, 2, 0, target);
  EXPECT_FLOAT_EQ(p->localScale().y, 2);
  // A lifetime shorter than the drop: the flight ends at once into the pool.
  fly->partic->startLifetime = 1;
  // 2 s covers a drop of about 1.6 s and the 0.3 s pause of a zero delay. Nothing of the 1 s
  // lifetime is then left for a flight.
  step(100);
  EXPECT_TRUE(pooled(pools->skillObjs, p));
  // No particle system: logged, back to the pool.
  pools->skillObjs.pop_back();
  engine::destroyImmediate(fly->partic->sceneObject());
  fly->SetData(0, 0, 0, 2, 0, target);
  EXPECT_TRUE(log.contains("has no particle system"));
  EXPECT_TRUE(pooled(pools->skillObjs, p));
  EXPECT_FALSE(log.contains("already in skillObjs"));
}

TEST_F(FlightTest, HomeDropsFlyWithTheCoinFlightAndStayOutOfTheBattlePools) {
  ASSERT_TRUE(HomeEntityManager::playDropAndFly);
  SceneObject* piece = SceneObject::create("jingshi");
  piece->setPosition(Vec3(2, 0, 2));
  HomeEntityManager::playDropAndFly(piece, icon);
  auto* fly = piece->getComponent<EffectDropAndFly>();
  ASSERT_TRUE(fly);
  EXPECT_FALSE(fly->isGetAtPoolMrg);
  // 70 frames (1.4 s) outlast a coin flight of about 1.2 s. A battle coin would be pooled and
  // inactive by then; the home piece stays active.
  step(70);
  EXPECT_EQ(callCount("SoundManager.PlaySound"), 1);
  EXPECT_FALSE(pooled(pools->coinObjs, piece));
  EXPECT_TRUE(piece->activeSelf());
}
}  // namespace
