// The animation step (attack speed, the move window at the edge of walkable ground, the blink, a
// trap's clip, the target drop) and the summon step.
#include <gtest/gtest.h>

#include "engine/anim/Animation.h"
#include "engine/anim/AnimationClip.h"
#include "src/skills/SkillActionAnim.h"
#include "src/units/AnimatorBehaviour.h"
#include "SkillStepFixture.h"

using namespace tessar;
using engine::SceneObject;
using engine::Vec3;

namespace {

class AnimStepTest : public skills_testing::SkillStepTest {
 protected:
  // The text in `set` runs after SetAnim and before AddAction, so it can override fields before
  // the skill plays. The returned step belongs to the skill's list, and tests that follow it over
  // many frames hold it in a Strong.
  SkillActionPlayAnim* castAnim(const std::string& set, int id = 100, bool normal = false) {
    cast(std::string("s.m_animName = 'attack_01' s.m_bNormalSkill = ") + (normal ? "true" : "false") +
             " local a = SkillActionPlayAnim() a.m_skill = s a:SetAnim('attack_01') " + set + " s:AddAction(a)",
         id);
    step();  // the skill plays its steps in its first update
    return dynamic_cast<SkillActionPlayAnim*>(skill(id)->m_listAction[0].get());
  }
  engine::Animator* animator() { return caster->m_animator->m_animator.get(); }
};

TEST_F(AnimStepTest, ANormalAttackPlaysAtItsAttackSpeedAndPutsTheSpeedBack) {
  caster->setAttrValue("atk_speed", 1.25f);
  SkillActionPlayAnim* a = castAnim("", 100, true);
  engine::Strong<SkillAction> keep(a);
  EXPECT_NEAR(a->m_length, 0.96f, 1e-4f);  // 1.2 s clip / 1.25
  EXPECT_EQ(animator()->currentState(0).name, "attack_01");
  EXPECT_FLOAT_EQ(caster->m_animator->speed(), 1.25f);
  // 0.96 s is 48 frames of 0.02 s. castAnim has stepped one, so 46 more make 47 frames, or 0.94 s,
  // and the next two pass the end.
  step(46);
  EXPECT_FALSE(a->m_finish);
  step(2);
  EXPECT_TRUE(a->m_finish);
  EXPECT_FLOAT_EQ(caster->m_animator->speed(), 1);

  // Not a normal attack: the clip's own length and speed.
  caster->m_skill.clear();
  a = castAnim("", 101);
  EXPECT_NEAR(a->m_length, 1.2f, 1e-4f);
  EXPECT_FLOAT_EQ(caster->m_animator->speed(), 1);
}

TEST_F(AnimStepTest, TheMoveWindowMovesForwardUntilTheEdgeOfWalkableGround) {
  // Clip frames 6 to 18 last 12 / 30 = 0.4 s, which at speed 3 gives 1.2 units. From 19.5 just 0.5
  // units of floor are left, so the walk is cut short. A parameter with one number moves nothing
  // and is logged.
  struct Case {
    float x;        // where the caster starts, facing +x; the floor ends at 20
    float wantMin;  // how far it gets
    float wantMax;
    const char* param;
  } cases[] = {{0, 1.1f, 1.3f, "6,18"}, {19.5f, 0.3f, 0.55f, "6,18"}, {0, 0, 0.001f, "6"}};
  for (auto& c : cases) {
    caster->m_skill.clear();
    caster->sceneObject()->setPosition(Vec3(c.x, 0, 0));
    caster->sceneObject()->setEulerAngles(Vec3(0, 90, 0));
    SkillActionPlayAnim* a = castAnim(std::string("a.m_moveParam = '") + c.param + "' a.m_moveSpeed = 3");
    engine::Strong<SkillAction> keep(a);
    // 40 frames are 0.8 s, past the window's end at 18 / 30 = 0.6 s.
    step(40);
    float moved = caster->sceneObject()->position().x - c.x;
    EXPECT_GE(moved, c.wantMin) << c.x << " " << c.param;
    EXPECT_LE(moved, c.wantMax) << c.x << " " << c.param;
  }
  EXPECT_TRUE(log.contains("needs two frame numbers"));
}

TEST_F(AnimStepTest, TheBlinkLandsBehindInFrontOrNowhere) {
  // The landing point is one unit from the target: z 4 for a target at 5 that faces +z. For the
  // target at 30 both 29 and 31 are off the floor, so the caster remains at 0.
  struct Case {
    Vec3 target;
    float targetYaw;  // the target faces +z at 0
    Vec3 want;
  } cases[] = {
      {{0, 0, 5}, 0, {0, 0, 4}},          // behind it
      {{0, 0, -19.5f}, 180, {0, 0, -18.5f}},  // its back to the edge: in front
      {{0, 0, 30}, 0, {0, 0, 0}},          // off the floor both ways: the caster stays
  };
  for (auto& c : cases) {
    caster->m_skill.clear();
    caster->sceneObject()->setPosition(Vec3(0));
    Actor* t = unit("t", c.target);
    t->sceneObject()->setPosition(c.target);
    t->sceneObject()->setEulerAngles(Vec3(0, c.targetYaw, 0));
    caster->m_target = t->sceneObject();
    // The skill id selects the blink, and it has happened by the end of the step inside castAnim.
    castAnim("", 1021);
    Vec3 p = caster->sceneObject()->position();
    EXPECT_NEAR(glm::length(p - c.want), 0, 1e-3f) << c.target.z;
    // Removed, with a frame to take effect, before the next case makes another unit of the same
    // name.
    engine::destroy(t->sceneObject());
    step();
  }
}

TEST_F(AnimStepTest, ATrapPlaysItsClipAndDoesNotTurnAndSkill1015DropsTheTarget) {
  engine::AnimationClip open("attack_01", 1, false);
  auto* legacy = caster->sceneObject()->addComponent<engine::Animation>();
  legacy->addClip(&open);
  // As a trap the actor plays the clip through the plain Animation component, and its yaw stays 0
  // although the target stands at +x.
  caster->m_actorType = ActorType::Trap;
  Actor* t = unit("t", Vec3(3, 0, 0));
  caster->m_target = t->sceneObject();
  castAnim("");
  EXPECT_TRUE(legacy->isPlaying("attack_01"));
  EXPECT_NEAR(caster->sceneObject()->eulerAngles().y, 0, 1e-3f);

  // The same object as a player turns to yaw 90 for that target. The turn needs the target, so it
  // has to come before the skill drops it and empties m_BeAtks.
  caster->m_actorType = ActorType::Player;
  caster->m_BeAtks.emplace_back(t);
  caster->m_skill.clear();
  castAnim("", 1015);
  EXPECT_NEAR(caster->sceneObject()->eulerAngles().y, 90, 1e-2f) << "turned to the target first";
  EXPECT_FALSE(caster->m_target);
  EXPECT_TRUE(caster->m_BeAtks.empty());
}

TEST_F(AnimStepTest, TheSummonAsksLuaOnceAndEndsInItsFirstFrame) {
  cast("local p = SkillActionSummon() p.m_skill = s p._petId = 3001 p._duration = 12.5 s:AddAction(p)");
  // Held before the step, because the summon finishes in its first frame and is read after that.
  engine::Strong<SkillAction> keep(skill()->m_listAction[0]);
  step();
  EXPECT_TRUE(keep->m_finish);
  ASSERT_EQ(callCount("Battle.callPet"), 1);
  auto args = callArgs("Battle.callPet");
  EXPECT_EQ(args.at(0).asNumber(), 3001);
  EXPECT_EQ(args.at(1).asNumber(), 12.5);
  step(5);
  EXPECT_EQ(callCount("Battle.callPet"), 1);
}

}  // namespace
