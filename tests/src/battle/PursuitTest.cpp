// Pursuit along a planned path into an attack, and the attack state with its Lua-made skill and
// its move window.
#include <gtest/gtest.h>

#include "engine/anim/Animator.h"
#include "engine/nav/PathRequester.h"
#include "src/battle/ActionAttack.h"
#include "src/battle/ActionPursuit.h"
#include "src/battle/EntityController.h"
#include "src/skills/SkillBase.h"
#include "src/battle/PlayerController.h"
#include "src/units/BaseAI.h"
#include "src/units/MonsterController.h"
#include "support/battle/BattleFixture.h"

using namespace tessar;
using engine::Vec3;

namespace {

// Sets a hunter against a foe six units away and follows a pursuit from the request to its end:
// Attack once the target is within the normal skill's reach, Idle when the target is refused.
// pursue() makes the request, step() moves the hunter, and pursuit() gives access to the running
// action. A skill has to be given before pursue() where range matters, because a target already in
// reach is attacked inside the request itself. AttackTest builds on the same scene and requests
// the attack state directly.
class PursuitTest : public battle_testing::BattleTest {
 protected:
  void SetUp() override {
    BattleTest::SetUp();
    hunter = spawn("hunter", Vec3(0), "Player");
    hunter->m_actorCamp = ActorCamp::Camp_A;
    hunter->setAttrValue("speed", 5);
    foe = spawn("foe", Vec3(6, 0, 0));
    foe->m_actorCamp = ActorCamp::Monster;
  }
  // The hunter's normal skill (id 1), reaching `dis`, lasting `dur`.
  SkillBase* giveNormalSkill(Actor* a, float dis, float dur = 0.5f) {
    auto* s = new SkillBase();
    s->m_skillID = 1;
    s->m_bNormalSkill = true;
    s->m_bRequireTarget = true;
    s->m_skillDis = dis;
    s->m_actionDuration = dur;
    a->AddSkill(1, s);
    // The skill is entered in three places: the skill table, the normal skill reference and its
    // id. They must name the same skill, or the actor's idea of its normal attack no longer
    // matches its table.
    a->m_normalSkill = engine::Strong<SkillBase>(s);
    a->m_normalSkillId = 1;
    return s;
  }
  // The target is given twice, as the actor's own target and as the request's parameter. The cast
  // to Object* is there because the parameter is wrapped as a general engine object.
  void pursue(Actor* a, engine::SceneObject* target) {
    a->SetTarget(target);
    a->transSelfAction(ActionType::Pursuit, {engine::Value(static_cast<engine::Object*>(target))});
  }
  // Null whenever the current action is of another kind, so the tests also use it to ask whether
  // the pursuit still runs.
  ActionPursuit* pursuit(Actor* a) { return dynamic_cast<ActionPursuit*>(a->m_curAction.get()); }
  Actor* hunter = nullptr;
  Actor* foe = nullptr;
};

// The gap is 1 and the reach 1.5. No step() is called, so the change to Attack must happen inside
// transSelfAction.
TEST_F(PursuitTest, ATargetAlreadyInRangeIsAttackedWithinTheRequest) {
  giveNormalSkill(hunter, 1.5f);
  foe->sceneObject()->setPosition(Vec3(1, 0, 0));
  pursue(hunter, foe->sceneObject());
  EXPECT_EQ(hunter->getCurStatusType(), ActionType::Attack);
  EXPECT_EQ(hunter->sceneObject()->getComponent<engine::PathRequester>(), nullptr) << "no search started";
  EXPECT_EQ(callCount("Battle.playSkillCallLua"), 1);
}

TEST_F(PursuitTest, ThePursuerRunsThePathAndAttacksInRange) {
  giveNormalSkill(hunter, 1.5f);
  pursue(hunter, foe->sceneObject());
  ASSERT_TRUE(pursuit(hunter));
  EXPECT_TRUE(hunter->getComponent<engine::Animator>()->currentState(0).isName("run"));
  // From 6 units to a reach of 1.5 is a run of 4.5 units, about 0.9 s or 45 steps at speed 5. The
  // limit of 300 only keeps a stuck pursuit from running on.
  ASSERT_TRUE(stepUntil([&] { return hunter->getCurStatusType() != ActionType::Pursuit; }, 300));
  EXPECT_EQ(hunter->getCurStatusType(), ActionType::Attack);
  float gap = glm::length(hunter->sceneObject()->position() - foe->sceneObject()->position());
  // One step covers 5 x 0.02 = 0.1 units, so the hunter should stop a little inside 1.5. The
  // bounds of 1.2 and 1.6 leave room for that.
  EXPECT_LE(gap, 1.6f);
  EXPECT_GT(gap, 1.2f) << "stopped at the edge of the range, not at the target";
}

TEST_F(PursuitTest, OwnCampAndEntityTargetsEndInIdle) {
  // Out of range, own camp: Idle on the first step.
  foe->m_actorCamp = ActorCamp::Camp_A;
  pursue(hunter, foe->sceneObject());
  step();
  EXPECT_TRUE(hunter->IsIdle());
  // In range the range test comes first: an own-camp target is attacked like any other.
  giveNormalSkill(hunter, 1.5f);
  foe->sceneObject()->setPosition(Vec3(1, 0, 0));
  pursue(hunter, foe->sceneObject());
  EXPECT_EQ(hunter->getCurStatusType(), ActionType::Attack);

  struct Case {
    ENTITY_TYPE type;
    ActionType ends;
  } cases[] = {{ENTITY_TYPE::ET_COMMON_DESTORY_ITEM, ActionType::Attack},
               {ENTITY_TYPE::ET_TRAP, ActionType::Idle},
               {ENTITY_TYPE::ET_CHEST, ActionType::Idle}};
  for (auto& c : cases) {
    // Each case starts from Idle, so an Attack left by the case before cannot pass for this one's
    // result.
    hunter->transSelfAction(ActionType::Idle);
    auto* thing = engine::SceneObject::create("thing");
    // About 0.71 from the origin and so within the reach of 1.5: the type of the entity, not the
    // distance, sends traps and chests to Idle.
    thing->setPosition(Vec3(0.5f, 0, 0.5f));
    thing->addComponent<EntityController>()->m_EntityType = c.type;
    pursue(hunter, thing);
    step();
    EXPECT_EQ(hunter->getCurStatusType(), c.ends) << int(c.type);
    engine::destroy(thing);
  }
}

TEST_F(PursuitTest, AMovedTargetIsPlannedAgainOnlyAfterASecondAndBeyondOneAndAHalf) {
  // At 0.5 units a second the hunter covers only about 1.1 units in the test's 113 steps. It stays
  // far from the foe and in pursuit throughout.
  hunter->setAttrValue("speed", 0.5f);
  foe->sceneObject()->setPosition(Vec3(15, 0, 0));
  pursue(hunter, foe->sceneObject());
  step(3);
  ASSERT_TRUE(pursuit(hunter));
  EXPECT_EQ(pursuit(hunter)->m_destination, Vec3(15, 0, 0));
  // A move of 3 units is beyond the 1.5 limit, so for now only the time holds back a new plan.
  foe->sceneObject()->setPosition(Vec3(15, 0, 3));
  step(20);  // 0.46 s in all
  EXPECT_EQ(pursuit(hunter)->m_destination, Vec3(15, 0, 0)) << "not before a second";
  // 53 steps in all, or 1.06 s, so the second has just passed.
  step(30);
  EXPECT_EQ(pursuit(hunter)->m_destination, Vec3(15, 0, 3)) << "re-planned after a second";
  foe->sceneObject()->setPosition(Vec3(15, 0, 4.2f));
  // 1.2 s is enough for the time condition. The plan stays because the foe moved only from z 3 to
  // 4.2, which is less than 1.5.
  step(60);
  EXPECT_EQ(pursuit(hunter)->m_destination, Vec3(15, 0, 3)) << "1.2 from the planned end is close enough";
}

TEST_F(PursuitTest, AMonsterPlansToItsAttackPointAndMeasuresFromItsTarget) {
  auto* hero = spawn<PlayerController>("hero", Vec3(8, 0, 0), "Player");
  hero->m_actorType = ActorType::Player;
  hero->Init();  // its attack points
  auto* m = spawn<MonsterController>("monster", Vec3(-3, 0, 0));
  step();
  m->m_baseAi.reset();  // the test decides for it
  m->setAttrValue("speed", 2);
  m->m_actorCamp = ActorCamp::Monster;
  m->SetTarget(hero->sceneObject());
  // The point is claimed after the target is set and before the pursuit is requested, since the
  // plan's destination is compared with it below.
  m->updateAttackPoint();
  m->transSelfAction(ActionType::Pursuit, {engine::Value(static_cast<engine::Object*>(hero->sceneObject()))});
  ASSERT_TRUE(pursuit(m));
  Vec3 slot = m->getAttackPoint();
  ASSERT_NE(slot, hero->sceneObject()->position()) << "the monster holds a point beside the hero";
  EXPECT_EQ(pursuit(m)->m_destination, slot);
  // The divisions by 0.6 below give this vector a length of 1 when the slot lies 0.6 from the
  // hero. Moving the hero one unit along it takes him past the slot by 1 - 0.6 = 0.4.
  Vec3 offset = slot - hero->sceneObject()->position();
  // 0.4 from the planned end: no new plan, though the new point would lie a unit away.
  hero->sceneObject()->setPosition(hero->sceneObject()->position() + offset / 0.6f);
  // 60 steps are 1.2 s, so the time for a new plan has come and only the distance prevents one.
  // The loop also stops when the pursuit ends, so that the assertion after it can report the
  // state.
  for (int i = 0; i < 60 && pursuit(m); ++i) step();
  ASSERT_TRUE(pursuit(m)) << int(m->getCurStatusType()) << " at " << m->sceneObject()->position().x;
  EXPECT_EQ(pursuit(m)->m_destination, slot);
  // 1.6 from the planned end: a new plan once the second is over.
  hero->sceneObject()->setPosition(slot - offset / 0.6f * 1.6f);
  // The second ran out during the loop above, so a few steps are enough for the new plan.
  step(5);
  EXPECT_NE(pursuit(m)->m_destination, slot);
}

TEST_F(PursuitTest, AFailedSearchForAStandingTargetWaitsForAnotherRequest) {
  // Too far away for any path to be found.
  foe->sceneObject()->setPosition(Vec3(5e6f, 0, 0));
  pursue(hunter, foe->sceneObject());
  // Three seconds, well past the one after which a moved target is planned for again. The pursuit
  // neither ends nor recovers: it keeps its error and has no path.
  step(150);
  ASSERT_TRUE(pursuit(hunter));
  EXPECT_TRUE(pursuit(hunter)->m_error);
  EXPECT_FALSE(pursuit(hunter)->m_path);
  hunter->transSelfAction(ActionType::Idle);
  EXPECT_TRUE(hunter->IsIdle());
}

TEST_F(PursuitTest, ATargetThatIsNoSceneObjectCountsAsNone) {
  // The hunter has a valid target of its own, so ending in Idle shows that the request's parameter
  // decides and the stored target does not fill in for it.
  hunter->SetTarget(foe->sceneObject());
  // An actor in place of its scene object, a string, an empty value and no parameter at all.
  const engine::ValueArray cases[] = {
      {engine::Value(static_cast<engine::Object*>(foe))}, {"foe"}, {engine::Value()}, {}};
  for (const auto& p : cases) {
    hunter->transSelfAction(ActionType::Idle);
    log.clear();
    hunter->transSelfAction(ActionType::Pursuit, p);
    EXPECT_TRUE(hunter->IsIdle()) << engine::Value(p).toText();
  }
  // Asked once more because each pass of the loop cleared the log.
  hunter->transSelfAction(ActionType::Pursuit, {"foe"});
  EXPECT_TRUE(log.contains(engine::LogKind::Warning, "not a scene object"));
}

// ---- Attack ----

class AttackTest : public PursuitTest {
 protected:
  // Null as soon as the hunter has left Attack, so tests check it before they read the action's
  // fields.
  ActionAttack* attack() { return dynamic_cast<ActionAttack*>(hunter->m_curAction.get()); }
};

TEST_F(AttackTest, AMissingSkillIsMadeByLuaPlayedAndLeftForIdleAfterItsDuration) {
  lua("Fake.skills[7] = { m_animName = 'attack_01' }");
  hunter->transSelfAction(ActionType::Attack, 7);
  ASSERT_TRUE(attack());
  EXPECT_EQ(callCount("Battle.createSkill"), 1);
  ASSERT_NE(hunter->skillById(7), nullptr) << "in the table when the call returned";
  EXPECT_EQ(callCount("Battle.playSkillCallLua"), 1);
  EXPECT_FLOAT_EQ(attack()->m_actionDur, 1.2f) << "the length of its clip";
  // 59 steps are 1.18 s and 61 are 1.22 s, one check on each side of the clip's 1.2 s.
  step(59);
  EXPECT_TRUE(attack());
  step(2);
  EXPECT_TRUE(hunter->IsIdle());
}

TEST_F(AttackTest, ALuaThatAddsNoSkillIsLoggedAndTheActorGoesIdle) {
  // The replaced answer adds nothing to the actor's table, so the request finds no skill and ends
  // in Idle before Lua is told of any play.
  setReturn("Battle.createSkill", "{}");
  hunter->transSelfAction(ActionType::Attack, 8);
  EXPECT_TRUE(hunter->IsIdle());
  EXPECT_TRUE(log.contains(engine::LogKind::Warning, "added no skill"));
  EXPECT_EQ(callCount("Battle.playSkillCallLua"), 0);
}

TEST_F(AttackTest, TheMoveWindowCarriesTheActorTowardsAPointSetFromOutside) {
  // The window runs from 0.2 to 0.6 s of the skill's time, that is from about step 10 to step 30.
  lua("Fake.skills[9] = { m_animName = 'attack_01', m_bCanMove = true, m_moveStartTime = 0.2, m_moveEndTime = 0.6 }");
  hunter->sceneObject()->setPosition(Vec3(0, 0.05f, 0));
  hunter->transSelfAction(ActionType::Attack, 9);
  step(5);
  EXPECT_NEAR(hunter->sceneObject()->position().z, 0, 1e-3f) << "no destination, no move";
  attack()->setDestination(Vec3(0, 0, 10));
  step(4);  // 0.18 s: before the window
  EXPECT_NEAR(hunter->sceneObject()->position().z, 0, 1e-3f);
  // 34 steps or 0.68 s in all, so the window has closed. Its 0.4 s at speed 5 give about 2 units,
  // far short of the destination at 10, so the time ends the move and not the arrival.
  step(25);  // through the window
  float z = hunter->sceneObject()->position().z;
  EXPECT_GT(z, 1.5f);
  EXPECT_LT(z, 2.2f) << "about 0.4 s at speed 5";
  // A zero vector is how an absent destination reads here.
  EXPECT_EQ(attack()->m_destination, Vec3(0)) << "dropped once the window closed";
  // Still within the 1.2 s clip, so the actor stands still although its attack goes on.
  step(5);
  EXPECT_NEAR(hunter->sceneObject()->position().z, z, 1e-3f);
}

TEST_F(AttackTest, AReachedOrUnwalkableDestinationIsDropped) {
  lua("Fake.skills[9] = { m_animName = 'attack_01', m_bCanMove = true, m_moveStartTime = 0, m_moveEndTime = 2 }");
  hunter->sceneObject()->setPosition(Vec3(0, 0.05f, 0));
  hunter->transSelfAction(ActionType::Attack, 9);
  // The distance on the ground is about 0.14, already under 0.2, so the first step drops the
  // destination.
  attack()->setDestination(Vec3(0.1f, 0, 0.1f));
  step();
  EXPECT_EQ(attack()->m_destination, Vec3(0)) << "within 0.2";
  hunter->sceneObject()->setPosition(Vec3(19.95f, 0.05f, 0));
  attack()->setDestination(Vec3(30, 0, 0));
  // Unhindered, three steps of 0.1 would carry the actor from 19.95 to 20.25; the bound of 20.1
  // shows that it was stopped.
  step(3);
  EXPECT_EQ(attack()->m_destination, Vec3(0)) << "off the floor";
  EXPECT_LT(hunter->sceneObject()->position().x, 20.1f);
}

TEST_F(AttackTest, ASameIdRestartInterruptsNothingAndStartsTheSkillAgain) {
  lua("Fake.skills[7] = { m_animName = 'attack_01', m_bNormalSkill = true }");
  hunter->transSelfAction(ActionType::Attack, 7);
  // Kept to compare addresses: a restart with the same id goes on with the same action object and
  // does not make a new one.
  ActionAttack* first = attack();
  attack()->setDestination(Vec3(0, 0, 4));
  step(10);
  hunter->transSelfAction(ActionType::Attack, 7);
  EXPECT_EQ(attack(), first);
  EXPECT_EQ(attack()->m_curTime, 0) << "from its beginning";
  EXPECT_EQ(callCount("Battle.playSkillCallLua"), 2);
  // The second request finds skill 7 in the table, so Lua is not asked to make it again.
  EXPECT_EQ(callCount("Battle.createSkill"), 1);
  EXPECT_EQ(attack()->m_destination, Vec3(0, 0, 4)) << "kept across the restart";
}

}  // namespace
