// Components on spawned skill objects: timed damage frames, target limits and buffs, pulls, the
// fire wall's burns and the mana orb; each inert in the online battle.
#include <gtest/gtest.h>

#include "engine/data/Layers.h"
#include "engine/physics/Colliders.h"
#include "engine/render/ParticleSystem.h"
#include "src/battle/EntityController.h"
#include "src/battle/PlayerController.h"
#include "src/skills/SkillEffect.h"
#include "SkillStepFixture.h"

using namespace tessar;
using engine::SceneObject;
using engine::Vec3;
using skills_testing::Names;

namespace {

class SkillObjectTest : public skills_testing::SkillStepTest {
 protected:
  // An object with a box of `size` and the component T, not yet started.
  template <class T>
  T* object(const std::string& name, const Vec3& pos, float size = 3) {
    SceneObject* o = SceneObject::create(name);
    o->setPosition(pos);
    auto* box = o->addComponent<engine::BoxCollider>();
    box->setSize(Vec3(size));
    box->setIsTrigger(true);
    o->setLayer(engine::Layers::nameToLayer("Ignore Raycast"));
    o->addComponent<engine::ParticleSystem>();  // plays 5 s: the damage component's lifetime
    // T goes on last, so the box, the layer and the particle system are already there when the
    // component first looks at its object.
    return o->addComponent<T>();
  }
};

TEST_F(SkillObjectTest, DamageFramesWaitForTheObjectToShow) {
  unit("m", Vec3(0.5f, 0, 0));
  auto* se = object<SkillEffect>("area", Vec3(0));
  // Damage frames count at 30 a second: 15 means 0.5 s, which is 25 of the fixture's 0.02 s steps.
  // The delay of 0.5 s takes another 25 steps before frame 0, so the hits are expected near steps
  // 26 and 51.
  se->damageFrame = "0,15";
  se->damage_formula = "f1";
  se->m_delayTime = 0.5f;
  se->initAttr(caster, 100);
  std::vector<int> frames;
  for (int f = 1; f <= 60; ++f) {
    step();
    if (f == 10) {
      EXPECT_FALSE(se->sceneObject()->activeSelf()) << "hidden for its delay";
    }
    // Notes the step in which the call count passed the number of hits noted so far, one entry a
    // step at most.
    if (callCount("Battle.CalDamage") > int(frames.size())) frames.push_back(f);
  }
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_NEAR(frames[0], 26, 1);  // the first shown frame after 0.5 s
  EXPECT_NEAR(frames[1] - frames[0], 25, 1);
  auto args = callArgs("Battle.CalDamage");
  // These arguments are counted from 0, while listed() counts from 1 as Lua does. Its default
  // argument 2, the target list, is therefore at(1) here.
  EXPECT_EQ(args.at(2).asNumber(), 100);
  EXPECT_EQ(args.at(3).toText(), "f1");
  EXPECT_EQ(listed("Battle.CalDamage"), Names{"m"});
}

TEST_F(SkillObjectTest, TargetLimitAndBuffsCountObjectsNotColliders) {
  Actor* a = unit("a", Vec3(0.2f, 0, 0));
  // A second collider under the same actor. If the limit counted colliders, a limit of 2 could be
  // used up by "a" alone, and without a limit "a" could be listed twice.
  auto* extra = SceneObject::create("extra", a->sceneObject());
  extra->addComponent<engine::BoxCollider>();
  unit("b", Vec3(-0.2f, 0, 0));
  unit("c", Vec3(0, 0, 0.2f));
  struct Case {
    int limit;
    // All three units stand 0.2 from the centre, so distance can't choose between them; the
    // expected names follow the order in which they were spawned. A limit of -1 takes everyone.
    Names hit;
  } cases[] = {{1, {"a"}}, {2, {"a", "b"}}, {-1, {"a", "b", "c"}}};
  for (auto& c : cases) {
    clearCalls();
    auto* se = object<SkillEffect>("area", Vec3(0));
    se->damageFrame = "0";
    se->m_iTargetNum = c.limit;
    se->buffIds = {7, 8};
    se->initAttr(caster, 100);
    ASSERT_NE(framesUntilCall("Battle.CalDamage"), -1);
    EXPECT_EQ(listed("Battle.CalDamage"), c.hit) << c.limit;
    // One call for each buff on each unit hit: with a limit of 2 that is 2 x 2 = 4.
    EXPECT_EQ(callCount("Battle.addBuff"), int(c.hit.size()) * 2) << c.limit;
    // Removed before the next case, so that only one area deals damage at a time.
    engine::destroy(se->sceneObject());
  }
}

TEST_F(SkillObjectTest, OnlyTheHeroAndPetsHitSceneEntities) {
  SceneObject* crate = SceneObject::create("crate");
  crate->addComponent<engine::BoxCollider>();
  crate->addComponent<EntityController>()->m_uniqueId = "crate";
  struct Case {
    ActorType type;
    bool hits;
  } cases[] = {{ActorType::Player, true}, {ActorType::Pet, true}, {ActorType::Normal_Monster, false}};
  for (auto& c : cases) {
    caster->m_actorType = c.type;
    auto* se = object<SkillEffect>("area", Vec3(0.5f, 0, 0));
    se->damageFrame = "0";
    se->initAttr(caster, 100);
    // The damage call comes even when nothing may be hit. For the monster the test needs that
    // call, because it checks that the list is empty and not that the call is absent.
    ASSERT_NE(framesUntilCall("Battle.CalDamage"), -1);
    EXPECT_EQ(listed("Battle.CalDamage"), c.hits ? Names{"crate"} : Names{}) << int(c.type);
    engine::destroy(se->sceneObject());
  }
}

TEST_F(SkillObjectTest, ADamageFrameWithoutACasterIsSkipped) {
  // initAttr is left out on purpose: it is what gives the component its caster.
  auto* se = object<SkillEffect>("area", Vec3(0));
  se->damageFrame = "0";
  step(5);
  EXPECT_EQ(callCount("Battle.CalDamage"), 0);
  EXPECT_TRUE(log.contains("a damage frame without a caster"));
}

TEST_F(SkillObjectTest, EveryComponentIsInertInTheOnlineBattle) {
  // Set before the objects are made, so the components find the online battle from their first
  // frame.
  battle->PVX_BATTLE = true;
  Actor* m = unit("m", Vec3(0.5f, 0, 0));
  auto* se = object<SkillEffect>("a1", Vec3(0));
  se->damageFrame = "0";
  se->initAttr(caster, 100);
  object<SkillEffectAttract>("a2", Vec3(0));
  auto* fw = object<SkillEffectFireWall>("a3", Vec3(0));
  auto* orb = object<SkillSMEffect>("a4", Vec3(0));
  // The orb gets both ends of its flight, so its idleness can't be explained by a missing caster
  // or target.
  orb->m_atk = caster;
  orb->m_def = m;
  orb->play();
  step(30);
  for (const char* n : {"a1", "a2", "a3", "a4"}) {
    // The objects themselves must survive. Only the components are gone, which also means that the
    // pointers taken above may no longer be used.
    SceneObject* o = SceneObject::find(n);
    ASSERT_NE(o, nullptr) << n;
    EXPECT_EQ(o->getComponent<SkillEffect>(), nullptr);
    EXPECT_EQ(o->getComponent<SkillEffectAttract>(), nullptr);
    EXPECT_EQ(o->getComponent<SkillEffectFireWall>(), nullptr);
    EXPECT_EQ(o->getComponent<SkillSMEffect>(), nullptr);
  }
  (void)fw;
  EXPECT_EQ(callCount("Battle.CalDamage"), 0);
  EXPECT_EQ(callCount("Battle.getAttractNum"), 0);
  EXPECT_FALSE(m->m_bAttract);
}

TEST_F(SkillObjectTest, APullHoldsItsEnemiesUntilItsTimeOrItsEnd) {
  Actor* m = unit("m", Vec3(0.5f, 0, 0));
  Actor* ally = unit("ally", Vec3(-0.5f, 0, 0), ActorCamp::Camp_A);
  // Gives the enemy a target, so that the pull can be seen to clear it.
  m->m_target = caster->sceneObject();
  auto* pull = object<SkillAttractMonster>("pull", Vec3(0));
  pull->resetTime = 0.5f;
  pull->initAttr(caster, 100);
  step();
  EXPECT_TRUE(m->m_bAttract);
  EXPECT_FALSE(m->m_target);
  EXPECT_FALSE(ally->m_bAttract);
  // With the first step this makes 31 steps, or 0.62 s, past the reset time of 0.5 s.
  step(30);
  EXPECT_FALSE(m->m_bAttract) << "released after its reset time";

  // Destroyed before its time: its enemies are released then.
  auto* early = object<SkillAttractMonster>("pull2", Vec3(0));
  // Five seconds would take 250 steps, so a release within the next few can only come from the
  // destruction.
  early->resetTime = 5;
  early->initAttr(caster, 100);
  step();
  ASSERT_TRUE(m->m_bAttract);
  engine::destroy(early->sceneObject());
  step();
  EXPECT_FALSE(m->m_bAttract);
}

TEST_F(SkillObjectTest, RepeatedPullDrawsItsChanceAndNeedsTheHero) {
  // The hero stands far outside the pull's box: what matters is that the battle has one, not where
  // it is.
  auto* hero = spawn<PlayerController>("player", Vec3(8, 0, 8), "Player");
  hero->m_actorCamp = ActorCamp::Camp_A;
  for (int i = 0; i < 6; ++i) unit("m" + std::to_string(i), Vec3(0.1f * float(i), 0, 0.3f));
  struct Case {
    const char* answer;  // Lua code for the results, or nil for a missing function
    bool withHero;
    float rate;
    // The answer is multiplied by 100 to give the rate, so 0.3 becomes 30. Text instead of a
    // number gives 0 and an error in the log. In the last case the rate is still read as 100, but
    // nobody is pulled without a hero.
    bool somePulled;
  } cases[] = {{"{1}", true, 100, true}, {"{0.3}", true, 30, true}, {"{'x'}", true, 0, false}, {"{1}", false, 100, false}};
  for (auto& c : cases) {
    battle->m_playerController = c.withHero ? hero : nullptr;
    setReturn("Battle.getAttractNum", c.answer);
    auto* attract = object<SkillEffectAttract>("attract", Vec3(0));
    attract->resetTime = 1;
    // 20 steps are 0.4 s, inside the reset time of 1 s, so the pulled enemies are still held. The
    // 40 steps further down bring it to 1.2 s, when they must be free.
    step(20);
    EXPECT_FLOAT_EQ(attract->_rate, c.rate) << c.answer;
    EXPECT_EQ(!attract->m_actors.empty(), c.somePulled) << c.answer << " hero " << c.withHero;
    if (c.rate == 30) {
      EXPECT_LT(attract->m_actors.size(), 6u) << "30 in 99 leaves some out over a few draws";
    }
    step(40);
    EXPECT_TRUE(attract->m_actors.empty()) << "released and idled at its time";
    engine::destroy(attract->sceneObject());
    step();
  }
  EXPECT_TRUE(log.contains("Battle.getAttractNum gave no number"));
}

TEST_F(SkillObjectTest, FireWallBurnsEveryIntervalForItsDurationPetsIncluded) {
  Actor* pet = unit("pet", Vec3(0.2f, 0, 0));
  pet->m_actorType = ActorType::Pet;
  Actor* two = unit("two", Vec3(-0.2f, 0, 0));
  // A second collider on "two", whose name must still appear only once in a burn.
  SceneObject::create("extra", two->sceneObject())->addComponent<engine::BoxCollider>();
  unit("friend", Vec3(0, 0, 0.2f), ActorCamp::Camp_A);
  auto* fw = object<SkillEffectFireWall>("patch", Vec3(0));
  fw->initAttr(caster, 100, true);
  // 120 steps are 2.4 s, less than the 5 s of the particle system, so the patch has ended by its
  // own duration when it is looked up below.
  step(120);
  int burns = callCount("Battle.calSkillDamage");
  // One burn of play is allowed, since summed frame times may place the last one just before or
  // just after the end.
  EXPECT_GE(burns, 9);
  EXPECT_LE(burns, 10);
  // Reads the first burn, not the last. The friend stands in the box as well but shares the
  // caster's camp, so it is missing from the list.
  EXPECT_EQ(listed("Battle.calSkillDamage", 2, 1), (Names{"pet", "two"}));
  EXPECT_EQ(SceneObject::find("patch"), nullptr) << "gone after its duration";
}

TEST_F(SkillObjectTest, OrbFliesOutAndBackThenRestoresCappedMana) {
  // 90 plus the formula's 25 would be 115; the upper limit holds it at 100.
  caster->setAttrValue("mp", 90);
  caster->setAttrValue("upper_mp", 100);
  setReturn("Battle.executionFormula", "{25}");
  Actor* m = unit("m", Vec3(0, 0, 1));
  auto* orb = object<SkillSMEffect>("orb", Vec3(0));
  orb->m_atk = caster;
  orb->m_def = m;
  orb->damage_formula = "mana";
  orb->skillLv = 3;
  orb->play();
  step(5);
  EXPECT_NEAR(orb->sceneObject()->position().z, 0.5f, 1e-4f) << "0.1 a frame";
  // The target is 1 unit away, so at 0.1 a frame the trip takes about 10 frames out and 10 back.
  // With the 5 above, 25 frames cover it.
  step(20);
  EXPECT_EQ(SceneObject::find("orb"), nullptr);
  EXPECT_FLOAT_EQ(caster->getAttrValue("mp"), 100);
  auto args = callArgs("Battle.executionFormula");
  EXPECT_EQ(args.at(0).toText(), "mana");
  EXPECT_EQ(args.at(2).asNumber(), 3);
  EXPECT_EQ(callCount("Battle.refreshMp"), 1);

  // A destroyed target sends it back; a destroyed caster ends it with nothing restored.
  auto* back = object<SkillSMEffect>("orb2", Vec3(0));
  back->m_atk = caster;
  back->m_def = m;
  back->play();
  // Three frames carry the orb 0.3 out. Turning back at once it is home within the next 4, whereas
  // going on to the target's place would take about 17 more.
  step(3);
  engine::destroy(m->sceneObject());
  step(4);
  EXPECT_EQ(SceneObject::find("orb2"), nullptr);
  // A trip cut short by the loss of its target still restores mana, hence the second call.
  EXPECT_EQ(callCount("Battle.refreshMp"), 2);

  Actor* m2 = unit("m2", Vec3(0, 0, 1));
  // A separate caster, because destroying the fixture's own would leave the tests' shared pointer
  // dangling. It stands 3 units from the orb, so the orb can't have ended by simply reaching it.
  Actor* other = unit("other", Vec3(3, 0, 0), ActorCamp::Camp_A);
  auto* lost = object<SkillSMEffect>("orb3", Vec3(0));
  lost->m_atk = other;
  lost->m_def = m2;
  lost->play();
  step(2);
  engine::destroy(other->sceneObject());
  step(2);
  EXPECT_EQ(SceneObject::find("orb3"), nullptr);
  EXPECT_EQ(callCount("Battle.refreshMp"), 2);
}

}  // namespace
