// The actor's attribute table, creation, target rules and the fixed order of its physics step.
#include <gtest/gtest.h>

#include "engine/anim/AnimationClip.h"
#include "engine/render/ParticleSystem.h"
#include "src/battle/ActionBase.h"
#include "src/battle/ActionMrg.h"
#include "src/dungeon/Room.h"
#include "src/units/BaseAI.h"
#include "src/units/PetController.h"
#include "src/battle/PlayerController.h"
#include "src/skills/SkillBase.h"
#include "src/units/CSBuffBase.h"
#include "support/battle/BattleFixture.h"

using namespace tessar;
using engine::Vec3;

namespace {
// These tests drive actors, and the skills, buffs and AI attached to them, through the step loop
// of the fixture, and check the state that is left. A test spawns an actor, writes its fields
// directly, calls step(n) and reads the result; one step is 0.02 s, so times become step counts.
// Effects and windows load asynchronously, so settle() has to come before they are examined. Calls
// into Lua go to recorded fakes, which callCount and callArgs read back. Attributes are kept as
// text in m_attr, and both C++ and Lua work on that one table.
class ActorTest : public battle_testing::BattleTest {};

// The two speed attributes start at 1 and the others at 0. A name outside the table also reads 0,
// so a misspelt attribute cannot be told from an empty one by its value.
TEST_F(ActorTest, AFreshActorHasItsThirtySixAttributes) {
  Actor* a = spawn("m1", Vec3(1, 0, 0));
  ASSERT_EQ(a->m_attr.size(), 36u);
  for (auto& n : Actor::attributeNames())
    EXPECT_EQ(a->getAttrValue(n), (n == "atk_speed" || n == "speed") ? 1.f : 0.f) << n;
  EXPECT_EQ(a->getAttrValue("not_an_attribute"), 0.f);
}

TEST_F(ActorTest, AttributesAreWrittenAsSevenDigitText) {
  Actor* a = spawn("m1", Vec3(1, 0, 0));
  // Seven significant digits are kept without trailing zeros. 12345678 has eight digits before the
  // point, so it is rounded and switches to exponent form, 1.234568E+07.
  struct Case {
    float in;
    const char* text;
  } cases[] = {{0.12345678f, "0.1234568"}, {12, "12"}, {0.5f, "0.5"}, {12345678, "1.234568E+07"}, {-3.25f, "-3.25"}};
  for (auto& c : cases) {
    a->setAttrValue("hp", c.in);
    EXPECT_EQ(a->m_attr["hp"], c.text);
  }
  // The text is the only store, so rounding is permanent: 0.12345678 reads back as 0.1234568.
  a->setAttrValue("hp", 0.12345678f);
  EXPECT_FLOAT_EQ(a->getAttrValue("hp"), 0.1234568f);
}
}  // namespace

// ---- the step update and its visuals ----

namespace {
class StepTest : public battle_testing::BattleTest {
 protected:
  void SetUp() override {
    BattleTest::SetUp();
    a = spawn("m1", Vec3(1, 0, 1));
  }
  Actor* a = nullptr;
};

// Counts how often the actor's step reaches its AI, which makes a frozen step visible as an
// unchanged number.
class CountingAI : public BaseAI {
  ENGINE_CLASS(CountingAI, BaseAI)

 public:
  int steps = 0;
  void doUpdate(float) override { ++steps; }
};

TEST_F(StepTest, PauseAndDeathFreezeCooldownsBuffsStateAndAI) {
  auto s = engine::makeShared<SkillBase>();
  s->m_skillID = 1;
  s->m_cd = 1;
  a->AddSkill(1, s.get());
  auto* b = new CSBuffBase(a, 5, "nil", "nil");
  b->resetData(0.5f, BuffType::Sign);
  a->m_buffs.emplace_back(b);
  auto ai = engine::makeShared<CountingAI>();
  a->m_baseAi = ai;
  // One step takes 0.02 s off the cooldown of 1, giving 0.98, and runs the AI once. These are the
  // values that must survive both freezes below.
  step(1);
  EXPECT_FLOAT_EQ(s->m_cd, 0.98f);
  EXPECT_EQ(ai->steps, 1);
  battle->setPause(true);
  step(10);
  EXPECT_FLOAT_EQ(s->m_cd, 0.98f);
  EXPECT_EQ(ai->steps, 1);
  // The pause is lifted before the actor dies, so the second freeze can come only from m_death.
  battle->setPause(false);
  a->m_death = true;
  step(10);
  EXPECT_FLOAT_EQ(s->m_cd, 0.98f);
  EXPECT_EQ(ai->steps, 1);
  EXPECT_EQ(a->m_buffs.size(), 1u);
}

// A sign buff with the timed step, so the buff list shows its end.
class TimedBuff : public CSBuffBase {
  ENGINE_CLASS(TimedBuff, CSBuffBase)

