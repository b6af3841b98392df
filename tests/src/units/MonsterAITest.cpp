// The monster AIs' decisions, seen as the states they request and their parameters.
#include "UnitsFixture.h"

#include "engine/core/Device.h"
#include "src/units/BaseAI.h"
#include "src/units/CSBuffBase.h"

using namespace tessar;
using engine::Vec3;
using units_testing::Request;

namespace {
class MonsterAITest : public units_testing::UnitsTest {
 protected:
  // A hero and a normal monster targeting it, `d` apart on x.
  MonsterController* facing(float d, int ai = AiType::Normal) {
    hero = makeHero(Vec3(0));
    MonsterController* m = makeMonster("m", Vec3(d, 0, 0), ai);
    m->SetTarget(hero->sceneObject());
    return m;
  }
  PlayerController* hero = nullptr;
};

TEST_F(MonsterAITest, TheOrdinaryMonsterStepsAwayAttacksOrPursuesOnItsThinkTimer) {
  struct Case {
    const char* what;
    float d;
    bool normalUsable;
    float reach;  // the normal skill's distance
    ActionType want;
  } cases[] = {
      {"in contact: steps away", 0.3f, true, 5, ActionType::Move},
      {"normal skill ready: attacks", 1.5f, true, 5, ActionType::Attack},
      {"out of reach: pursues", 4, false, 1, ActionType::Pursuit},
      {"in reach, skill cooling: waits", 0.8f, false, 1, ActionType::Idle},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    units_testing::requests().clear();
    MonsterController* m = facing(c.d);
    SkillBase* n = makeSkill(m, 5001, "m_bNormalSkill = true, m_bRequireTarget = true, m_skillDis = " + std::to_string(c.reach));
    m->m_normalSkillId = 5001;
    m->updateNormalSkill(n);
    if (!c.normalUsable) n->m_cd = 100;
    step(24);  // 0.48 s: still thinking
    EXPECT_TRUE(requestsOf("m").empty());
    step(1);
    Request r = lastOf("m");
    EXPECT_EQ(r.type, c.want);
    if (c.want == ActionType::Move) {
      EXPECT_NEAR(glm::length(r.point() - hero->sceneObject()->position()), 1.2f, 1e-4f);
    }
    if (c.want == ActionType::Attack) {
      EXPECT_EQ(r.param[0].toText(), "5001");
    }
    if (c.want == ActionType::Pursuit) {
      EXPECT_EQ(r.param[0].asObject(), hero->sceneObject());
    }
    engine::destroy(m->sceneObject());
    engine::destroy(hero->sceneObject());
    step(1);
  }
}

TEST_F(MonsterAITest, TheSpecialSkillRollFollowsTheChance) {
  MonsterController* m = facing(4);
  makeSkill(m, 6001);
  setReturn("Battle.getSkillWarningTime", "{0}");
  // Chance 0 never rolls: the monster pursues at every decision.
  m->m_skill_chance = 0;
  for (int i = 0; i < 20; ++i) {
    step(25);
    EXPECT_EQ(lastOf("m").type, ActionType::Pursuit);
    backToIdle(m);
  }
  // Chance 100 always rolls (the draw is at most 99).
  m->m_skill_chance = 100;
  for (int i = 0; i < 20; ++i) {
    units_testing::requests().clear();
    step(25);
    Request r = lastOf("m");
    ASSERT_EQ(r.type, ActionType::Attack);
    EXPECT_EQ(r.param[0].toText(), "6001");
    EXPECT_EQ(m->m_think_skillId, 6001);
    backToIdle(m);
  }
  // A showing wind-up holds the special skill back until the next decision.
  setReturn("Battle.getSkillWarningTime", "{5}");
  units_testing::requests().clear();
  step(25);
  EXPECT_TRUE(m->m_bSkillWarning);
  EXPECT_TRUE(requestsOf("m").empty());
  step(25);
  EXPECT_TRUE(requestsOf("m").empty());
}

TEST_F(MonsterAITest, PausedBusyPulledOrTargetlessMonstersDecideNothing) {
  MonsterController* m = facing(4);
  m->m_baseAi->m_bPause = true;
  step(50);
  m->m_baseAi->m_bPause = false;
  m->m_bAttract = true;
  step(50);
  m->m_bAttract = false;
  m->transSelfAction(ActionType::Move, engine::ValueArray{1, 0, 1});
  step(50);
  EXPECT_EQ(requestsOf("m").size(), 1u);
  backToIdle(m);
  // A target without an actor or a dead one: nothing; one of its own camp is dropped.
  units_testing::requests().clear();
  m->m_target = engine::SceneObject::create("rock");
  step(50);
  MonsterController* mate = makeMonster("mate", Vec3(-3, 0, 0));
  m->m_target = mate->sceneObject();
  mate->m_death = true;
  step(50);
  mate->m_death = false;
  step(25);
  EXPECT_FALSE(m->m_target);
  EXPECT_TRUE(requestsOf("m").empty());
}

TEST_F(MonsterAITest, ASheepWandersAfterTwoSecondsIdleAndAtEveryIdleStepAfter) {
  MonsterController* m = facing(4);
  auto* sheep = new CSBuffBase(m, 9, "nil", "nil");
  sheep->resetData(100, BuffType::Sheep);
  m->m_buffs.emplace_back(sheep);
  m->m_baseAi->_curSheepTime = 0;
  step(98);  // 1.96 s
  EXPECT_TRUE(requestsOf("m").empty());
  step(3);
  ASSERT_EQ(requestsOf("m").size(), 1u);
  EXPECT_EQ(lastOf("m").type, ActionType::Move);
  for (int i = 0; i < 3; ++i) {
    backToIdle(m);
    step(1);
  }
  EXPECT_EQ(requestsOf("m").size(), 4u);
  for (auto& r : requestsOf("m")) EXPECT_EQ(r.type, ActionType::Move);
}

TEST_F(MonsterAITest, TheWanderMovesByWholeUnitsAndNeverByTwo) {
  MonsterController* m = makeMonster("m", Vec3(0.5f, 0, 0.5f));
  BaseAI& ai = *m->m_baseAi;
  std::set<int> xs, zs;
  for (int i = 0; i < 400; ++i) {
    Vec3 p = ai.getRandomPos() - m->sceneObject()->position();
    EXPECT_EQ(p.x, std::round(p.x));
    EXPECT_EQ(p.z, std::round(p.z));
    xs.insert(int(p.x));
    zs.insert(int(p.z));
  }
  EXPECT_EQ(xs, (std::set<int>{-2, -1, 0, 1}));
  EXPECT_EQ(zs, (std::set<int>{-2, -1, 0, 1}));
  // With nowhere to stand it stays where it is; the step-away goes to the target itself.
  m->sceneObject()->setPosition(Vec3(60, 0, 60));
  EXPECT_EQ(ai.getRandomPos(), Vec3(60, 0, 60));
  EXPECT_EQ(ai.getPlayerRadiusPos(1.2f, Vec3(70, 0, 70)), Vec3(70, 0, 70));
  // The scatter angle is a whole number of radians.
  for (int i = 0; i < 50; ++i) {
    Vec3 p = ai.randPos(2, Vec3(0));
    float angle = std::atan2(p.z, p.x);
    EXPECT_NEAR(glm::length(p), 2, 1e-4f);
    bool whole = false;
    for (int k = 0; k < 360 && !whole; ++k)
      whole = std::abs(std::atan2(std::sin(float(k)), std::cos(float(k))) - angle) < 1e-4f;
    EXPECT_TRUE(whole) << angle;
  }
}

TEST_F(MonsterAITest, TheWormBurrowsWithoutALivingTargetAndComesUpForAnyOne) {
  MonsterController* w = makeMonster("w", Vec3(3, 0, 0), AiType::Worm);
  step(1);
  EXPECT_EQ(lastOf("w").type, ActionType::Out);
  // Under ground (Idle2): a living target of its own camp brings it up too; pausing changes nothing.
  w->m_baseAi->m_bPause = true;
  w->m_curAction = ActionMrg::create(w, ActionType::Idle2, {});
  units_testing::requests().clear();
  step(3);
  EXPECT_TRUE(requestsOf("w").empty() || lastOf("w").type == ActionType::Idle2);
  MonsterController* mate = makeMonster("mate", Vec3(-3, 0, 0));
  w->m_target = mate->sceneObject();
  step(1);
  EXPECT_EQ(lastOf("w").type, ActionType::Enter);
  // Idle with that target: dropped.
  backToIdle(w);
  step(1);
  EXPECT_FALSE(w->m_target);
  // Idle with an enemy: the first usable skill of its table.
  PlayerController* hero = makeHero(Vec3(0));
  backToIdle(w);
  w->m_target = hero->sceneObject();
  makeSkill(w, 7001)->m_cd = 5;
  makeSkill(w, 7002);
  makeSkill(w, 7003);
  units_testing::requests().clear();
  step(1);
  Request r = lastOf("w");
  EXPECT_EQ(r.type, ActionType::Attack);
  EXPECT_EQ(r.param[0].toText(), "7002");
  EXPECT_EQ(static_cast<WormAI*>(w->m_baseAi.get())->canAttack(), 7002);
  w->m_target = engine::SceneObject::create("rock");
  EXPECT_EQ(static_cast<WormAI*>(w->m_baseAi.get())->canAttack(), 0);
}

TEST_F(MonsterAITest, TheGuildBossCastsItsKillSkillOnTheHerosTimer) {
  MonsterController* boss = facing(1, AiType::GuildBoss);
  boss->m_actorType = ActorType::Guild_Boss;
  makeSkill(boss, 8001);
  setReturn("Battle.getSkillWarningTime", "{0}");
  hero->m_iGuildBossTime = 29.9f;
  step(4);  // 29.98: close, idle, think timer not yet due
  EXPECT_TRUE(requestsOf("m").empty());
  step(1);  // past 30
  ASSERT_EQ(callCount("Battle.addBuff"), 1);
  auto args = callArgs("Battle.addBuff");
  ASSERT_EQ(args.size(), 5u);
  EXPECT_EQ(args[0].asObject(), boss);
  EXPECT_TRUE(args[1].isNull());
  EXPECT_EQ(args[2].asNumber(), 10029);
  EXPECT_EQ(args[3].asBool(), false);
  EXPECT_EQ(args[4].asNumber(), 2057);
  EXPECT_TRUE(boss->m_bPriority);
  Request r = lastOf("m");
  EXPECT_EQ(r.type, ActionType::Attack);
  EXPECT_EQ(r.param[0].toText(), "2057");
  EXPECT_FLOAT_EQ(hero->m_iGuildBossTime, 26);
  // Close and idle: the special skill at its decision; far: pursuit. The pause is not honoured.
  backToIdle(boss);
  boss->m_baseAi->m_bPause = true;
  units_testing::requests().clear();
  step(25);
  EXPECT_EQ(lastOf("m").param[0].toText(), "8001");
  backToIdle(boss);
  boss->sceneObject()->setPosition(Vec3(2.5f, 0, 0));
  step(25);
  EXPECT_EQ(lastOf("m").type, ActionType::Pursuit);
}

TEST_F(MonsterAITest, AGuildBossWhoseTargetIsNoHeroDoesNothing) {
  MonsterController* boss = makeMonster("boss", Vec3(0), AiType::GuildBoss);
  MonsterController* other = makeMonster("other", Vec3(1, 0, 0));
  other->m_actorCamp = ActorCamp::Camp_A;
  boss->m_target = other->sceneObject();
  step(100);
  boss->m_target = engine::SceneObject::create("rock");
  step(100);
  EXPECT_TRUE(requestsOf("boss").empty());
  EXPECT_EQ(callCount("Battle.addBuff"), 0);
}
}  // namespace
