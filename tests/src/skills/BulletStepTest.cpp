// The ranged step and its projectile: the three flights, a first-hit projectile's hit and miss, a
// timed projectile's hits and end, the launch delay, scene entities by the caster's camp, and the
// play a projectile may finish, and a bolt that outlives its caster.
#include <gtest/gtest.h>

#include "engine/physics/Colliders.h"
#include "src/battle/EntityController.h"
#include "src/skills/SkillBullet.h"
#include "src/skills/SkillEffect.h"
#include "SkillStepFixture.h"

using namespace tessar;
using engine::SceneObject;
using engine::Vec3;
using skills_testing::Names;

namespace {

class BulletStepTest : public skills_testing::SkillStepTest {
 protected:
  void moreContent(const AssetWriter& asset) override {
    using skills_testing::fxTemplate;
    const char* box = R"({"type":"BoxCollider","fields":{"size":[0.3,0.3,0.3],"isTrigger":true}})";
    asset("Arts/FX/Prefab/arrow", fxTemplate("arrow", box, R"({"duration":1,"loop":true})"));
    asset("Arts/FX/Prefab/slowarrow", fxTemplate("slowarrow", box, R"({"duration":1,"loop":true,"startDelay":0.3})"));
    asset("Arts/FX/Prefab/nobox", fxTemplate("nobox"));
    asset("Arts/FX/Prefab/boom", fxTemplate("boom", "", R"({"duration":0.5,"loop":false,"startLifetime":0.5})"));
    asset("Arts/FX/Prefab/cast", fxTemplate("cast"));
  }
  void SetUp() override {
    SkillStepTest::SetUp();
    preload({"arrow", "slowarrow", "nobox", "boom", "cast"});
  }
  // A ranged skill at the caster's target; `set` runs with the step as `b`.
  SkillActionEffectBullet* shoot(const std::string& set, const std::string& projectile = "arrow") {
    cast("local b = SkillActionEffectBullet() b.m_skill = s b.m_effectName2 = '" + projectile +
         "' b.m_effectName3 = 'boom' b.m_effSpeed = 10 b.m_oriHeight = 0.8 " + set + " s:AddAction(b)");
    return dynamic_cast<SkillActionEffectBullet*>(skill()->m_listAction[0].get());
  }
  SceneObject* projectile() {
    auto all = named("arrow(Clone)");
    return all.empty() ? nullptr : all[0];
  }
};

TEST_F(BulletStepTest, ThreeFlightsStraightHomingAndOnAlongTheLastLine) {
  struct Case {
    int track;
    bool targetDies;
    Vec3 wantDir;  // where the projectile is heading after the target moved to the side
  } cases[] = {{2, false, {0, 0, 1}}, {1, false, {1, 0, 0}}, {1, true, {0, 0, 1}}};
  for (auto& c : cases) {
    caster->m_skill.clear();
    Actor* t = unit("t", Vec3(0, 0, 30));  // far enough for no contact
    caster->m_target = t->sceneObject();
    shoot("b.m_effType = 0 b.m_trackType = " + std::to_string(c.track));
    step();
    SceneObject* p = projectile();
    ASSERT_NE(p, nullptr);
    step(3);
    if (c.targetDies) engine::destroy(t->sceneObject());
    else t->sceneObject()->setPosition(Vec3(40, 0, p->position().z));
    step(2);
    Vec3 before = p->position();
    step();
    Vec3 d = p->position() - before;
    d.y = 0;
    EXPECT_NEAR(glm::length(glm::normalize(d) - c.wantDir), 0, 0.05f) << c.track << " " << c.targetDies;
    engine::destroy(p);
    if (!c.targetDies) engine::destroy(t->sceneObject());
    step();
  }
}

TEST_F(BulletStepTest, ALostTargetSeenAtTheLaunchPointLeavesTheProjectileFlyingForward) {
  // The target stood where the projectile starts and is gone before it moves: no line to follow.
  Actor* t = unit("t", Vec3(0));
  caster->m_target = t->sceneObject();
  caster->sceneObject()->setEulerAngles(Vec3(0, 90, 0));
  shoot("b.m_effType = 0 b.m_trackType = 1 b.m_oriHeight = 0");
  step();  // launched, on its target
  engine::destroy(t->sceneObject());
  step(10);
  SceneObject* p = projectile();
  ASSERT_NE(p, nullptr);
  Vec3 at = p->position();
  ASSERT_TRUE(engine::isFinite(at));
  EXPECT_NEAR(at.x, 2, 0.05f) << "ten frames at 10 units a second along the caster's facing";
  EXPECT_NEAR(at.z, 0, 1e-3f);
}

TEST_F(BulletStepTest, AFirstHitProjectileHitsOnceOrMissesTenUnitsOn) {
  Actor* t = unit("t", Vec3(0, 0, 3));
  unit("behind", Vec3(0, 0, 3.3f));
  caster->m_target = t->sceneObject();
  SkillActionEffectBullet* b = shoot("b.m_effType = 1 b.m_effectName1 = 'cast' b.m_effectName1Time = 5");
  engine::Strong<SkillAction> keep(b);
  int frames = framesUntilCall("Battle.CalDamage", 40);
  ASSERT_NE(frames, -1);
  EXPECT_EQ(listed("Battle.CalDamage"), Names{"t"});
  step();
  EXPECT_TRUE(b->m_finish) << "the hit ends the step before its cast effect's time";
  EXPECT_EQ(projectile(), nullptr);
  EXPECT_EQ(named("boom(Clone)").size(), 1u);
  step(10);
  EXPECT_EQ(callCount("Battle.CalDamage"), 1);

  // A miss: straight on past nobody, ended 10 units from its start, no impact and no call.
  clearCalls();
  caster->m_skill.clear();
  for (SceneObject* o : named("boom(Clone)")) engine::destroy(o);
  caster->sceneObject()->setEulerAngles(Vec3(0, 180, 0));
  b = shoot("b.m_effType = 1 b.m_trackType = 2");
  step(40);
  EXPECT_NE(projectile(), nullptr);
  step(25);
  EXPECT_EQ(projectile(), nullptr);
  EXPECT_EQ(callCount("Battle.CalDamage"), 0);
  EXPECT_TRUE(named("boom(Clone)").empty());
}

TEST_F(BulletStepTest, ATimedProjectileHitsAllItTouchesAndEndsWithItsImpact) {
  for (int i = 0; i < 3; ++i) unit("m" + std::to_string(i), Vec3(0, 0, 2 + 1.5f * float(i)));
  Actor* t = unit("t", Vec3(0, 0, 15));
  caster->m_target = t->sceneObject();
  shoot("b.m_effType = 2 b.m_trackType = 2 b.m_effTime = 1");
  step(45);
  // One call per monster in order, then the fixture's wall at z 6: a contact that does not count
  // still calls once the projectile has hit, with an empty list.
  ASSERT_EQ(callCount("Battle.CalDamage"), 4);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(listed("Battle.CalDamage", 2, i + 1), Names{"m" + std::to_string(i)});
  EXPECT_TRUE(listed("Battle.CalDamage", 2, 4).empty());
  EXPECT_TRUE(named("boom(Clone)").empty());
  step(10);
  EXPECT_EQ(projectile(), nullptr);
  ASSERT_EQ(named("boom(Clone)").size(), 1u);
  EXPECT_NE(named("boom(Clone)")[0]->getComponent<SkillEffect>(), nullptr);
}

TEST_F(BulletStepTest, AProjectileWaitsForItsParticlesBeforeItMoves) {
  Actor* t = unit("t", Vec3(0, 0, 20));
  caster->m_target = t->sceneObject();
  shoot("b.m_effType = 1", "slowarrow");
  step();
  auto all = named("slowarrow(Clone)");
  ASSERT_EQ(all.size(), 1u);
  SceneObject* p = all[0];
  Vec3 start = p->position();
  EXPECT_FLOAT_EQ(p->getComponent<SkillBullet>()->m_delayTime, 0.3f);
  step(14);
  EXPECT_EQ(p->position(), start) << "still waiting at 0.3 s";
  step(3);
  EXPECT_GT(glm::length(p->position() - start), 0.1f);
}

TEST_F(BulletStepTest, OnlyAProjectileOfTheHerosCampCountsSceneEntities) {
  SceneObject* crate = SceneObject::create("crate");
  crate->setPosition(Vec3(0, 0.8f, 2));
  crate->addComponent<engine::BoxCollider>();
  crate->addComponent<EntityController>();
  Actor* t = unit("t", Vec3(0, 0, 20));
  struct Case {
    ActorCamp camp;
    int calls;
  } cases[] = {{ActorCamp::Camp_A, 1}, {ActorCamp::Camp_B, 0}};
  for (auto& c : cases) {
    clearCalls();
    caster->m_skill.clear();
    caster->m_actorCamp = c.camp;
    caster->m_target = t->sceneObject();
    shoot("b.m_effType = 1 b.m_trackType = 2");
    step(20);
    EXPECT_EQ(callCount("Battle.CalDamage"), c.calls) << int(c.camp);
    if (c.calls) {
      EXPECT_EQ(listed("Battle.CalDamage"), Names{"crate"});
    }
    if (SceneObject* p = projectile()) engine::destroy(p);
    step();
  }
}

TEST_F(BulletStepTest, AProjectileFinishesOnlyTheLaunchingPlayAndStopsAfterItsCap) {
  Actor* t = unit("t", Vec3(0, 0, 2));
  caster->m_target = t->sceneObject();
  SkillActionEffectBullet* b = shoot("b.m_effType = 1 b.m_effectName1 = 'cast' b.m_effectName1Time = 5");
  engine::Strong<SkillAction> keep(b);
  step();
  skill()->Reset();  // replayed while the first projectile flies
  b->m_effectName2 = "";  // the new play shoots nothing
  ASSERT_NE(framesUntilCall("Battle.CalDamage", 40), -1);
  step();
  EXPECT_FALSE(b->m_finish) << "the new play goes on with its own clock";

  // A projectile that neither hits nor times out: a miss after its cap, without Lua.
  clearCalls();
  caster->m_skill.clear();
  engine::destroy(t->sceneObject());
  Actor* far = unit("far", Vec3(0, 0, 1.5f));
  caster->m_target = far->sceneObject();
  shoot("b.m_effType = 0 b.m_effSpeed = 0");
  step();
  SceneObject* p = projectile();
  ASSERT_NE(p, nullptr);
  step(int(SkillBullet::kMaxFlight / 0.02f) + 5);
  EXPECT_EQ(projectile(), nullptr);
  EXPECT_EQ(callCount("Battle.CalDamage"), 0);
}

TEST_F(BulletStepTest, AFlyingBoltStillLandsAfterItsCasterDiedOrWasRemoved) {
  // The player saw the bolt leave: it lands on the monster in its way whatever became of its
  // shooter. A dead shooter's hit still counts for him; a removed one leaves nobody to credit.
  struct Case {
    const char* what;
    bool removed;  // the caster's object is destroyed, not only dead
  } cases[] = {{"dies", false}, {"is removed", true}};
  for (auto& c : cases) {
    clearCalls();
    caster->m_skill.clear();
    caster->m_death = false;
    Actor* t = unit("t", Vec3(0, 0, 3));
    caster->m_target = t->sceneObject();
    shoot("b.m_effType = 1 b.m_trackType = 1");
    step();
    ASSERT_NE(projectile(), nullptr) << c.what;
    caster->OnDeath();
    skill()->InterruptSkill();
    if (c.removed) engine::destroy(caster->sceneObject());
    step();
    ASSERT_NE(projectile(), nullptr) << "still flying after the caster " << c.what;
    int frames = 0;
    while (projectile() && frames < 40) {
      step();
      ++frames;
    }
    EXPECT_EQ(projectile(), nullptr) << "ended at its hit, not flown on, after the caster " << c.what;
    EXPECT_LT(frames, 30) << c.what;
    EXPECT_EQ(named("boom(Clone)").size(), 1u) << c.what;
    if (c.removed) {
      EXPECT_EQ(callCount("Battle.CalDamage"), 0);
    } else {
      ASSERT_EQ(callCount("Battle.CalDamage"), 1);
      EXPECT_EQ(listed("Battle.CalDamage"), Names{"t"});
      EXPECT_EQ(lua("return Fake.calls['Battle.CalDamage'][1][1].m_uniqueId")[0].toText(), "caster");
    }
    EXPECT_FALSE(log.contains("Exception")) << c.what;
    EXPECT_FALSE(log.contains("without ending")) << c.what;
    for (SceneObject* o : named("boom(Clone)")) engine::destroy(o);
    engine::destroy(t->sceneObject());
  }
}

TEST_F(BulletStepTest, AProjectileWithoutItsBoxIsNotLaunched) {
  Actor* t = unit("t", Vec3(0, 0, 5));
  caster->m_target = t->sceneObject();
  shoot("b.m_effType = 1", "nobox");
  step();
  EXPECT_TRUE(named("nobox(Clone)").empty());
  EXPECT_TRUE(log.contains("carries no BoxCollider"));
}

}  // namespace