 public:
  using CSBuffBase::CSBuffBase;
  TimedBuff() = default;
  // Passes the step's time on to timedStep and returns its answer unchanged, so the buff list
  // learns from it when the time is up.
  bool doUpdate(float dt) override { return timedStep(dt); }
};

TEST_F(StepTest, BuffsEndWhenTheirTimeIsUpAndADurationOfZeroIsFiveSeconds) {
  auto* b = new TimedBuff(a, 9, "nil", "nil");
  b->resetData(0, BuffType::Sign);
  EXPECT_EQ(b->maxDur, 5);
  // The same buff object is refilled with 0.05 s, replacing the 5 s. Two steps use 0.04 s and
  // leave it in the list; the third reaches 0.06 s and removes it.
  b->resetData(0.05f, BuffType::Immune);
  EXPECT_EQ(b->eBuffType, BuffType::Immune) << "a refill rewrites the type";
  a->m_buffs.emplace_back(b);
  EXPECT_TRUE(a->isImmuneBuff());
  EXPECT_EQ(a->getBuffById(9), b);
  step(2);
  EXPECT_EQ(a->m_buffs.size(), 1u);
  step(1);
  EXPECT_TRUE(a->m_buffs.empty());
}

TEST_F(StepTest, BuffEffectsAttachAtTheirPointsScaledByTheActor) {
  auto* bone = engine::SceneObject::create("Bip01", a->sceneObject());
  a->sceneObject()->setLocalScale(Vec3(2));
  // Paths and attach points are both lists split at '|' and are matched by position: the ring goes
  // to Bip01, the spark to the second name.
  auto* b = new CSBuffBase(a, 3, "buff/ring|buff/spark", "");
  a->m_buffs.emplace_back(b);
  b->doStart("buff/ring|buff/spark", "Bip01|nowhere");
  ASSERT_TRUE(settle());
  ASSERT_EQ(b->uEffects.size(), 2u);
  EXPECT_EQ(b->uEffects[0]->parent(), bone);
  EXPECT_EQ(b->uEffects[1]->parent(), a->sceneObject()) << "a point naming no child: the actor";
  // The actor's scale of 2 reaches both the effect object and the start size of its particles.
  EXPECT_EQ(b->uEffects[0]->localScale(), Vec3(2));
  auto* ps = b->uEffects[0]->getComponentInChildren<engine::ParticleSystem>(true);
  EXPECT_FLOAT_EQ(ps->startSize, 2);
  // A handle reads null once its object is destroyed, which a raw pointer could not show, so it is
  // taken before cleanBuff.
  engine::Handle<engine::SceneObject> eff = b->uEffects[0];
  a->cleanBuff();
  step(1);
  EXPECT_FALSE(eff) << "the end destroys the effects";
  EXPECT_TRUE(a->m_buffs.empty());
}

// Five seconds are 250 steps of 0.02 s, so 249 steps (4.98 s) must still report nothing.
TEST_F(StepTest, TheHerosPositionIsReportedEveryFiveSecondsInANormalDungeon) {
  auto* hero = spawn<PlayerController>("hero", Vec3(0), "Player");
  hero->m_actorType = ActorType::Player;
  hero->m_bInNormalDungeon = true;
  step(249);
  EXPECT_EQ(callCount("Battle.sendPlayerPos2Server"), 0);
  step(1);
  EXPECT_EQ(callCount("Battle.sendPlayerPos2Server"), 0) << "no map maker: skipped";
  battle->m_mapMaker = battleObj->addComponent<MapMaker>();
  step(250);
  EXPECT_EQ(callCount("Battle.sendPlayerPos2Server"), 1);
  EXPECT_EQ(callArgs("Battle.sendPlayerPos2Server")[0].asNumber(), -1) << "no map root: node -1";
  // Ten seconds would hold two more reports, so an unchanged count shows that the flag stops them.
  hero->m_bInNormalDungeon = false;
  step(500);
  EXPECT_EQ(callCount("Battle.sendPlayerPos2Server"), 1);
}

// Target and destination exclude each other: setting one clears the other. Even a refused pet
// clears the destination, which goes from (5, 0, 5) back to zero.
TEST_F(StepTest, SetTargetRefusesPetsAndClearsTheDestination) {
  Actor* pet = spawn<PetController>("pet", Vec3(2, 0, 2));
  pet->m_actorType = ActorType::Pet;
  a->SetDestination(Vec3(5, 0, 5));
  a->SetTarget(pet->sceneObject());
  EXPECT_FALSE(a->m_target);
  EXPECT_EQ(a->m_destination, Vec3(0));
  Actor* foe = spawn("foe", Vec3(3, 0, 3));
  a->SetTarget(foe->sceneObject());
  EXPECT_EQ(a->m_target.get(), foe->sceneObject());
  a->SetDestination(Vec3(1, 0, 1));
  EXPECT_FALSE(a->m_target);
}

TEST_F(StepTest, TheTargetRingFollowsALiveTargetAndTheRunEffectFollowsMoving) {
  auto* ring = engine::SceneObject::create("ring");
  ring->setActive(false);
  a->m_selectMonsterEffect = ring;
  Actor* foe = spawn("foe", Vec3(3, 0, 3));
  a->SetTarget(foe->sceneObject());
  // The ring is shown and moved by the step, not by SetTarget. It sits 0.01 above the target's own
  // height.
  step(1);
  EXPECT_TRUE(ring->activeSelf());
  EXPECT_NEAR(ring->position().y, foe->sceneObject()->position().y + 0.01f, 1e-4f);
  // The target is still set here; its death alone is enough to hide the ring at the next step.
  foe->m_death = true;
  step(1);
  EXPECT_FALSE(ring->activeSelf());

  ASSERT_TRUE(settle());
  ASSERT_TRUE(a->m_MoveEffect) << "the run effect arrived";
  EXPECT_EQ(a->m_MoveEffect->parent(), a->sceneObject());
  a->m_actorType = ActorType::Pvp;
  // The plain base class is registered as the Move state, so the run effect is tested without any
  // real movement logic.
  ActionMrg::registerState<ActionBase>(ActionType::Move);
  a->transSelfAction(ActionType::Move, {1, 0, 1});
  step(1);
  EXPECT_TRUE(a->m_MoveEffect->activeSelf());
  a->transSelfAction(ActionType::Idle);
  step(1);
  EXPECT_FALSE(a->m_MoveEffect->activeSelf());
}

TEST_F(StepTest, BloodBarsFollowWhenShownOrWhenTheyCarryAnAIIcon) {
  // With AI type 1 there is no icon, so the bar follows only while shown. Types 2 and 4 carry an
  // icon and follow even when the blood part is hidden, as the third row shows.
  struct Case {
    int aiType;
    bool shown;
    bool follows;
    float iconX;
  } cases[] = {{1, false, false, 0}, {1, true, true, 0}, {2, false, true, 0}, {4, true, true, -50}};
  for (auto& c : cases) {
    Actor* m = spawn("m", Vec3(2, 0, 0));
    m->m_ai_type = c.aiType;
    m->Init();
    ASSERT_TRUE(settle());
    engine::SceneObject* bar = m->m_bloodPrefab.get();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->parent()->name(), "BloodContainer");
    EXPECT_FALSE(bar->findChild("UIBlood")->activeSelf()) << "hidden at first";
    bar->findChild("UIBlood")->setActive(c.shown);
    // 999 is a mark far from any followed position: if x still reads 999 after the step, the bar
    // was not moved.
    bar->setPosition(Vec3(999, 999, 0));
    step(1);
    EXPECT_EQ(bar->position().x != 999, c.follows) << "ai " << c.aiType << " shown " << c.shown;
    engine::SceneObject* icon = bar->findChild("IconSprite");
    if (c.aiType == 1) {
      EXPECT_FALSE(icon->activeSelf());
    } else {
      EXPECT_EQ(icon->localPosition().x, c.iconX);
    }
    engine::destroyImmediate(m->sceneObject());
  }
}

