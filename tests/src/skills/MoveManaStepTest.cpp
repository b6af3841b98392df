// The slide and the mana drain: the sliding effect's order of hiding, showing and playing, slides
// at two frame rates, a slide stopped by the edge of walkable ground, orbs to each enemy near the
// caster and silences over seeded draws.
#include <gtest/gtest.h>

#include "src/skills/SkillActionMove.h"
#include "src/skills/SkillEffect.h"
#include "SkillStepFixture.h"

using namespace tessar;
using engine::SceneObject;
using engine::Vec3;

namespace {

// Both fixtures give the pull field this trigger box. In the bare one the box stays and only the
// pulling component is left out, so the error logged there can't come from a missing collider.
const char* kArea = R"({"type":"BoxCollider","fields":{"size":[3,1,3],"isTrigger":true}})";
// Replaces the short default particle settings of fxTemplate with a 5 s run that doesn't loop.
const char* kLong = R"({"duration":5,"loop":false,"startLifetime":5})";

class MoveManaStepTest : public skills_testing::SkillStepTest {
 protected:
  void moreContent(const AssetWriter& asset) override {
    using skills_testing::fxTemplate;
    asset("Arts/FX/Prefab/skillhuman01/human@skill16_02",
          fxTemplate("slide", R"({"type":"SkillEffect","fields":{"m_delayTime":0.1}})", kLong));
    asset("Arts/FX/Prefab/skillhuman01/human@skill16_03", fxTemplate("hand", R"({"type":"SkillEffect"})", kLong));
    asset("Arts/FX/Prefab/skillhuman01/human@skill16_01",
          fxTemplate("pullfield", std::string(kArea) + R"(,{"type":"SkillAttractMonster","fields":{"resetTime":3}})", kLong));
    asset("Arts/FX/Prefab/skillhuman01/human@skill14_05", fxTemplate("orb", R"({"type":"SkillSMEffect"})"));
    asset("Arts/FX/Prefab/drain", fxTemplate("drain"));
  }
  // Loads the three assets of the slide before a cast, so the batch asked for by the step is
  // answered at once. The ASSERT inside a void helper leaves only the helper: after a failed load
  // the calling test still runs on.
  void preloadMove() {
    for (const char* n : {SkillActionEffectMove::kSlide, SkillActionEffectMove::kHand, SkillActionEffectMove::kPull})
      loader->LoadAsset(n);
    loader->LoadingAsset();
    ASSERT_TRUE(settle());
  }
  // Builds the skill in Lua and returns its first action. The pointer is a plain one into the
  // skill's list, so a test that clears the skills, or steps past the skill's end, takes a Strong
  // on it first.
  SkillActionEffectMove* castMove(float time) {
    cast("local e = SkillActionEffectMove() e.m_skill = s e.m_effectTime = " + std::to_string(time) +
         " s:AddAction(e) s:AddAction(SkillAction())");
    return dynamic_cast<SkillActionEffectMove*>(skill()->m_listAction[0].get());
  }
};

TEST_F(MoveManaStepTest, TheSlideStartsHiddenShowsAfterItsDelayThenItsEffectPlays) {
  preloadMove();
  SkillActionEffectMove* m = castMove(1);
  step();  // played; the batch answered at once
  ASSERT_TRUE(m->m_efObj);
  SceneObject* slide = m->m_efObj.get();
  EXPECT_FALSE(slide->activeSelf()) << "hidden while the step waits its delay";
  EXPECT_FLOAT_EQ(m->m_delayTime, 0.1f);
  auto* se = slide->getComponent<SkillEffect>();
  EXPECT_FALSE(se->m_bPlayed) << "its component starts only once shown";
  ASSERT_EQ(named("hand(Clone)").size(), 1u);
  EXPECT_EQ(named("hand(Clone)")[0]->getComponent<SkillEffect>()->m_atk.get(), caster) << "the hand effect is tied and played";
  // Taken while the slide is still hidden, so the distance measured at the end includes the
  // movement made before it was shown.
  Vec3 start = slide->position();
  // One fixture step is 0.02 s, so five of them add up to the 0.1 s delay. The check after it
  // accepts either sign of showing, since rounding can move the moment by a frame.
  step(5);  // past 0.1 s of updates
  EXPECT_TRUE(slide->activeSelf() || se->m_bPlayed);
  // The component starts only after its object is shown, so its play comes some frames after the
  // activation.
  step(2);
  EXPECT_TRUE(se->m_bPlayed) << "shown, started, played";
  EXPECT_EQ(se->m_atk.get(), caster) << "the slide is tied to its caster";
  step(10);
  EXPECT_GT(glm::length(slide->position() - start), 0.5f) << "it slides whether shown or not";
}

TEST_F(MoveManaStepTest, TheSlideMovesAFixedStepPerUpdateAtAnyRate) {
  preloadMove();
  struct Case {
    float dt;
    // The time is the same 0.5 s in both cases, but the number of updates is not: 15 updates at
    // 1/30 give 1.35 units and 30 at 1/60 give 2.7. Scaling the movement by dt would make the two
    // equal and fail here.
    float want;
  } cases[] = {{1.f / 30, 15 * 0.09f}, {1.f / 60, 30 * 0.09f}};
  for (auto& c : cases) {
    caster->m_skill.clear();
    caster->sceneObject()->setPosition(Vec3(0));
    SkillActionEffectMove* m = castMove(0.5f);
    step();
    // The Strong must be taken before the skills are cleared, because the skill's list is what
    // held the step until now.
    engine::Strong<SkillAction> keep(m);
    caster->m_skill.clear();  // the test drives the step itself
    m->m_delayTime = 0;
    SceneObject* slide = m->m_efObj.get();
    ASSERT_NE(slide, nullptr);
    Vec3 start = slide->position();
    // The cap of 200 keeps a step that never finishes from hanging the test.
    for (int i = 0; i < 200 && !m->m_finish; ++i) m->OnUpdate(c.dt);
    // One whole step of 0.09 is allowed either way, as the summed dt can reach 0.5 one update
    // early or late.
    EXPECT_NEAR(glm::length(slide->position() - start), c.want, 0.09f + 1e-4f) << c.dt;
    step();
    EXPECT_EQ(named("pullfield(Clone)").size(), 1u);
    // The skill is gone, so nothing else releases the step. The pull field is destroyed too, or
    // the next case would count two.
    m->OnRelease();
    for (SceneObject* p : named("pullfield(Clone)")) engine::destroy(p);
    step();
  }
}

TEST_F(MoveManaStepTest, ASlideStopsAtTheEdgeAndItsPullFieldIsMadeThere) {
  preloadMove();
  // Half a unit is left before the edge. Five steps of 0.09 fit into it (0.45), and a sixth would
  // pass 20, which is why the pull field is expected between 19.8 and 20.
  caster->sceneObject()->setPosition(Vec3(19.5f, 0, 0));
  caster->sceneObject()->setEulerAngles(Vec3(0, 90, 0));  // facing +x, off the floor at 20
  // Within the 1.5 half width of the pull field's box wherever between 19.8 and 20 that field is
  // made.
  Actor* m = unit("m", Vec3(19.8f, 0, 0.5f));
  SkillActionEffectMove* step1 = castMove(1);
  engine::Strong<SkillAction> keep(step1);
  // 70 steps are 1.4 s, longer than the step's 1 s, so finishing alone proves nothing about the
  // edge. The position does: an unhindered slide would cover about 4.5 units in that second.
  step(70);
  EXPECT_TRUE(step1->m_finish);
  auto pulls = named("pullfield(Clone)");
  ASSERT_EQ(pulls.size(), 1u);
  EXPECT_LE(pulls[0]->position().x, 20.f);
  EXPECT_GT(pulls[0]->position().x, 19.8f);
  EXPECT_TRUE(m->m_bAttract) << "the pull field pulls the enemy near it";
}

TEST_F(MoveManaStepTest, AReplayDestroysTheEarlierSlideAndALostSlideEndsTheStep) {
  preloadMove();
  // Five seconds can't run out in the few frames below, so the finish seen at the end must come
  // from the lost slide.
  SkillActionEffectMove* m = castMove(5);
  step();
  // A handle reads as null once its object is destroyed, which lets the test ask about the first
  // slide after the replay has replaced it.
  engine::Handle<SceneObject> first = m->m_efObj;
  skill()->Reset();
  step(2);
  EXPECT_FALSE(first) << "replaced and destroyed";
  ASSERT_TRUE(m->m_efObj);
  engine::destroy(m->m_efObj.get());
  step(2);
  EXPECT_TRUE(m->m_finish);
  // Losing the slide ends the step without the pull field that a finished slide leaves behind.
  EXPECT_TRUE(named("pullfield(Clone)").empty());
}

TEST_F(MoveManaStepTest, TheDrainSendsOrbsToNearEnemiesAndSilencesOverSeededDraws) {
  loader->LoadAsset("Arts/FX/Prefab/drain");
  loader->LoadAsset(SkillActionEffectSM::kOrb);
  loader->LoadingAsset();
  ASSERT_TRUE(settle());
  std::vector<Actor*> enemies;
  // Three rows of four: x runs from -1.5 to 1.5 and z from 1 to 3, so the farthest enemy is about
  // 3.35 units from the caster.
  for (int i = 0; i < 12; ++i) enemies.push_back(unit("m" + std::to_string(i), Vec3(float(i % 4) - 1.5f, 0, 1 + float(i / 4))));
  unit("far", Vec3(0, 0, 8));
  unit("ally", Vec3(1, 0, -1), ActorCamp::Camp_A);
  // The pet is in the enemy camp and close by, yet the count below stays 12: the drain passes over
  // pets, besides allies and units too far away.
  unit("pet", Vec3(-1, 0, -1))->m_actorType = ActorType::Pet;
  struct Case {
    // The two levels sit on either side of the point where silences begin.
    int level;
    bool silences;
  } cases[] = {{9, false}, {10, true}};
  for (auto& c : cases) {
    // Silences left from an earlier case would otherwise be counted again.
    for (Actor* e : enemies) e->cleanBuff();
    caster->m_skill.clear();
    cast("local e = SkillActionEffectSM() e.m_skill = s e:SetAnim('drain') e.skillLv = " + std::to_string(c.level) +
         " e.damage_formula = 'mp1' s:AddAction(e)");
    auto* sm = dynamic_cast<SkillActionEffectSM*>(skill()->m_listAction[0].get());
    step();
    EXPECT_EQ(sm->monsterNum, 12);
    EXPECT_EQ(named("orb(Clone)").size(), 12u);
    ASSERT_EQ(sm->m_effectObjs.size(), 1u);
    EXPECT_EQ(sm->m_effectObjs[0]->parent(), caster->sceneObject());
    int silenced = 0;
    for (Actor* e : enemies) {
      EXPECT_EQ(e->m_target.get(), caster->sceneObject());
      if (e->getBuffById(10026)) ++silenced;
    }
    if (c.silences) {
      EXPECT_GT(silenced, 0);
      // With even odds for each of twelve enemies, none or all silenced would come up about once
      // in 2048 runs of draws, and the seed keeps the outcome the same each time.
      EXPECT_LT(silenced, 12) << "an even chance, not a certainty";
    } else {
      EXPECT_EQ(silenced, 0);
    }
    // An orb moves 0.1 a frame, so the farthest needs about 34 frames out and as many back, well
    // within 150.
    step(150);  // the orbs come back and restore mana
    EXPECT_TRUE(named("orb(Clone)").empty());
    EXPECT_TRUE(sm->m_effectObjs.empty()) << "released at the skill's end";
  }
}

}  // namespace

