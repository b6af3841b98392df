// Pets (life, summon freeze, birth, bubble, attributes) and the duel opponent with its title.
#include "UnitsFixture.h"

#include "engine/render/Camera.h"
#include "engine/ui/Label.h"
#include "src/battle/BattleUtil.h"
#include "src/units/CSBuffs.h"
#include "src/units/PetAI.h"
#include "src/units/PetController.h"

using namespace tessar;
using engine::Vec3;

namespace {
class PetTest : public units_testing::UnitsTest {
 protected:
  // Init runs here straight after spawning. The birth, guide and missing-player cases call spawn
  // themselves and so work with a pet that has had no Init.
  PetController* makePet(const Vec3& pos = Vec3(1, 0, 0)) {
    auto* p = spawn<PetController>("pet", pos, "Player");
    p->Init();
    return p;
  }
  // Counts the pet's own loop by the AI calls it makes.
  struct CountingAI : BaseAI {
    // Borrowed from the test body, so the pet may be stepped only while that local is alive.
    int* steps;
    explicit CountingAI(int* s) : steps(s) {}
    void doUpdate(float) override { ++*steps; }
  };
};

// A step is 0.02 s, so a life of 0.1 s is five steps. The first four reach the AI; the fifth ends
// the life before the AI gets its turn, which is why the count stays at 4.
TEST_F(PetTest, APetOfLimitedLifeFightsUntilItsTimeIsUpAndDiesOnce) {
  PetController* p = makePet();
  EXPECT_EQ(p->m_actorType, ActorType::Pet);
  EXPECT_FALSE(p->m_bloodPrefab);
  p->_birthEff = "birth";
  p->setParam(2.5f, 1.5f, 0.1f);
  EXPECT_FALSE(p->_bForever);
  EXPECT_FLOAT_EQ(p->getAttrValue("speed"), 2.5f);
  EXPECT_FLOAT_EQ(p->m_disForPlayer, 1.5f);
  int steps = 0;
  p->m_ai = engine::Strong<BaseAI>(new CountingAI(&steps));
  step(4);
  EXPECT_EQ(steps, 4);
  EXPECT_FALSE(p->m_death);
  step(1);  // 0.1 s: this step ends its life
  EXPECT_TRUE(p->m_death);
  EXPECT_EQ(steps, 4);
  EXPECT_EQ(lastOf("pet").type, ActionType::Dead);
  step(20);
  int deaths = 0;
  for (auto& r : requestsOf("pet")) deaths += r.type == ActionType::Dead;
  EXPECT_EQ(deaths, 1);
  // Duration -1 never ends.
  PetController* forever = spawn<PetController>("forever", Vec3(-2, 0, 0), "Player");
  forever->Init();
  forever->setParam(1, 1, -1);
  EXPECT_TRUE(forever->_bForever);
  step(300);
  EXPECT_FALSE(forever->m_death);
}

TEST_F(PetTest, TheSummonFreezeHoldsLifeSkillsStateAndAI) {
  PetController* p = makePet();
  p->setParam(1, 1, 1);
  SkillBase* s = makeSkill(p, 4001);
  s->m_cd = 1;
  int steps = 0;
  p->m_ai = engine::Strong<BaseAI>(new CountingAI(&steps));
  p->m_bInSummon = true;
  // 100 steps are 2 s, twice both the life and the cooldown of 1 s, so either would have run out
  // if it counted during the freeze.
  step(100);
  EXPECT_FLOAT_EQ(p->_duration, 1);
  EXPECT_FLOAT_EQ(s->m_cd, 1);
  EXPECT_EQ(steps, 0);
  p->m_bInSummon = false;
  step(1);
  // Just one step's 0.02 s is taken off, 1 - 0.02 = 0.98: the time spent frozen is not made up
  // afterwards.
  EXPECT_FLOAT_EQ(s->m_cd, 0.98f);
  EXPECT_EQ(steps, 1);
}

TEST_F(PetTest, APetsBuffsEndByTime) {
  PetController* p = makePet();
  auto* stun = new CSBuffTimed(p, 3, "nil", "nil");
  stun->resetData(2, BuffType::Vertigo);
  p->m_buffs.emplace_back(stun);
  EXPECT_TRUE(p->isVertigoBuff());
  // The stun lasts 2 s, which is 100 steps; the two extra ones keep rounding from deciding the
  // result.
  step(102);
  EXPECT_FALSE(p->isVertigoBuff());
}

TEST_F(PetTest, TheBirthEffectShowsThePetAndGoes) {
  PetController* p = spawn<PetController>("pet", Vec3(2, 0, 1), "Player");
  // Hidden by hand first, so that finding it active later can come from the birth effect alone.
  p->sceneObject()->setActive(false);
  p->_birthEff = "birth";
  p->_birthEffScale = 1.5f;
  p->m_birthEffTime = 1;
  p->setParam(1, 1, -1);
  ASSERT_TRUE(stepUntil([&] { return p->_birthEffObj.get() != nullptr; }));
  engine::SceneObject* eff = p->_birthEffObj.get();
  EXPECT_EQ(eff->position(), p->sceneObject()->position());
  EXPECT_EQ(eff->localScale(), Vec3(1.5f));
  EXPECT_FALSE(p->sceneObject()->activeSelf());
  // Counted from the step in which the effect appeared: the pet is visible after 0.32 s, and ten
  // steps later, at 0.52 s, the effect is gone.
  step(16);  // 0.32 s
  EXPECT_TRUE(p->sceneObject()->activeSelf());
  step(10);
  EXPECT_FALSE(p->_birthEffObj.get());
  // An effect arriving after its pet went makes nothing; a missing one still shows the pet.
  PetController* gone = spawn<PetController>("gone", Vec3(-2, 0, 1), "Player");
  gone->_birthEff = "birth";
  gone->setParam(1, 1, -1);
  engine::destroy(gone->sceneObject());
  PetController* plain = spawn<PetController>("plain", Vec3(-2, 0, -1), "Player");
  plain->sceneObject()->setActive(false);
  plain->_birthEff = "no_such_effect";
  plain->setParam(1, 1, -1);
  // The pending loads must be over before the search for a clone, or its absence could mean just
  // that it had not arrived yet.
  ASSERT_TRUE(settle());
  step(2);
  EXPECT_FALSE(engine::SceneObject::find("birth(Clone)"));
  EXPECT_TRUE(plain->sceneObject()->activeSelf());
}

TEST_F(PetTest, TheBubbleShowsOneLineAtATimeAndGoesWithinTwoSeconds) {
  PetController* p = makePet();
  p->showSpeak();  // no lines: nothing
  ASSERT_TRUE(settle());
  EXPECT_FALSE(p->_petSpeak);
  p->addPerformDes("Hello!");
  p->addPerformDes("Over here!");
  p->showSpeak();
  p->showSpeak();  // while the first is on its way: nothing more
  ASSERT_TRUE(stepUntil([&] { return p->_petSpeak.get() != nullptr; }));
  engine::SceneObject* bubble = p->_petSpeak.get();
  std::string text = bubble->getComponent<engine::Label>()->text();
  EXPECT_TRUE(text == "Hello!" || text == "Over here!") << text;
  // The bubble hangs under the UI camera and not under the pet, so it does not move with the pet's
  // object by itself: its place is worked out from the pet's screen position.
  EXPECT_EQ(bubble->parent(), ui->m_camera->sceneObject());
  int bubbles = 0;
  for (engine::SceneObject* c : ui->m_camera->sceneObject()->children()) bubbles += c->name() == "Label(Clone)";
  EXPECT_EQ(bubbles, 1);
  // No "Point003": the height counts 0.
  Vec3 s = engine::Camera::main()->worldToScreenPoint(p->sceneObject()->position());
  Vec3 want(s.x - 320, s.y - 568 + 60, s.z);
  step(1);
  EXPECT_NEAR(glm::length(bubble->localPosition() - want), 0, 1e-3f);
  engine::SceneObject* point = engine::SceneObject::create("Point003", p->sceneObject());
  point->setLocalPosition(Vec3(0, 1.5f, 0));
  // A local height of 1.5 adds 90, so 60 for each unit of height; the pet's own position stays the
  // base of the sum.
  EXPECT_NEAR(p->getPetPosInUI().y, want.y + 90, 1e-3f);
  engine::Handle<engine::SceneObject> h(bubble);
  ASSERT_TRUE(stepUntil([&] { return !h.get(); }, 101));
  EXPECT_FALSE(p->_petSpeak);
  // A bubble arriving after its pet went is not made; a pet going takes its bubble.
  p->showSpeak();
  engine::destroy(p->sceneObject());
  ASSERT_TRUE(settle());
  step(2);
  EXPECT_FALSE(engine::SceneObject::find("Label(Clone)"));
}

TEST_F(PetTest, CreateAiGivesTheAIThePetListAndTheHerosAttributes) {
  PlayerController* hero = makeHero(Vec3(0));
  hero->setAttrValue("atk", 321);
  hero->m_attr["only_hero"] = "7";
  PetController* p = makePet();
  p->m_attr["only_pet"] = "3";
  // The endless duration has to be set before createAi, which lists the pet with the hero only if
  // it has one.
  p->setParam(1, 1, -1);
  p->createAi(hero);
  ASSERT_TRUE(p->m_ai);
  EXPECT_EQ(p->m_ai->classDesc(), &PetAI::staticClass());
  EXPECT_EQ(p->m_actorCamp, hero->m_actorCamp);
  EXPECT_EQ(hero->GetPet(), std::vector<Actor*>{p});
  // The hero's attributes are added to the pet's as text, so 321 reads "321", and a key that only
  // the pet has survives the copy.
  EXPECT_EQ(p->m_attr["atk"], "321");
  EXPECT_EQ(p->m_attr["only_hero"], "7");
  EXPECT_EQ(p->m_attr["only_pet"], "3");
  EXPECT_FALSE(p->m_baseAi);
  // A pet of limited life is not listed; the guide's pet always is.
  PetController* brief = spawn<PetController>("brief", Vec3(-1, 0, 0), "Player");
  brief->setParam(1, 1, 5);
  brief->createAi(hero);
  // Still the one pet from before, since brief has a life of 5 s. The guide call below adds it all
  // the same and brings the list to 2.
  EXPECT_EQ(hero->GetPet().size(), 1u);
  MonsterController* m = makeMonster("m", Vec3(3, 0, 0));
  brief->createAi4Guide(hero, m->sceneObject());
  EXPECT_EQ(brief->m_ai->classDesc(), &GuidePetAI::staticClass());
  EXPECT_EQ(brief->m_target.get(), m->sceneObject());
  EXPECT_EQ(hero->GetPet().size(), 2u);
  // Without a player: logged, nothing made.
  PetController* lone = spawn<PetController>("lone", Vec3(-1, 0, 2), "Player");
  lone->createAi(nullptr);
  lone->createAi4Guide(nullptr, nullptr);
  EXPECT_FALSE(lone->m_ai);
  EXPECT_TRUE(log.contains("no player"));
}

TEST_F(PetTest, LuaDrivesThePet) {
  PlayerController* hero = makeHero(Vec3(0));
  PetController* p = makePet();
  setGlobal("pet", p);
  setGlobal("hero", hero);
  // The script sets the endless duration before the AI, the same order as in C++. The checks read
  // the C++ members, so a binding that kept its own copy would fail.
  lua("pet._birthEff = 'birth' pet.m_performInterval = 3 pet:setParam(2, 1.25, -1) pet:addPerformDes('Hi') "
      "pet:createAi(hero) pet.m_bInSummon = true");
  EXPECT_FLOAT_EQ(p->m_performInterval, 3);
  EXPECT_FLOAT_EQ(p->m_disForPlayer, 1.25f);
  EXPECT_EQ(p->m_performDes, std::vector<std::string>{"Hi"});
  EXPECT_TRUE(p->m_bInSummon);
  EXPECT_TRUE(p->m_ai);
}

// ---- the duel opponent ----

TEST_F(PetTest, TheDuelOpponentTargetsTheHeroAndItsTitleRisesWithItsScale) {
  // The hero has to be on the battle before Init, because Init takes its target from there; the
  // last test shows Init without one.
  PlayerController* hero = makeHero(Vec3(0));
  auto* o = spawn<PvpController>("duel", Vec3(3, 0, 0), "Monster");
  o->Init();
  EXPECT_EQ(o->m_actorType, ActorType::Pvp);
  EXPECT_EQ(o->m_actorCamp, ActorCamp::Camp_B);
  EXPECT_EQ(o->m_uniqueId, "2");
  EXPECT_EQ(o->m_monsterId, 3);
  EXPECT_FLOAT_EQ(o->m_high, 0.4f);
  EXPECT_EQ(o->m_target.get(), hero->sceneObject());
  ASSERT_TRUE(o->m_baseAi);
  EXPECT_EQ(o->m_baseAi->classDesc(), &PvpAI::staticClass());
  // Not a child of the opponent, so its end after the destroy below comes from the controller's
  // own clean-up.
  engine::SceneObject* title = engine::SceneObject::create("title");
  o->m_TitleSp = title;
  for (float s : {1.f, 2.f}) {
    o->sceneObject()->setLocalScale(Vec3(s));
    step(1);
    Vec3 p0;
    ASSERT_TRUE(battle::overheadUiPoint(*o, 0, p0));
    // Measured from the overhead point of the same step, so only the added gap counts. Going from
    // scale 1 to 2 it grows by 0.08, from 0.2 to 0.28, and does not double.
    EXPECT_NEAR(title->position().y - p0.y, s == 1 ? 0.2f : 0.28f, 1e-4f) << s;
    EXPECT_EQ(title->position().z, 0);
  }
  engine::Handle<engine::SceneObject> t(title);
  engine::destroy(o->sceneObject());
  step(1);
  EXPECT_FALSE(t.get());
}

TEST_F(PetTest, ADuelOpponentWithoutAHeroStandsStill) {
  auto* o = spawn<PvpController>("duel", Vec3(3, 0, 0), "Monster");
  o->Init();
  EXPECT_TRUE(log.contains("no hero"));
  ASSERT_TRUE(o->m_baseAi);
  step(30);
  EXPECT_TRUE(requestsOf("duel").empty());
  EXPECT_EQ(callCount("Battle.refreshPvpUI"), 0);
}
}  // namespace
