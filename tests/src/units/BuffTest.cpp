// The buff kinds made by addBuff: durations and refills, stun, the shield with its capacity and
// follow-up, damage over time and the sheep form on the tick clock.
#include <gtest/gtest.h>

#include "engine/core/Time.h"
#include "src/battle/ActionBase.h"
#include "src/skills/SkillBase.h"
#include "src/skills/SkillEffect.h"
#include "src/units/AnimatorBehaviour.h"
#include "src/units/CSBuffs.h"
#include "support/TestSupport.h"
#include "support/battle/BattleFixture.h"

using namespace tessar;
using engine::SceneObject;
using engine::Vec3;

namespace {

// Combines two clocks: buff durations run on game time through step, while delayed swaps run on
// the tick clock, which moves when a test changes now. The actor carries a "body" to be hidden and
// a "Show" object that stays visible, and owns skill 7 at level 3.
class BuffTest : public battle_testing::BattleTest {
 protected:
  void addContent(const std::filesystem::path& c) override {
    testing_support::writeFile(c / "assets/Arts/FX/Prefab/buff/burn.json",
                               R"({"kind":"template","root":{"name":"burn","components":[{"type":"SkillEffect"},{"type":"ParticleSystem"}]}})");
    testing_support::writeFile(c / "assets/Arts/Charactor/Pet/Pet_05.json",
                               R"({"kind":"template","root":{"name":"Pet_05","components":[{"type":"Animator"}],
                                 "children":[{"name":"sheep_body"},{"name":"sheep_head"}]}})");
  }
  void SetUp() override {
    BattleTest::SetUp();
    now = engine::Time::tickMillis();
    // From here the tick clock stands still unless now is changed, so frames spent waiting for
    // assets do not use up any timer.
    engine::Time::setTickClock([this] { return now; });
    a = spawn("m1", Vec3(1, 0, 1));
    SceneObject::create("Show", a->sceneObject());
    SceneObject::create("body", a->sceneObject());
    setGlobal("who", a);
    lua("Fake.makeSkill(7, who, { m_skillLevel = 3 })");
  }
  void TearDown() override {
    // The clock function captures this fixture, so it is taken out before the base teardown and
    // before the fixture is gone.
    engine::Time::setTickClock({});
    BattleTest::TearDown();
  }
  // Advances the timers' clock, then one frame.
  void tick(int64_t ms) {
    // The clock moves first, so a timer that falls due at the new time fires within the frame that
    // follows.
    now += ms;
    step(1);
  }
  // Sets what the two Lua calls behind a shield return: the buff row, and the result of its
  // capacity formula.
  void shieldRow(const std::string& row, const std::string& capacity) {
    setReturn("TableData.getBuffById", row);
    setReturn("Battle.executionFormula", capacity);
  }
  int64_t now = 0;
  Actor* a = nullptr;
};

TEST_F(BuffTest, DurationsRefillsImmunityAndUnknownKinds) {
  // A duration of 0 or less falls back to 5 seconds. Type 21 is then halved for Boss,
  // Elite_Monster and Pvp: the default 5 becomes 2.5 and a given 4 becomes 2. Type 19 on a boss
  // keeps its 5.
  struct Case {
    int type;
    ActorType actor;
    float dur, expected;
  } cases[] = {{3, ActorType::Normal_Monster, 0, 5}, {5, ActorType::Normal_Monster, -1, 5},
               {13, ActorType::Normal_Monster, 2, 2}, {21, ActorType::Normal_Monster, 0, 5},
               {21, ActorType::Boss, 0, 2.5f},        {21, ActorType::Elite_Monster, 4, 2},
               {21, ActorType::Pvp, 0, 2.5f},         {19, ActorType::Boss, 0, 5}};
  int id = 100;
  for (auto& c : cases) {
    a->m_actorType = c.actor;
    // A new id for every case, since an id already present would be refilled instead of creating a
    // buff.
    a->addBuff(++id, c.type, c.dur, "nil", "nil", 7);
    CSBuffBase* b = a->getBuffById(id);
    ASSERT_NE(b, nullptr) << c.type;
    EXPECT_FLOAT_EQ(b->maxDur, c.expected) << c.type;
    EXPECT_EQ(int(b->eBuffType), c.type);
    EXPECT_EQ(b->m_iSkillId, 7);
  }
  a->cleanBuff();
  a->m_actorType = ActorType::Normal_Monster;

  a->addBuff(1, 3, 2, "nil", "nil", 0);
  step(50);
  a->addBuff(1, 3, 2, "nil", "nil", 0);
  EXPECT_EQ(a->m_buffs.size(), 1u) << "the same id only refills";
  // Fifty frames used up one second of the two, and the refill sets the full 2 again rather than
  // adding to what was left.
  EXPECT_FLOAT_EQ(a->getBuffById(1)->curDur, 2);
  a->addBuff(1, 13, 3, "nil", "nil", 0);
  EXPECT_EQ(a->getBuffById(1)->eBuffType, BuffType::Silent) << "a refill rewrites the type";

  // Type 11 is the immunity. It turns away new buffs of types 3 and 13, but the check does not
  // cover an id the actor already has.
  a->addBuff(2, 11, 10, "nil", "nil", 0);
  a->addBuff(3, 3, 10, "nil", "nil", 0);
  a->addBuff(4, 13, 10, "nil", "nil", 0);
  EXPECT_EQ(a->getBuffById(3), nullptr) << "immune: no new stun";
  EXPECT_EQ(a->getBuffById(4), nullptr) << "immune: no new silence";
  a->addBuff(1, 3, 9, "nil", "nil", 0);
  EXPECT_FLOAT_EQ(a->getBuffById(1)->curDur, 9) << "an existing one is refilled all the same";

  size_t before = a->m_buffs.size();
  a->addBuff(5, 4, 10, "nil", "nil", 0);
  // A kind that is not supported adds nothing and leaves a log line, so no half-made buff enters
  // the list.
  EXPECT_EQ(a->m_buffs.size(), before);
  EXPECT_TRUE(log.contains("buff type 4"));
}

