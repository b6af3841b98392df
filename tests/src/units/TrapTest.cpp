// Traps by their entity row: hits that wear them down, the three trigger kinds, the two death
// kinds and what Lua is told.
#include "UnitsFixture.h"

#include "engine/anim/Animation.h"
#include "engine/anim/AnimationClip.h"
#include "src/units/TrapController.h"

using namespace tessar;
using engine::Vec3;
using units_testing::Request;

namespace {
class TrapTest : public units_testing::UnitsTest {
 protected:
  // A trap at `pos` whose entity row is the Lua table `row` (nil for none).
  TrapController* makeTrap(const std::string& row, const Vec3& pos = Vec3(0), bool withGroup = false) {
    // The outer braces hold the list of return values, so the row "nil" makes the lookup return
    // nil. It is set before Init because Init reads the row.
    setReturn("TableData.getEntityConfig", "{" + row + "}");
    engine::SceneObject* go = makeUnitObject("trap", pos, "Monster");
    engine::SceneObject* d = engine::SceneObject::create("trapDetect", go);
    sphere = d->addComponent<engine::SphereCollider>();
    sphere->setIsTrigger(true);
    d->addComponent<TrapDetectArea>();
    if (withGroup) engine::SceneObject::create("Group001", go)->setActive(false);
    auto* t = go->addComponent<TrapController>();
    go->setActive(true);
    t->m_actorType = ActorType::Trap;
    // Given before Init, which passes this id to the entity lookup.
    t->m_monsterId = 900;
    t->m_uniqueId = "trap1";
    t->Init();
    return t;
  }
  // Numbers are written as quoted text, as in objects_hit = '3'. The attack is fixed at 12.5, and
  // the range is passed as text so that it arrives exactly as written.
  static std::string row(int hits, int skill, int trigger, int death, int destroy, const char* range = "1.5") {
    return "{objects_hit = '" + std::to_string(hits) + "', objects_skill1 = '" + std::to_string(skill) +
           "', skill_trigger = '" + std::to_string(trigger) + "', trigger_range = '" + range + "', death_type = '" +
           std::to_string(death) + "', destroy_type = '" + std::to_string(destroy) + "', objects_atk = '12.5'}";
  }
  int attacks() {
    int n = 0;
    for (auto& r : requestsOf("trap")) n += r.type == ActionType::Attack;
    return n;
  }
  // Belongs to the trap made last; null before makeTrap and no longer usable once that trap's
  // object is destroyed.
  engine::SphereCollider* sphere = nullptr;
};

TEST_F(TrapTest, TheEntityRowSetsTheTrapUp) {
  TrapController* t = makeTrap(row(3, 6001, 2, 0, 1, "2.25"));
  EXPECT_EQ(callCount("TableData.getEntityConfig"), 2);  // the actor's set-up and once more
  EXPECT_EQ(callArgs("TableData.getEntityConfig")[1].asNumber(), 900);
  EXPECT_EQ(t->_maxBeHitCount, 3);
  EXPECT_EQ(t->_skillId, 6001);
  EXPECT_EQ(t->_triggerType, 2);
  EXPECT_FLOAT_EQ(t->_triggerRange, 2.25f);
  EXPECT_TRUE(t->_bCanBeHit);
  // The row has a single attack value, and it fills both ends of the range. The number of hits
  // serves as hp in the same way: objects_hit 3 gives hp 3 and upper_hp 3.
  EXPECT_FLOAT_EQ(t->getAttrValue("upper_atk"), 12.5f);
  EXPECT_FLOAT_EQ(t->getAttrValue("lower_atk"), 12.5f);
  EXPECT_FLOAT_EQ(t->getAttrValue("hp"), 3);
  EXPECT_FLOAT_EQ(t->getAttrValue("upper_hp"), 3);
  EXPECT_FLOAT_EQ(sphere->radius(), 2.25f);
  EXPECT_FLOAT_EQ(t->m_high, 1.2f);
  EXPECT_EQ(t->m_actorCamp, ActorCamp::Monster);
  EXPECT_FALSE(t->m_baseAi);
}

TEST_F(TrapTest, AFieldThatDoesNotParseIsLoggedAndReadsZero) {
  // 'many' is no number and '2.5' no whole one: both read as 0, the latter not cut to 2. The
  // fields around them are still read.
  TrapController* t = makeTrap(
      "{objects_hit = 'many', objects_skill1 = 6001, skill_trigger = '2.5', trigger_range = '1', death_type = '1', "
      "destroy_type = '1', objects_atk = '3'}");
  EXPECT_TRUE(log.contains("objects_hit"));
  EXPECT_TRUE(log.contains("skill_trigger"));
  EXPECT_EQ(t->_maxBeHitCount, 0);
  EXPECT_EQ(t->_triggerType, 0);
  EXPECT_EQ(t->_skillId, 6001);  // a Lua number reads as its text
  EXPECT_EQ(t->_deathType, 1);
  EXPECT_FLOAT_EQ(sphere->radius(), 1);
  EXPECT_FLOAT_EQ(t->m_high, 1.2f);
}

TEST_F(TrapTest, HitsWearTheTrapDownWhateverTheirDamage) {
  struct Case {
    const char* what;
    std::string row;
    int hitsToDie;  // 0: never dies
  } cases[] = {
      {"three hits", row(3, 6001, 0, 0, 1), 3},
      {"not destroyable", row(3, 6001, 0, 0, 0), 0},
      {"no entity row: the first hit", "nil", 1},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    clearCalls();
    TrapController* t = makeTrap(c.row);
    std::vector<float> hp;
    // Five hits are more than the three needed. The first carries no damage and the later ones
    // 500, three of them with one flag set, yet a hit takes exactly 1 off: 3 becomes 2, 1, 0 and
    // then stays.
    for (int i = 0; i < 5; ++i) {
      t->DealDamage(nullptr, i == 1, i == 2, i == 3, i == 0 ? 0.f : 500.f, 0, 1);
      hp.push_back(t->getAttrValue("hp"));
    }
    if (c.hitsToDie == 3) {
      EXPECT_EQ(hp, (std::vector<float>{2, 1, 0, 0, 0}));
    }
    EXPECT_EQ(t->m_death, c.hitsToDie != 0);
    // Hits after its death are not taken: its death is reported once.
    EXPECT_EQ(callCount("Battle.onTrapDead"), c.hitsToDie != 0 ? 1 : 0);
    if (c.hitsToDie) {
      EXPECT_EQ(t->_beHitCount, c.hitsToDie);
      EXPECT_EQ(lastOf("trap").type, ActionType::Dead);
      EXPECT_EQ(callArgs("Battle.onTrapDead")[1].asBool(), false);
    }
    // The next case's trap has the same name, so this one and its recorded requests must be gone
    // first or lastOf would see the old Dead.
    engine::destroy(t->sceneObject());
    step(1);
    units_testing::requests().clear();
  }
}

TEST_F(TrapTest, DeathByLuaAsksLuaToRemoveTheEntityAndReportsEachCall) {
  TrapController* t = makeTrap(row(1, 6001, 0, 1, 1), Vec3(2, 0, 3));
  t->m_contextId = 77;
  t->DealDamage(nullptr, false, false, false, 10, 0, 1);
  ASSERT_EQ(callCount("Battle.killEntity"), 1);
  auto k = callArgs("Battle.killEntity");
  EXPECT_EQ(k[0].asNumber(), 77);
  EXPECT_EQ(k[1].toText(), "trap1");
  EXPECT_EQ(k[2].asNumber(), 900);
  EXPECT_EQ(k[3].toText(), engine::Value(t->sceneObject()->position()).toText());
  EXPECT_EQ(callArgs("Battle.onTrapDead")[1].asBool(), true);
  EXPECT_TRUE(t->m_death);
  EXPECT_TRUE(requestsOf("trap").empty());  // no Dead state: Lua removes it
  // Lua's own OnDeath reports every time.
  setGlobal("t", t);
  // One report came from the fatal hit and these two calls add one each, which makes 3; the
  // already set m_death does not hold them back.
  lua("t:OnDeath() t:OnDeath()");
  EXPECT_EQ(callCount("Battle.onTrapDead"), 3);
  step(150);
  EXPECT_TRUE(t->sceneObject());
}

TEST_F(TrapTest, TheRepeatingKindAttacksFromOneSecondEveryTenthUntilItDies) {
  TrapController* t = makeTrap(row(1, 6001, 1, 0, 1));
  // 49 steps are 0.98 s, just short of the first attack. The two after that cross 1 s with room
  // for rounding.
  step(49);
  EXPECT_EQ(attacks(), 0);
  step(2);
  EXPECT_EQ(attacks(), 1);
  // 25 steps at one attack per 0.1 s give five more, so 1 becomes 6.
  step(25);  // 0.5 s more
  EXPECT_EQ(attacks(), 6);
  EXPECT_EQ(lastOf("trap").param[0].toText(), "6001");
  t->OnDeath();
  int n = attacks();
  step(50);
  EXPECT_EQ(attacks(), n);
}

TEST_F(TrapTest, TheOnceKindFiresAtTheFirstEnemyAndDiesWhenItsSkillEnds) {
  TrapController* t = makeTrap(row(5, 6001, 2, 0, 1), Vec3(0), true);
  // The pet and the monster stand 0.5 away, well inside the range of 1.5. The pet is of camp A
  // like the hero, so its camp alone would not keep the trap quiet; the monster is of the trap's
  // own camp.
  auto* pet = spawn<Actor>("pet", Vec3(0.5f, 0, 0), "Player");
  pet->m_actorType = ActorType::Pet;
  pet->m_actorCamp = ActorCamp::Camp_A;
  auto* mon = makeMonster("mon", Vec3(0, 0, 0.5f));
  step(3);
  EXPECT_EQ(attacks(), 0);
  PlayerController* hero = makeHero(Vec3(10, 0, 10));
  auto* second = spawn<Actor>("second", Vec3(-10, 0, 10), "Player");
  second->m_actorCamp = ActorCamp::Camp_B;
  t->m_deadAndAppear = 1;
  hero->sceneObject()->setPosition(Vec3(1, 0, 0));
  step(2);
  EXPECT_EQ(attacks(), 0);
  // The hero goes out and comes back so that the trap, now free to react, sees a fresh entry.
  hero->sceneObject()->setPosition(Vec3(10, 0, 10));
  step(2);
  t->m_deadAndAppear = 0;
  hero->sceneObject()->setPosition(Vec3(1, 0, 0));
  step(2);
  EXPECT_EQ(attacks(), 1);
  EXPECT_EQ(t->m_target.get(), hero->sceneObject());
  EXPECT_TRUE(t->_bUseSkilled);
  EXPECT_FALSE(t->sceneObject()->findChild("Group001")->activeSelf());  // only 50081 and 5008 show it
  second->sceneObject()->setPosition(Vec3(-1, 0, 0));
  step(2);
  EXPECT_EQ(attacks(), 1);
  // Called by hand because the recording attack state never runs a skill to its end by itself.
  t->onSkillEnd(6001);
  EXPECT_TRUE(t->m_death);
  EXPECT_EQ(callCount("Battle.onTrapDead"), 1);
  (void)mon;
}

TEST_F(TrapTest, TheWhileInsideKindAttacksEveryStepAnEnemyStays) {
  TrapController* t = makeTrap(row(5, 5008, 3, 0, 1), Vec3(0), true);
  auto* anim = t->sceneObject()->addComponent<engine::Animation>();
  // The animation gets pointers to these locals, so they must live as long as the trap is stepped.
  engine::AnimationClip open{"open", 1, false}, idle{"idle", 1, true};
  anim->playAutomatically = false;
  anim->addClip(&open);
  anim->addClip(&idle);
  // A monster of its own camp inside opens it but is not attacked.
  makeMonster("mon", Vec3(0.5f, 0, 0));
  step(3);
  EXPECT_TRUE(anim->isPlaying("open"));
  EXPECT_EQ(attacks(), 0);
  // Stopped so that open playing again can only come from the hero's entry.
  anim->stop();
  PlayerController* hero = makeHero(Vec3(10, 0, 10));
  hero->sceneObject()->setPosition(Vec3(-1, 0, 0));
  step(1);  // entering
  EXPECT_TRUE(anim->isPlaying("open"));
  // Six steps inside give five attacks: the entering step opens the trap and the five staying ones
  // attack.
  step(5);  // staying
  EXPECT_EQ(attacks(), 5);
  EXPECT_TRUE(t->sceneObject()->findChild("Group001")->activeSelf());
  hero->sceneObject()->setPosition(Vec3(10, 0, 10));
  step(1);
  EXPECT_EQ(lastOf("trap").type, ActionType::Attack);  // the recorded Attack is left for Idle
  EXPECT_TRUE(t->IsIdle());
  EXPECT_TRUE(anim->isPlaying("idle"));
  // While it is set to reappear it ignores its trigger.
  t->m_deadAndAppear = 1;
  hero->sceneObject()->setPosition(Vec3(-1, 0, 0));
  step(4);
  EXPECT_EQ(attacks(), 5);
}
}  // namespace
