// The effect steps: placement by child paths, scale, the order of first loads and replays, the
// plays an arrival may touch, fire-wall patches, effects on targets and the toad.
#include <gtest/gtest.h>

#include "src/skills/SkillActionEffect.h"
#include "src/skills/SkillEffect.h"
#include "src/skills/TimedEffects.h"
#include "SkillStepFixture.h"

using namespace tessar;
using engine::SceneObject;
using engine::Vec3;

namespace {

// Places p and q at different spots below the caster, so that a test can tell by an effect's
// parent which child path it followed.
class EffectStepTest : public skills_testing::SkillStepTest {
 protected:
  void SetUp() override {
    SkillStepTest::SetUp();
    p = SceneObject::create("p", caster->sceneObject());
    q = SceneObject::create("q", caster->sceneObject());
    p->setLocalPosition(Vec3(0, 1, 0));
    q->setLocalPosition(Vec3(0.5f, 1, 0));
  }
  // An effect step built by Lua; `set` runs with the step as `e`.
  void castEffect(const std::string& set, const std::string& kind = "SkillActionEffect") {
    // The step goes in first, which is what effectStep() relies on, and a plain SkillAction
    // follows it so that the effect is not the skill's last step.
    cast("local e = " + kind + "() e.m_skill = s " + set + " s:AddAction(e) s:AddAction(SkillAction())");
  }
  SkillActionEffect* effectStep() { return dynamic_cast<SkillActionEffect*>(skill()->m_listAction[0].get()); }
  SceneObject* p = nullptr;
  SceneObject* q = nullptr;
};

// Names and paths pair up by position: main goes to p, b to q. The third name, c, has no path, so
// bAttackRole decides: true puts it under the caster, false leaves it in the world at the caster's
// position.
TEST_F(EffectStepTest, EffectsGoToTheirChildPathsAndTheRestByAttackRole) {
  for (bool role : {true, false}) {
    // Drops the previous round's skill so that skill() finds the new cast.
    caster->m_skill.clear();
    castEffect(std::string("e.bAttackRole = ") + (role ? "true" : "false") +
               " e.m_effectTime = 5 e.m_effectPoint = 'p|q' e:SetAnim('main|b|c')");
    ASSERT_TRUE(settle());
    step();
    SkillActionEffect* e = effectStep();
    ASSERT_TRUE(e->m_effectObj);
    EXPECT_EQ(e->m_effectObj->parent(), p);
    ASSERT_EQ(e->m_effObjs.size(), 2u);
    EXPECT_EQ(e->m_effObjs[0]->parent(), q);
    SceneObject* c = e->m_effObjs[1].get();
    if (role) {
      EXPECT_EQ(c->parent(), caster->sceneObject());
    } else {
      EXPECT_EQ(c->parent(), nullptr) << "left where the caster stood";
      EXPECT_EQ(c->position(), caster->sceneObject()->position());
    }
    skill()->DoEnd();
    step();
    EXPECT_TRUE(named("main(Clone)").empty() && named("b(Clone)").empty() && named("c(Clone)").empty()) << "released";
  }
}

TEST_F(EffectStepTest, TheMainEffectTakesTheCastersScaleTheSecondaryKeepsItsOwn) {
  preload({"scaled"});
  caster->sceneObject()->setLocalScale(Vec3(1.5f));
  // The same template is named twice, so a difference in scale comes only from its place in the
  // list: its own 2 times the caster's 1.5 gives 3 for the main effect, while the secondary stays
  // at 2.
  castEffect("e.m_effectTime = 5 e.m_effectPoint = '' e:SetAnim('scaled|scaled')");
  step();
  SkillActionEffect* e = effectStep();
  ASSERT_TRUE(e->m_effectObj);
  ASSERT_EQ(e->m_effObjs.size(), 1u);
  EXPECT_NEAR(e->m_effectObj->localScale().x, 3, 1e-5f);
  EXPECT_NEAR(e->m_effObjs[0]->localScale().x, 2, 1e-5f);
}

TEST_F(EffectStepTest, TheStepLastsItsTimeFromTheArrivalAndAnEmptyNameFinishesAtOnce) {
  castEffect("e.m_effectTime = 0.1 e.m_effectPoint = '' e:SetAnim('main')");
  step();
  SkillActionEffect* e = effectStep();
  ASSERT_TRUE(settle());
  EXPECT_TRUE(e->bCanUpdate);
  EXPECT_FALSE(e->m_finish);
  // Five frames of 0.02 s make up the 0.1 s.
  step(5);
  EXPECT_TRUE(e->m_finish);

  caster->m_skill.clear();
  castEffect("e.m_effectName = ''");
  step();
  EXPECT_TRUE(effectStep()->m_finish);
}

TEST_F(EffectStepTest, AReplayDestroysOnlyEarlierPlaysAndAClosedPlayCreatesNothing) {
  preload({"main", "b"});
  castEffect("e.m_effectTime = 5 e.m_effectPoint = '' e:SetAnim('main|b')");
  step();
  SkillActionEffect* e = effectStep();
  // Handles, not raw pointers, because they turn false when their object is destroyed and can
  // still be asked afterwards.
  engine::Handle<SceneObject> firstMain = e->m_effectObj, firstB = e->m_effObjs.at(0);
  skill()->Reset();  // chained before its release
  step(2);
  EXPECT_FALSE(firstMain);
  EXPECT_FALSE(firstB);
  ASSERT_TRUE(e->m_effectObj);
  EXPECT_EQ(e->m_effObjs.size(), 1u);
  EXPECT_EQ(named("main(Clone)").size(), 1u);
  EXPECT_EQ(named("b(Clone)").size(), 1u);
  skill()->DoEnd();
  step();

  // First loads, interrupted before they arrive: nothing is created for that play.
  loader->UnloadAsset("Arts/FX/Prefab/c");
  caster->m_skill.clear();
  castEffect("e.m_effectTime = 5 e.m_effectPoint = '' e:SetAnim('c|toad')");
  step();
  // The interruption comes while the loads are still under way; settle() then lets them arrive for
  // a play that is already closed.
  skill()->InterruptSkill();
  ASSERT_TRUE(settle());
  step(3);
  EXPECT_FALSE(effectStep()->m_effectObj);
  EXPECT_TRUE(named("c(Clone)").empty());
  EXPECT_TRUE(named("toad(Clone)").empty());
}

TEST_F(EffectStepTest, NamesSetWithoutSetAnimAreSplitAtPlayAndSetAnimStartsAfresh) {
  preload({"main", "b"});
  castEffect("e.m_effectTime = 5 e.m_effectName = 'main|b' e.m_effectPoint = 'p|q'");
  step();
  SkillActionEffect* e = effectStep();
  ASSERT_TRUE(e->m_effectObj);
  EXPECT_EQ(e->m_effectObj->parent(), p);
  ASSERT_EQ(e->m_effObjs.size(), 1u);
  EXPECT_EQ(e->m_effObjs[0]->parent(), q);

  // The global Twice keeps the step alive while C++ holds a bare pointer to it, and is cleared at
  // the end. nextPaths holds only the secondary names, so 'main|b' gives 1 entry; a second SetAnim
  // that appended would give 2.
  lua("local e = SkillActionEffect() e.m_effectPoint = 'p|q' e:SetAnim('main|b') e:SetAnim('main|b') Twice = e");
  auto* twice = dynamic_cast<SkillActionEffect*>(lua("return Twice")[0].asObject());
  ASSERT_NE(twice, nullptr);
  EXPECT_EQ(twice->nextPaths.size(), 1u) << "a second SetAnim does not add the secondary effects again";
  lua("Twice = nil");
}

TEST_F(EffectStepTest, AMainEffectBoneTheCasterLacksFollowsTheCaster) {
  preload({"main"});
  castEffect("e.m_effectTime = 5 e.m_effectPoint = 'Bip001/Missing' e:SetAnim('main')");
  step();
  ASSERT_TRUE(effectStep()->m_effectObj);
  EXPECT_EQ(effectStep()->m_effectObj->parent(), caster->sceneObject());
  EXPECT_TRUE(log.contains("has no child Bip001/Missing"));
}

TEST_F(EffectStepTest, FireWallDropsAPatchEveryPointEightUnitsWalked) {
  loader->LoadAsset("Arts/FX/Prefab/skillhuman01/human@skill04_02");
  loader->LoadAsset("Arts/FX/Prefab/pet/pet_08_02");
  preload({"main"});
  for (bool pet : {false, true}) {
    caster->m_skill.clear();
    // The second round needs the origin again, because the first one ends its walk at x = 2.
    caster->sceneObject()->setPosition(Vec3(0));
    castEffect(std::string("e.bPet = ") + (pet ? "true" : "false") + " e.m_effectTime = 5 e.m_effectPoint = '' e:SetAnim('main')",
               "SkillActionEffectFireWall");
    step();
    // Walks 2 units in steps of 0.1, one a frame. Patches fall at 0.8 and 1.6; the next would be
    // due at 2.4, so there are exactly two.
    for (int i = 0; i < 20; ++i) {
      caster->sceneObject()->setPosition(Vec3(0.1f * float(i + 1), 0, 0));
      step();
    }
    if (!pet) {
      auto patches = named("patch(Clone)");
      ASSERT_EQ(patches.size(), 2u);
      EXPECT_NEAR(patches[0]->position().x, 0.8f, 1e-4f);
      EXPECT_NEAR(patches[1]->position().x, 1.6f, 1e-4f);
      auto* burn = patches[0]->getComponent<SkillEffectFireWall>();
      EXPECT_EQ(burn->atk.get(), caster);
      EXPECT_EQ(burn->skillId, 100);
      EXPECT_TRUE(burn->bPlayer);
    } else {
      EXPECT_TRUE(named("petpatch(Clone)").empty()) << "a patch without its burning component is dropped";
      EXPECT_TRUE(log.contains("carries no SkillEffectFireWall"));
    }
    skill()->DoEnd();
  }
}

TEST_F(EffectStepTest, TargetStepSpawnsOnEnemiesInItsRadiusOrOnTheTarget) {
  preload({"target_fx"});
  // Unlike the step's m_effectTime of 0.5, this 1.5 ends up as the delayTime of the spawned
  // effect, so the effect outlives the step.
  setReturn("Battle.getEffectTime", "{1.5}");
  // With radius 3, near1 (distance 1) and near2 (2) count; far is 6 away, and the ally is close
  // enough at about 1.4 but in Camp_A.
  unit("near1", Vec3(1, 0, 0));
  unit("near2", Vec3(0, 0, 2));
  unit("far", Vec3(6, 0, 0));
  unit("ally", Vec3(1, 0, 1), ActorCamp::Camp_A);
  cast("local e = SkillActionEffectTarget() e.m_skill = s e.m_effectName = 'target_fx' e.m_effectTime = 0.5 e.m_radius = 3 s:AddAction(e)");
  step();
  auto spawned = named("target_fx(Clone)");
  ASSERT_EQ(spawned.size(), 2u);
  EXPECT_FLOAT_EQ(spawned[0]->getComponent<DelayDestroy>()->delayTime, 1.5f);

  // Radius 0 without a target: nothing, and the step still ends after its time.
  caster->m_skill.clear();
  cast("local e = SkillActionEffectTarget() e.m_skill = s e.m_effectName = 'target_fx' e.m_effectTime = 0.5 s:AddAction(e)");
  auto* t = skill()->m_listAction[0].get();
  // 24 frames are 0.48 s, just short of 0.5 s; two more pass it. The clone count stays at 2
  // because the first cast's effects live for 1.5 s and none is added.
  step(24);
  EXPECT_FALSE(t->m_finish);
  EXPECT_EQ(named("target_fx(Clone)").size(), 2u);
  step(2);
  EXPECT_TRUE(t->m_finish);
}

TEST_F(EffectStepTest, ToadShowsItsEffectForTwoAndAHalfSeconds) {
  preload({"toad"});
  cast("local e = SkillActionEffectToad() e.m_skill = s e.m_effectName = 'toad' s:AddAction(e) s:AddAction(SkillAction())");
  auto* toad = dynamic_cast<SkillActionEffectToad*>(skill()->m_listAction[0].get());
  step();
  ASSERT_EQ(toad->m_effectObjs.size(), 1u);
  EXPECT_EQ(toad->m_effectObjs[0]->parent(), nullptr);
  step(100);  // 2.02 s
  EXPECT_TRUE(toad->m_bMove);
  EXPECT_FALSE(toad->m_finish);
  // 126 frames in all, 2.52 s, just past the two and a half seconds.
  step(25);
  EXPECT_TRUE(toad->m_finish);
  skill()->DoEnd();
  step();
  EXPECT_TRUE(named("toad(Clone)").empty());

  caster->m_skill.clear();
  cast("local e = SkillActionEffectToad() e.m_skill = s e.m_effectName = '' s:AddAction(e)");
  // A strong reference, because this skill has no second step and may end and let go of the action
  // before m_finish is read.
  engine::Strong<SkillAction> empty = skill()->m_listAction[0];
  step();
  EXPECT_TRUE(empty->m_finish) << "an empty name finishes like none";
}

}  // namespace