TEST_F(BuffTest, AStunIdlesTheActorPlaysStunAndCutsSkillsAndTheWindUp) {
  SkillBase* s = a->skillById(7);
  s->m_maxCd = 4;
  // Puts the actor into the wind-up of skill 7 by hand, so that the stun has something to cancel.
  a->_skillWarningId = 7;
  a->m_bSkillWarning = true;
  a->addBuff(1, 3, 0.1f, "nil", "nil", 0);
  EXPECT_TRUE(a->IsIdle());
  ASSERT_FALSE(s->m_listAction.empty());
  EXPECT_TRUE(s->m_listAction[0]->m_finish) << "the skill's steps are interrupted";
  EXPECT_FALSE(a->m_bSkillWarning);
  EXPECT_FLOAT_EQ(s->m_cd, 4) << "the cancelled wind-up puts its skill on cooldown";
  EXPECT_FALSE(a->canMove());
  // At 50 frames per second, 0.1 seconds takes five frames.
  step(5);
  EXPECT_FALSE(a->isVertigoBuff()) << "over after its time";
  EXPECT_TRUE(a->canMove());
}

TEST_F(BuffTest, AShieldEndsWhenFullOrOutOfTimeAndAddsItsFollowUp) {
  shieldRow("{ { trigger_value = 'def*2', trigger_parameter2 = 'buff=77:3' } }", "{'50'}");
  a->setAttrValue("def", 4);
  a->setAttrValue("upper_hp", 300);
  a->addBuff(1, 18, 10, "nil", "nil", 7);
  CSBuffAbsorb* s = a->isAbsorbBuff();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->maxDamage, 50);
  // The follow-up id is the number between "=" and ":" in 'buff=77:3'. The capacity comes back
  // from Lua as the string '50' and is converted to a number.
  EXPECT_EQ(s->nextBuffId, 77);
  auto args = callArgs("Battle.executionFormula");
  // The formula goes first, then the skill's level, and the actor's def and upper_hp close the
  // list.
  ASSERT_EQ(args.size(), 6u);
  EXPECT_EQ(args[0].asString(), "def*2");
  EXPECT_EQ(args[1].asNumber(), 3) << "the skill's level";
  EXPECT_EQ(args[4].asNumber(), 4);
  EXPECT_EQ(args[5].asNumber(), 300);
  a->setAttrValue("hp", 100);
  a->DealDamage(nullptr, false, false, false, 30, 1, 7);
  a->DealDamage(nullptr, false, false, false, 30, 1, 7);
  // The first hit of 30 fits within 50. The second finds 20 left, so 10 pass through and hp falls
  // from 100 to 90.
  EXPECT_EQ(a->getAttrValue("hp"), 90);
  step(1);
  // A full shield is removed at the next step, not during the hit, and that removal is what asks
  // Lua for the follow-up buff.
  EXPECT_EQ(a->isAbsorbBuff(), nullptr);
  args = callArgs("Battle.addBuff");
  ASSERT_EQ(args.size(), 5u);
  EXPECT_EQ(args[0].asObject(), a);
  EXPECT_TRUE(args[1].isNull());
  EXPECT_EQ(args[2].asNumber(), 77);
  EXPECT_FALSE(args[3].asBool());
  EXPECT_EQ(args[4].asNumber(), 7);

  // Unbroken: the follow-up comes when the time runs out; a refill empties it first.
  a->addBuff(2, 18, 0.1f, "nil", "nil", 7);
  a->isAbsorbBuff()->addDamage(20);
  a->addBuff(2, 18, 0.1f, "nil", "nil", 7);
  // The refill clears the damage taken so far, so the 20 no longer counts against the capacity.
  EXPECT_EQ(a->isAbsorbBuff()->curDamage, 0);
  step(4);
  // Four frames are 0.08 of the 0.1 seconds, and two more go past the end. The count of 2 below is
  // one follow-up from the broken shield and one from this expiry.
  EXPECT_NE(a->isAbsorbBuff(), nullptr);
  step(2);
  EXPECT_EQ(a->isAbsorbBuff(), nullptr);
  EXPECT_EQ(callCount("Battle.addBuff"), 2);
}