// Init asks for the blood bar window, but the actor is destroyed before the load finishes. The
// late window must not stay behind in any container under the UI camera.
TEST_F(StepTest, AWindowArrivingForAGoneActorIsDestroyed) {
  Actor* m = spawn("m", Vec3(2, 0, 0));
  m->Init();
  engine::destroyImmediate(m->sceneObject());
  ASSERT_TRUE(settle());
  step(1);
  int bars = 0;
  for (auto* w : uiCamera->children())
    if (auto* c = w->findChild("BloodContainer")) bars += c->childCount();
  EXPECT_EQ(bars, 0);
}

TEST_F(StepTest, ANonNumericAttributeReadsZeroAndIsLogged) {
  // Writing to the table directly goes round setAttrValue, which takes only numbers, so the bad
  // text is met at reading time.
  a->m_attr["hp"] = "lots";
  EXPECT_EQ(a->getAttrValue("hp"), 0);
  EXPECT_TRUE(log.contains(engine::LogKind::Warning, "is no number"));
}

TEST_F(StepTest, LuaSeesTheAttributeTableLiveAndTheEnumsByName) {
  setGlobal("a", a);
  // Lua may assign a number or a text; both end up as text in the same table that getAttrValue
  // parses.
  lua("a.m_attr.hp = 12.5; a.m_attr.atk = '7'");
  EXPECT_EQ(a->getAttrValue("hp"), 12.5f);
  EXPECT_EQ(a->m_attr["atk"], "7");
  a->setAttrValue("def", 3);
  EXPECT_EQ(lua("return a.m_attr.def")[0].asString(), "3");
  EXPECT_EQ(lua("local n = 0 for k, v in pairs(a.m_attr) do n = n + 1 end return n, #a.m_attr")[0].asNumber(), 36);
  // CopyValue replaces the whole table instead of merging, so 36 entries shrink to the one passed
  // in.
  lua("a:CopyValue({hp = '1'})");
  EXPECT_EQ(a->m_attr.size(), 1u);
  // Enum values compare as plain numbers in Lua. Calling the enum turns a number into a value, and
  // a number with no member, such as 12, gives nil.
  auto r = lua("return ActorType.Boss, ActorCamp.Monster, ActionType.MoveJoy, ActionType(4), ActionType(12), "
               "ENTITY_TYPE.ET_COMMON_DESTORY_ITEM, BuffType.Sheep");
  EXPECT_EQ(r[0].asNumber(), 3);
  EXPECT_EQ(r[1].asNumber(), 3);
  EXPECT_EQ(r[2].asNumber(), 11);
  EXPECT_EQ(r[3].asNumber(), 4);
  EXPECT_TRUE(r[4].isNull());
  EXPECT_EQ(r[5].asNumber(), 4);
  EXPECT_EQ(r[6].asNumber(), 21);
  EXPECT_TRUE(lua("return a.m_curAction == a.m_curAction and a.m_curAction ~= nil")[0].asBool()) << "opaque, comparable";
  EXPECT_EQ(lua("return a:getCurStatusType()")[0].asNumber(), 1);
  lua("a:transSelfAction(ActionType.Idle, {})");
  // A Lua variable can outlive its actor. Using it afterwards must raise a Lua error that says so
  // instead of reaching the dead object.
  engine::destroyImmediate(a->sceneObject());
  EXPECT_NE(luaError("return a.m_attr").find("destroyed"), std::string::npos);
}
}  // namespace