// The fixed templates without the components the steps rely on: each such object is dropped with
// an error, and the steps run on without it.
class BareTemplateTest : public skills_testing::SkillStepTest {
 protected:
  void moreContent(const AssetWriter& asset) override {
    using skills_testing::fxTemplate;
    asset("Arts/FX/Prefab/skillhuman01/human@skill16_02", fxTemplate("slide", "", kLong));
    asset("Arts/FX/Prefab/skillhuman01/human@skill16_03", fxTemplate("hand", "", kLong));
    asset("Arts/FX/Prefab/skillhuman01/human@skill16_01", fxTemplate("pullfield", kArea, kLong));
    asset("Arts/FX/Prefab/skillhuman01/human@skill14_05", fxTemplate("orb"));
    asset("Arts/FX/Prefab/drain", fxTemplate("drain"));
  }
};

TEST_F(BareTemplateTest, ObjectsLackingTheirComponentAreDroppedAndLogged) {
  unit("m", Vec3(0, 0, 2));
  cast("local e = SkillActionEffectMove() e.m_skill = s e.m_effectTime = 0.2 s:AddAction(e)");
  auto* move = dynamic_cast<SkillActionEffectMove*>(skill()->m_listAction[0].get());
  // The lambda below reads the step after each frame, including frames in which the skill may
  // already have let go of it.
  engine::Strong<SkillAction> keepMove(move);
  ASSERT_TRUE(stepUntil([&] { return move->m_finish; }, 200));
  EXPECT_TRUE(named("hand(Clone)").empty());
  EXPECT_TRUE(named("pullfield(Clone)").empty());
  EXPECT_TRUE(log.contains("human@skill16_03 carries no SkillEffect"));
  EXPECT_TRUE(log.contains("human@skill16_01 carries no SkillAttractMonster"));

  caster->m_skill.clear();
  cast("local e = SkillActionEffectSM() e.m_skill = s e:SetAnim('drain') s:AddAction(e)", 101);
  auto* sm = dynamic_cast<SkillActionEffectSM*>(skill(101)->m_listAction[0].get());
  engine::Strong<SkillAction> keepSm(sm);
  // The enemy is counted although its orb was dropped, so the count doesn't show that an orb
  // exists.
  ASSERT_TRUE(stepUntil([&] { return sm->monsterNum == 1; }, 200));
  EXPECT_TRUE(named("orb(Clone)").empty());
  EXPECT_TRUE(log.contains("human@skill14_05 carries no SkillSMEffect"));
  // No orb came back, so no mana was restored.
  EXPECT_EQ(caster->getAttrValue("mp"), 0);
}
