// The pet and duel AIs' decisions over seeded draws: following, teleporting, the skill choice,
// the performance roll, the moving skill's re-aim, the fallback points and the duel opponent.
#include "UnitsFixture.h"

#include "engine/core/Device.h"
#include "src/units/PetAI.h"
#include "src/units/PetController.h"

using namespace tessar;
using engine::Vec3;
using units_testing::Request;

namespace {
class PetAITest : public units_testing::UnitsTest {
 protected:
  void SetUp() override {
    UnitsTest::SetUp();
    hero = makeHero(Vec3(0));
  }
  PetController* makePet(const Vec3& pos, bool guide = false) {
    auto* p = spawn<PetController>("pet", pos, "Player");
    p->Init();
    if (guide) p->createAi4Guide(hero, nullptr);
    else p->createAi(hero);
    return p;
  }
  PetAI& ai(PetController* p) { return static_cast<PetAI&>(*p->m_ai); }
  PlayerController* hero = nullptr;
};

TEST_F(PetAITest, APetLeftBehindIsPlacedNextToTheHeroInOneStep) {
  PetController* p = makePet(Vec3(6, 0, 0));
  step(1);
  EXPECT_NEAR(glm::length(p->sceneObject()->position() - hero->sceneObject()->position()), 0.8f, 1e-4f);
  for (auto& r : requestsOf("pet")) EXPECT_NE(r.type, ActionType::Move);
  // Not while it attacks.
  p->sceneObject()->setPosition(Vec3(8, 0, 0));
  p->transSelfAction(ActionType::Attack, 4001);
  step(1);
  EXPECT_EQ(p->sceneObject()->position(), Vec3(8, 0, 0));
}

TEST_F(PetAITest, AnIdlePetWalksBackOrToTheHerosTarget) {
  PetController* p = makePet(Vec3(3, 0, 0));
  p->m_disForPlayer = 2;
  step(1);
  Request r = lastOf("pet");
  ASSERT_EQ(r.type, ActionType::Move);
  EXPECT_NEAR(glm::length(r.point() - hero->sceneObject()->position()), 0.8f, 1e-4f);
  // Near the hero, with a skill that needs a target and the target out of reach: to the target.
  backToIdle(p);
  p->sceneObject()->setPosition(Vec3(1, 0, 0));
  makeSkill(p, 4001, "m_bRequireTarget = true, m_skillDis = 1");
  MonsterController* m = makeMonster("m", Vec3(5, 0, 5));
  hero->m_target = m->sceneObject();
  units_testing::requests().clear();
  step(1);
  r = lastOf("pet");
  ASSERT_EQ(r.type, ActionType::Move);
  EXPECT_EQ(r.point(), Vec3(5, 0, 5));
  EXPECT_EQ(p->m_target.get(), m->sceneObject());
}

TEST_F(PetAITest, TheSkillChoiceFollowsTheTableAndItsTriggers) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, std::string>> skills;
    int heroHits;
    bool enemyNear;
    float moveTime;
    int want;
    int hitsAfter;
  } cases[] = {
      {"a plain skill", {{4001, ""}}, 0, false, 10, 4001, 0},
      {"a blocking id first", {{4003, ""}, {4005, ""}}, 0, false, 10, 0, 0},
      {"4016 blocks too", {{4016, ""}, {4020, ""}}, 0, false, 10, 0, 0},
      {"a cooling skill is passed over", {{4001, "m_cd = 3"}, {4002, ""}}, 0, false, 10, 4002, 0},
      {"counter at its fifth hit", {{4001, "m_trigger_effect = 11, m_trigger_value1 = 5"}}, 5, false, 10, 4001, 0},
      {"counter before it", {{4001, "m_trigger_effect = 11, m_trigger_value1 = 5"}, {4002, ""}}, 4, false, 10, 4002, 4},
      {"trigger 10 ends the search", {{4001, "m_trigger_effect = 10"}, {4002, ""}}, 0, false, 10, 0, 0},
      {"4017 without an enemy near", {{4017, ""}, {4018, ""}}, 0, false, 10, 0, 0},
      {"4017 with an enemy near", {{4017, ""}}, 0, true, 10, 4017, 0},
      {"4010 held back", {{4010, ""}}, 0, false, 7.9f, 0, 0},
      {"4010 after 8 s", {{4010, ""}}, 0, false, 8, 4010, 0},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    PetController* p = makePet(Vec3(1, 0, 0));
    for (auto& [id, f] : c.skills) makeSkill(p, id, f);
    MonsterController* m = makeMonster("m", c.enemyNear ? Vec3(2, 0, 0) : Vec3(9, 0, 9));
    hero->m_target = m->sceneObject();
    hero->m_beHitCount = c.heroHits;
    ai(p).m_moveTime = c.moveTime;
    EXPECT_EQ(ai(p).canAttack(), c.want);
    EXPECT_EQ(hero->m_beHitCount, c.hitsAfter);
    EXPECT_EQ(p->m_target.get(), m->sceneObject());
    engine::destroy(p->sceneObject());
    engine::destroy(m->sceneObject());
    step(1);
  }
}