TEST_F(BuffTest, AShieldWithoutAWorkableRowHasNoCapacityOrNoFollowUp) {
  // The first three rows spoil the capacity, through a missing row, a skill the actor does not
  // own, or a result that is not a number, and leave both values at 0. The next two spoil just the
  // follow-up text, so the 50 stands. 'a=9' shows that the part after ":" is optional.
  struct Case {
    const char* row;
    const char* capacity;
    int skill;
    int maxDamage, next;
    const char* logged;
  } cases[] = {
      {"{ 'no row' }", "{'50'}", 7, 0, 0, "gave no row"},
      {"{ { trigger_value = 'x' } }", "{'50'}", 8, 0, 0, "not in the actor's table"},
      {"{ { trigger_value = 'x' } }", "{'lots'}", 7, 0, 0, "gave no number"},
      {"{ { trigger_value = 'x', trigger_parameter2 = '77' } }", "{'50'}", 7, 50, 0, "names no buff"},
      {"{ { trigger_value = 'x', trigger_parameter2 = 'id=x:1' } }", "{'50'}", 7, 50, 0, "names no buff"},
      {"{ { trigger_value = 'x', trigger_parameter2 = 'a=9' } }", "{'50'}", 7, 50, 9, nullptr},
  };
  int id = 10;
  for (auto& c : cases) {
    log.clear();
    shieldRow(c.row, c.capacity);
    a->addBuff(++id, 18, 10, "nil", "nil", c.skill);
    auto* s = dynamic_cast<CSBuffAbsorb*>(a->getBuffById(id));
    ASSERT_NE(s, nullptr) << c.row;
    EXPECT_EQ(s->maxDamage, c.maxDamage) << c.row;
    EXPECT_EQ(s->nextBuffId, c.next) << c.row;
    if (c.logged) {
      EXPECT_TRUE(log.contains(c.logged)) << c.row;
    }
    // Cleaning removes a shield without its follow-up: the row with next id 9 passes here, yet no
    // Battle.addBuff call is counted at the end.
    a->cleanBuff();
  }
  // Capacity 0 ends at the first step, without a follow-up.
  shieldRow("{ 'no row' }", "{'50'}");
  a->addBuff(30, 18, 10, "nil", "nil", 7);
  // Capacity 0 counts as already full, so the buff ends at the first step although ten seconds
  // were given.
  step(1);
  EXPECT_EQ(a->isAbsorbBuff(), nullptr);
  EXPECT_EQ(callCount("Battle.addBuff"), 0);
}

TEST_F(BuffTest, DamageOverTimeLastsFiveSecondsFromItsEffectsAndStartsTheirSkillComponents) {
  a->addBuff(1, 19, 10, "buff/burn", "nil", 7);
  // The pointer is taken before the effect has loaded. The buff exists at once, and its effects
  // fill in while settle waits.
  CSBuffBase* b = a->getBuffById(1);
  ASSERT_TRUE(settle());
  ASSERT_EQ(b->uEffects.size(), 1u);
  auto* se = b->uEffects[0]->getComponent<SkillEffect>();
  ASSERT_NE(se, nullptr);
  EXPECT_EQ(se->m_atk.get(), a);
  EXPECT_EQ(se->m_skillId, 7);
  // The buff hands the actor and skill id to the effect's SkillEffect component and then starts
  // it, so the component knows whom it belongs to when it plays.
  EXPECT_TRUE(se->m_bPlayed);
  EXPECT_EQ(b->uEffects[0]->parent(), a->sceneObject());
  float left = b->curDur;
  // The arrival of the effect replaces the remaining ten seconds with five. A few frames may
  // already have passed, hence a range rather than an exact value.
  EXPECT_LE(left, 5);
  EXPECT_GT(left, 4.5f);
  // Without effects the duration from addBuff stays.
  a->addBuff(2, 19, 10, "nil", "nil", 7);
  EXPECT_FLOAT_EQ(a->getBuffById(2)->curDur, 10);
}