namespace {
class FootstepTest : public battle_testing::BattleTest {};

TEST_F(FootstepTest, TheHerosRunClipGetsItsTwoEventsOnceWithTimesFromLua) {
  // Key 16 answers with the text '0.25'; other keys answer with the number 7. A number is not
  // accepted as a time, so that event falls back to 0 with a warning.
  setReturn("Table.GetMixedValById", "function(a, k) if k == 16 then return '0.25' end return 7 end");
  spawn<PlayerController>("hero1", Vec3(0), "Player");
  spawn<PlayerController>("hero2", Vec3(1, 0, 0), "Player");
  engine::AnimationClip* run = controller->findClip("run");
  ASSERT_NE(run, nullptr);
  ASSERT_EQ(run->events().size(), 2u) << "the shared clip gets the events once";
  EXPECT_FLOAT_EQ(run->events()[0].time, 0);
  EXPECT_EQ(run->events()[0].functionName, "FootStepCallBack2") << "a time that is no text is 0";
  EXPECT_FLOAT_EQ(run->events()[1].time, 0.25f);
  EXPECT_TRUE(log.contains(engine::LogKind::Warning, "gave no text"));
  // Each of the two heroes asks for both times, hence 4 calls, although the second hero adds no
  // events to the clip they share.
  EXPECT_EQ(callCount("Table.GetMixedValById"), 4);
  spawn("monster", Vec3(2, 0, 0));
  EXPECT_EQ(callCount("Table.GetMixedValById"), 4) << "only the hero class sets up footsteps";
}
}  // namespace