TEST_F(PetAITest, ThePerformanceRollPassesBelowFifty) {
  PetController* p = makePet(Vec3(0.5f, 0, 0));
  p->m_performInterval = 0.02f;
  const uint32_t seed = 77;
  engine::Random::seed(seed);
  int expected = 0;
  for (int i = 0; i < 200; ++i) expected += engine::Random::range(1, 100) < 50;
  engine::Random::seed(seed);
  int performed = 0;
  for (int i = 0; i < 200; ++i) {
    units_testing::requests().clear();
    step(1);
    if (lastOf("pet").type == ActionType::Perform) {
      ++performed;
      backToIdle(p);
    }
  }
  EXPECT_EQ(performed, expected);
  EXPECT_GT(performed, 70);
  EXPECT_LT(performed, 130);
  // A pet that is not idle speaks instead.
  p->addPerformDes("Go!");
  p->transSelfAction(ActionType::Move, engine::ValueArray{0.5f, 0, 0.5f});
  units_testing::requests().clear();
  ASSERT_TRUE(stepUntil([&] { return p->_petSpeak.get() != nullptr; }, 20));
  for (auto& r : requestsOf("pet")) EXPECT_NE(r.type, ActionType::Perform);
}

TEST_F(PetAITest, TheMovingSkillReaimsAtMostEverySevenSeconds) {
  PetController* p = makePet(Vec3(0, 0, 1));
  MonsterController* m = makeMonster("m", Vec3(0, 0, 3));
  hero->m_target = m->sceneObject();
  p->transSelfAction(ActionType::Attack, 4010);
  auto* atk = dynamic_cast<units_testing::RecordAttack*>(p->m_curAction.get());
  ASSERT_TRUE(atk);
  step(1);  // the move timer starts at 10
  EXPECT_NEAR(glm::length(atk->m_destination - Vec3(0, 0, 5)), 0, 1e-4f);  // 2 beyond the target, away from the pet
  EXPECT_LT(ai(p).m_moveTime, 0.1f);
  atk->m_destination = Vec3(0);
  step(340);  // 6.8 s
  EXPECT_EQ(atk->m_destination, Vec3(0));
  step(15);
  EXPECT_NEAR(glm::length(atk->m_destination - Vec3(0, 0, 5)), 0, 1e-4f);
  // Another skill is never re-aimed.
  p->transSelfAction(ActionType::Attack, 4001);
  atk->m_destination = Vec3(0);
  ai(p).m_moveTime = 20;
  step(1);
  EXPECT_EQ(atk->m_destination, Vec3(0));
}

TEST_F(PetAITest, TheFallbackPointsNeverLeaveTheHerosSide) {
  PetController* p = makePet(Vec3(1, 0, 0));
  // Beyond the floor no candidate is walkable: the point 1 from the hero towards the pet.
  hero->sceneObject()->setPosition(Vec3(40, 0, 40));
  p->sceneObject()->setPosition(Vec3(40, 0, 43));
  EXPECT_EQ(ai(p).getPlayerPos(), Vec3(40, 0, 41));
  EXPECT_EQ(ai(p).getPatralPos(), Vec3(40, 0, 41));
  // A pet standing on the hero gets the hero's own position, never NaN.
  p->sceneObject()->setPosition(Vec3(40, 0, 40));
  EXPECT_EQ(ai(p).getPlayerPos(), Vec3(40, 0, 40));
  // With a target where nothing is walkable: the target itself, whatever the pet's place.
  MonsterController* m = makeMonster("m", Vec3(50, 0, 50));
  hero->m_target = m->sceneObject();
  EXPECT_EQ(ai(p).getPatralPos(), Vec3(50, 0, 50));
  m->sceneObject()->setPosition(Vec3(40, 0, 40));
  EXPECT_EQ(ai(p).getPatralPos(), Vec3(40, 0, 40));
  // On the floor the wander ring lies between 2 and 3 from the hero and steps its angle by 12.
  hero->m_target.reset();
  hero->sceneObject()->setPosition(Vec3(0));
  float a0 = ai(p)._angle;
  Vec3 q = ai(p).getPatralPos();
  float r = glm::length(q);
  EXPECT_GE(r, 2 - 1e-4f);
  EXPECT_LE(r, 3 + 1e-4f);
  EXPECT_FLOAT_EQ(ai(p)._angle, a0 + 12);
}