TEST_F(BuffTest, TheSheepFormSwapsOneSecondAfterItsModelAndSwapsBack) {
  auto* an = a->sceneObject()->getComponent<engine::Animator>();
  engine::AnimatorController* own = an->controller();
  engine::AnimatorController sheepController;
  a->addBuff(1, 21, 3, "nil", "nil", 0);
  auto* sheep = dynamic_cast<CSBuffSheep*>(a->getBuffById(1));
  ASSERT_NE(sheep, nullptr);
  ASSERT_TRUE(settle());
  ASSERT_EQ(sheep->_petChild.size(), 2u);
  // The Pet_05 template names no controller for its Animator, so the test supplies one that it can
  // recognise after the swap.
  sheep->_petAC = &sheepController;
  EXPECT_FALSE(sheep->swapped());
  EXPECT_FALSE(a->canPursuit());
  EXPECT_FALSE(a->canAttack(7));
  EXPECT_TRUE(a->canMove()) << "a sheep may still walk";
  // The swap waits 1000 ms from the arrival of the model. The tick clock did not move during
  // settle, so 999 is still early and one more millisecond completes it.
  tick(999);
  EXPECT_FALSE(sheep->swapped()) << "one second on the tick clock";
  tick(1);
  ASSERT_TRUE(sheep->swapped());
  SceneObject* body = a->sceneObject()->findChild("body");
  EXPECT_FALSE(body->activeSelf());
  EXPECT_TRUE(a->sceneObject()->findChild("Show")->activeSelf()) << "the shadow stays";
  for (auto& p : sheep->_petChild) EXPECT_TRUE(p->activeSelf());
  EXPECT_EQ(an->controller(), &sheepController);
  // The culling mode is changed together with the controller, so a check of the controller alone
  // would miss half of the swap.
  EXPECT_EQ(an->cullingMode, engine::AnimatorCullingMode::CullUpdateTransforms);

  // Handles are taken while the buff is alive, because the sheep object must not be read after the
  // buff has ended.
  engine::Handle<SceneObject> part = sheep->_petChild[0];
  engine::Handle<SceneObject> model = sheep->_sheepModel;
  step(150);  // 3 s of game time
  EXPECT_FALSE(a->isSheepBuff());
  // The buff is already over here. The extra frame lets its cleanup and the destruction of the
  // sheep's objects take effect before they are checked.
  step(1);
  EXPECT_TRUE(body->activeSelf());
  EXPECT_FALSE(part) << "the sheep's parts go";
  EXPECT_FALSE(model);
  // The original controller has to be remembered at the swap, since the animator itself holds the
  // sheep's one until the buff ends.
  EXPECT_EQ(an->controller(), own);
  EXPECT_TRUE(a->IsIdle());
}

TEST_F(BuffTest, ASheepFormEndedBeforeItsSwapNeverSwapsAndALateModelIsNotMade) {
  a->addBuff(1, 21, 3, "nil", "nil", 0);
  auto* sheep = dynamic_cast<CSBuffSheep*>(a->getBuffById(1));
  ASSERT_TRUE(settle());
  ASSERT_NE(sheep, nullptr);
  EXPECT_EQ(sheep->_petChild.size(), 2u) << "the model arrived; its swap waits on the timer";
  // Compared before and after, so that timers belonging to other parts of the battle do not
  // disturb the count.
  size_t timersBefore = timers->oneTimerCount();
  a->cleanBuff();
  EXPECT_EQ(timers->oneTimerCount(), timersBefore - 1) << "its swap timer is removed";
  tick(2000);
  EXPECT_TRUE(a->sceneObject()->findChild("body")->activeSelf());
  // The model had arrived, so ending the buff has to remove its parts from the actor as well as
  // cancel the timer.
  EXPECT_EQ(a->sceneObject()->findChild("sheep_body"), nullptr);

  // Ended while the model is still loading: nothing of the model is ever made.
  a->addBuff(2, 21, 3, "nil", "nil", 0);
  // Ended before settle lets the load finish. The late model must notice that its buff is gone and
  // attach nothing.
  a->cleanBuff();
  ASSERT_TRUE(settle());
  tick(2000);
  EXPECT_EQ(a->sceneObject()->findChild("sheep_body"), nullptr);
  EXPECT_TRUE(a->sceneObject()->findChild("body")->activeSelf());
}

TEST_F(BuffTest, LuaAddsBuffsAndSeesThemOpaque) {
  lua("who:addBuff(9, BuffType.Vertigo, 1, 'nil', 'nil', 7)");
  EXPECT_TRUE(a->isVertigoBuff());
  // Lua can tell that a buff is in the list and ask the actor about it, but reading a field of the
  // buff raises, as the next check shows.
  EXPECT_TRUE(lua("return who.m_buffs[1] ~= nil and who:isVertigoBuff()")[0].asBool());
  EXPECT_NE(luaError("return who.m_buffs[1].iBuffId + 1"), "");
}

}  // namespace
