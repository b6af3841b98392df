// Death, revival and the scripted poses.
#include <gtest/gtest.h>

#include "engine/anim/Animation.h"
#include "engine/anim/AnimationClip.h"
#include "engine/anim/Animator.h"
#include "engine/core/Time.h"
#include "src/battle/ActionPoses.h"
#include "src/battle/PlayerController.h"
#include "src/skills/SkillBase.h"
#include "src/skills/TimedEffects.h"
#include "src/units/AnimatorBehaviour.h"
#include "src/units/MonsterController.h"
#include "support/battle/BattleFixture.h"

using namespace tessar;
using engine::Vec3;

namespace {

// Sends actors through transSelfAction into their death, revival and scripted poses and checks
// what each one leaves behind: visibility, the battle's monster list, targets, hittability and the
// state that follows. Game time advances through step(), 0.02 s a step, and asynchronous loads are
// brought to an end by settle(). A test therefore makes its request, lets frames or loads pass,
// and only then reads the result. makeHero() also enters the hero as the battle's player
// controller, and the other helpers only read the scene.
class PosesTest : public battle_testing::BattleTest {
 protected:
  // The loader is asked for "Arts/FX/Prefab/skillhuman01/Tx_siwang", without the assets folder or
  // the extension used here. The root's name is what deathEffect() searches for, so the two must
  // stay alike.
  void addContent(const std::filesystem::path& c) override {
    testing_support::writeFile(c / "assets/Arts/FX/Prefab/skillhuman01/Tx_siwang.json",
                               R"({"kind":"template","root":{"name":"Tx_siwang"}})");
  }
  PlayerController* makeHero() {
    auto* hero = spawn<PlayerController>("hero", Vec3(0), "Player");
    hero->m_actorType = ActorType::Player;
    battle->m_playerController = hero;
    return hero;
  }
  bool playing(Actor* a, const char* state) {
    return a->getComponent<engine::Animator>()->currentState(0).isName(state);
  }
  // Null entries are skipped, so a slot without an actor does not count as a listed monster.
  size_t listed() {
    size_t n = 0;
    for (Actor* a : battle->getMonsterList()) n += a != nullptr;
    return n;
  }
  // The instance is looked up under its clone name first and then under the bare template name.
  // Null means that neither is in the scene.
  engine::SceneObject* deathEffect() {
    engine::SceneObject* e = engine::SceneObject::find("Tx_siwang(Clone)");
    return e ? e : engine::SceneObject::find("Tx_siwang");
  }
};

TEST_F(PosesTest, AMonsterVanishesAtOnceAndLeavesTheBattleTwoAndAHalfSecondsLater) {
  PlayerController* hero = makeHero();
  auto* m = spawn<MonsterController>("m", Vec3(2, 0, 0));
  auto* other = spawn<MonsterController>("other", Vec3(4, 0, 0));
  battle->addMonster2List(m);
  battle->addMonster2List(other);
  // The hero aims at the monster that survives, so the cleared target below cannot be explained by
  // the target's own death.
  hero->m_target = other->sceneObject();
  m->m_target = hero->sceneObject();
  // A handle turns false once its object is destroyed, while a raw pointer would dangle by the
  // time of the last check.
  engine::Handle<engine::SceneObject> body(m->sceneObject());
  m->transSelfAction(ActionType::Dead);
  EXPECT_EQ(callCount("Battle.actionDeadCallLua"), 1);
  EXPECT_FALSE(m->sceneObject()->activeSelf()) << "hidden at once";
  EXPECT_FALSE(m->m_target);
  EXPECT_FALSE(hero->m_target) << "any monster death clears the hero's target";
  // The two checks enclose the 2.5 s delay: after 120 steps (2.4 s) both monsters are listed,
  // after 130 (2.6 s) only one is.
  step(120);  // 2.4 s
  EXPECT_EQ(listed(), 2u);
  step(10);
  EXPECT_EQ(listed(), 1u);
  EXPECT_FALSE(body) << "destroyed";
  // The same removal for a monster destroyed first does nothing.
  other->transSelfAction(ActionType::Dead);
  // The object goes while its delayed removal is still pending. The 140 steps (2.8 s) carry the
  // test past the moment when that removal comes due.
  engine::destroy(other->sceneObject());
  step(140);
  EXPECT_EQ(listed(), 0u);
}

TEST_F(PosesTest, ATrapPlaysItsDieClipAndIsDestroyedTwoSecondsLater) {
  auto* trap = spawn<MonsterController>("trap", Vec3(2, 0, 0));
  trap->m_actorType = ActorType::Trap;
  auto* anim = trap->sceneObject()->addComponent<engine::Animation>();
  // The clip is a local passed by address, so it has to outlive the trap; the test waits for the
  // trap's destruction before it returns.
  engine::AnimationClip die("die", 1, false);
  anim->addClip(&die, "die");
  battle->addMonster2List(trap);
  engine::Handle<engine::SceneObject> body(trap->sceneObject());
  trap->transSelfAction(ActionType::Dead);
  EXPECT_EQ(listed(), 0u) << "off the list at once";
  EXPECT_TRUE(trap->sceneObject()->activeSelf()) << "stays visible";
  EXPECT_TRUE(anim->isPlaying("die"));
  // 95 steps are 1.9 s and 105 are 2.1 s, one check on each side of the two seconds.
  step(95);
  EXPECT_TRUE(body);
  step(10);
  EXPECT_FALSE(body);
}

TEST_F(PosesTest, TheHeroLiesInDieAndOnlyTheDungeonShowsItsDeathEffect) {
  // A hero gone before the effect arrives gets none (here the effect is already on its way
  // through an asynchronous load).
  lua("GameMain.playerPosition = 4");
  loader->LoadAssetSubAsync("Arts/FX/Prefab/skillhuman01/Tx_siwang", nullptr);
  PlayerController* gone = makeHero();
  gone->transSelfAction(ActionType::Dead);
  EXPECT_EQ(deathEffect(), nullptr);
  // The hero has to go before settle() lets the load finish, so that the effect arrives with no
  // hero left to show it for.
  engine::destroyImmediate(gone->sceneObject());
  ASSERT_TRUE(settle());
  EXPECT_EQ(deathEffect(), nullptr);
  for (int mode : {1, 4}) {
    lua("GameMain.playerPosition = " + std::to_string(mode));
    // The exact counts below would otherwise include calls recorded for the earlier heroes.
    clearCalls();
    PlayerController* hero = makeHero();
    hero->sceneObject()->setPosition(Vec3(3, 0, 2));
    hero->transSelfAction(ActionType::Dead);
    EXPECT_TRUE(playing(hero, "die"));
    EXPECT_TRUE(hero->sceneObject()->activeSelf()) << "the hero stays";
    EXPECT_EQ(callCount("Battle.ShowDieItems"), mode == 4 ? 1 : 0);
    // The effect comes through an asynchronous load, so looking for it before this would find
    // nothing in either mode.
    ASSERT_TRUE(settle());
    engine::SceneObject* eff = deathEffect();
    EXPECT_EQ(eff != nullptr, mode == 4) << mode;
    if (eff) {
      EXPECT_EQ(eff->position(), Vec3(3, 0, 2));
      ASSERT_NE(eff->getComponent<DestroySelfDelayTime>(), nullptr);
      EXPECT_EQ(eff->getComponent<DestroySelfDelayTime>()->delayTime, 4);
      engine::destroyImmediate(eff);
    }
    engine::destroyImmediate(hero->sceneObject());
  }
}

TEST_F(PosesTest, ReliveRestoresTheUpperValuesClearsCooldownsAndEndsInIdle) {
  PlayerController* hero = makeHero();
  hero->setAttrValue("upper_hp", 120);
  hero->setAttrValue("upper_mp", 40);
  hero->setAttrValue("hp", 0);
  auto* s = new SkillBase();
  s->m_skillID = 3;
  s->m_cd = 4;
  hero->AddSkill(3, s);
  // Set by hand, so that the later check starts from a known true whatever the Dead state does
  // with the flag.
  hero->m_death = true;
  hero->transSelfAction(ActionType::Dead);
  // Any target that is not null serves to show the clearing. It is set after Dead so that only
  // Relive can be what removes it.
  hero->m_target = hero->sceneObject();
  hero->transSelfAction(ActionType::Relive);
  EXPECT_TRUE(hero->IsIdle()) << "Relive hands over to Idle at once";
  EXPECT_EQ(hero->getAttrValue("hp"), 120);
  EXPECT_EQ(hero->getAttrValue("mp"), 40);
  EXPECT_FALSE(hero->m_death);
  EXPECT_FALSE(hero->m_target);
  EXPECT_EQ(s->m_cd, 0);
  EXPECT_EQ(callCount("Battle.actionReliveCallLua"), 1);
}

// Each pose is checked one step short of its clip's length and again just past it. With 0.02 s a
// step, Enter's 75 steps are 1.5 s, and the 50 of Perform and Out are 1 s. Out is the odd one: it
// leads to Idle2, where the actor stays unhittable until Idle is requested.
TEST_F(PosesTest, APoseKeepsTheActorUnhittableForItsClip) {
  struct Case {
    ActionType pose;
    int steps;  // the clip's length in steps
    ActionType next;
    bool hittableAfter;
  } cases[] = {
      {ActionType::Enter, 75, ActionType::Idle, true},
      {ActionType::Perform, 50, ActionType::Idle, true},
      {ActionType::Out, 50, ActionType::Idle2, false},
  };
  for (auto& c : cases) {
    Actor* a = spawn("poser", Vec3(0));
    a->transSelfAction(c.pose);
    EXPECT_FALSE(a->_bCanBeHit);
    // For Enter this is 74 steps, or 1.48 s of 1.5 s, so the pose must still be running.
    step(c.steps - 1);
    EXPECT_EQ(a->getCurStatusType(), c.pose) << int(c.pose);
    EXPECT_FALSE(a->_bCanBeHit);
    step(2);  // the sum of 0.02 steps reaches the length on this step or the next
    EXPECT_EQ(a->getCurStatusType(), c.next) << int(c.pose);
    EXPECT_EQ(a->_bCanBeHit, c.hittableAfter) << int(c.pose);
    if (c.next == ActionType::Idle2) {
      EXPECT_TRUE(playing(a, "idle02"));
      // Two more seconds, twice the length of Out's clip, show that Idle2 does not run out by
      // itself.
      step(100);
      EXPECT_EQ(a->getCurStatusType(), ActionType::Idle2) << "held until another request";
      a->transSelfAction(ActionType::Idle);
      EXPECT_TRUE(a->_bCanBeHit);
    }
    engine::destroyImmediate(a->sceneObject());
  }
}

// Two cases differ here: a controller that lacks the pose's clip ends the pose on the first step,
// while no controller at all gives it a default length of 2 s.
TEST_F(PosesTest, AMissingClipEndsThePoseOnItsFirstStepAndNoAnimatorKeepsTheDefaults) {
  engine::AnimatorController bare;
  bare.addClip("idle", 1, true);
  bare.addState(0, "idle", "idle");
  engine::SceneObject* go = makeUnitObject("bare", Vec3(0), "Monster");
  // The controller is replaced before the Actor is added and the object activated, so the actor
  // starts out with an animator that knows only "idle".
  go->getComponent<engine::Animator>()->setController(&bare);
  Actor* a = go->addComponent<Actor>();
  go->setActive(true);
  a->transSelfAction(ActionType::Enter);
  step();
  EXPECT_TRUE(a->IsIdle());
  // The animator was given the address of a local controller, so the object is removed while that
  // controller still exists.
  engine::destroyImmediate(go);

  // A model without a controller plays nothing: the default length.
  engine::SceneObject* plain = makeUnitObject("plain", Vec3(0), "Monster");
  plain->getComponent<engine::Animator>()->setController(nullptr);
  Actor* b = plain->addComponent<Actor>();
  plain->setActive(true);
  b->transSelfAction(ActionType::Enter);
  // 99 steps are 1.98 s, just inside the default length; the two after them make 2.02 s, just past
  // it.
  step(99);
  EXPECT_EQ(b->getCurStatusType(), ActionType::Enter) << "2 s without an animator";
  step(2);
  EXPECT_TRUE(b->IsIdle());
}

}  // namespace