TEST_F(PetAITest, APetWithoutItsHeroOrWithADeadOneDoesNothing) {
  PetController* p = makePet(Vec3(5, 0, 0));
  hero->m_death = true;
  step(20);
  EXPECT_EQ(p->sceneObject()->position(), Vec3(5, 0, 0));
  EXPECT_FLOAT_EQ(ai(p).m_moveTime, 10);
  engine::destroy(hero->sceneObject());
  step(20);
  EXPECT_EQ(p->sceneObject()->position(), Vec3(5, 0, 0));
  EXPECT_TRUE(requestsOf("pet").empty());
}

TEST_F(PetAITest, TheGuidePetFightsItsOwnTargetAndNeverGoesBack) {
  PetController* p = makePet(Vec3(8, 0, 0), true);
  makeSkill(p, 4001, "m_bNormalSkill = true, m_skillDis = 1, m_cd = 100");
  MonsterController* own = makeMonster("own", Vec3(12, 0, 0));
  MonsterController* heros = makeMonster("heros", Vec3(-5, 0, 0));
  p->m_target = own->sceneObject();
  hero->m_target = heros->sceneObject();
  step(1);
  Request r = lastOf("pet");
  ASSERT_EQ(r.type, ActionType::Pursuit);
  EXPECT_EQ(r.param[0].asObject(), own->sceneObject());
  EXPECT_EQ(p->sceneObject()->position(), Vec3(8, 0, 0));
  // A kill-count skill fires once the hero's kills reach its value, and the count restarts.
  backToIdle(p);
  makeSkill(p, 4002, "m_trigger_effect = 10, m_trigger_value1 = 3");
  hero->m_KillNum = 2;
  auto& g = static_cast<GuidePetAI&>(*p->m_ai);
  EXPECT_EQ(g.canAttack(), 0);
  hero->m_KillNum = 3;
  EXPECT_EQ(g.canAttack(), 4002);
  EXPECT_EQ(hero->m_KillNum, 0);
  // Without its own target it takes the hero's.
  p->m_target.reset();
  g.canAttack();
  EXPECT_EQ(p->m_target.get(), heros->sceneObject());
}

TEST_F(PetAITest, TheDuelOpponentDecidesAtEveryIdleStep) {
  auto* o = spawn<PvpController>("duel", Vec3(1.5f, 0, 0), "Monster");
  o->Init();
  setReturn("Battle.getSkillWarningTime", "{0}");
  step(1);
  Request r = lastOf("duel");
  EXPECT_EQ(r.type, ActionType::Pursuit);  // close, but no skill to use
  EXPECT_EQ(callCount("Battle.refreshPvpUI"), 1);
  makeSkill(o, 9001);
  for (int i = 0; i < 3; ++i) {
    backToIdle(o);
    step(1);
    EXPECT_EQ(lastOf("duel").param[0].toText(), "9001");
  }
  EXPECT_EQ(callCount("Battle.refreshPvpUI"), 4);
  backToIdle(o);
  o->sceneObject()->setPosition(Vec3(4, 0, 0));
  step(1);
  EXPECT_EQ(lastOf("duel").type, ActionType::Pursuit);
  // Paused, busy or with a dead hero: nothing more asked, the screen not refreshed.
  backToIdle(o);
  o->m_baseAi->m_bPause = true;
  step(3);
  o->m_baseAi->m_bPause = false;
  hero->m_death = true;
  step(3);
  EXPECT_EQ(callCount("Battle.refreshPvpUI"), 5);
  EXPECT_EQ(o->m_target.get(), hero->sceneObject());
}
}  // namespace
