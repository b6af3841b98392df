// Skills and their steps: usability, cost, range, animation length, the frame step and its end,
// cooldown reports, the actor's skill table and wind-up bar, and skills built by Lua.
#include <gtest/gtest.h>

#include "src/battle/ActionMrg.h"
#include "engine/lua/LuaBind.h"
#include "engine/ui/Label.h"
#include "src/battle/PlayerController.h"
#include "src/core/LuaManager.h"
#include "src/skills/SkillBase.h"
#include "support/battle/BattleFixture.h"

using namespace tessar;
using engine::Strong;
using engine::Vec3;

namespace {
// A step kind with its own override, as the later kinds are: Lua reaches it through SkillAction.
class CountingStep : public SkillAction {
  ENGINE_CLASS(CountingStep, SkillAction)

 public:
  // Static, because Lua creates the instances and the test never holds one as a CountingStep. The
  // count outlives each test, so SetUp clears it.
  static int plays;
  // The base runs first, then the step marks itself finished. A plain SkillAction does not do this
  // by itself, which is why m_finish shows Lua reached the override.
  void OnPlay() override {
    SkillAction::OnPlay();
    ++plays;
    m_finish = true;
  }
};
int CountingStep::plays = 0;

// Puts a caster at the origin and a target 3 units away. The caster does not aim at it until a
// test calls SetTarget.
class SkillTest : public battle_testing::BattleTest {
 protected:
  void SetUp() override {
    BattleTest::SetUp();
    CountingStep::plays = 0;
    // Registered on the Lua state that LuaManager holds now, so it comes after the base SetUp and
    // before any script names the kind.
    engine::lua::registerClass<CountingStep>(tessar::LuaManager::Instance()->Lua()->L());
    caster = spawn("caster", Vec3(0, 0, 0));
    target = spawn("target", Vec3(3, 0, 0));
  }
  // The returned reference and the caster's table share the skill, so it stays valid for the test
  // even if the table drops it.
  Strong<SkillBase> skill(int id, bool normal = false) {
    auto s = engine::makeShared<SkillBase>();
    s->m_skillID = id;
    s->m_bNormalSkill = normal;
    caster->AddSkill(id, s.get());
    return s;
  }
  Actor* caster = nullptr;
  Actor* target = nullptr;
};

// The consume type picks the attribute and the refusal code: 1 is hp with 7, 2 is mp with 8, 3 is
// energy with 9. Types 0 and 7 cost nothing and give 0. With a cost of 5, 4.99 mp counts as 4 and
// is refused, while exactly 5 is enough.
TEST_F(SkillTest, CostsAreCheckedOnTheTruncatedAttributeAndPaidUnclamped) {
  struct Case {
    int type;
    const char* attr;
    float have;
    int code;
  } cases[] = {{2, "mp", 4.99f, 8}, {2, "mp", 5, 0}, {1, "hp", 4.9f, 7}, {3, "energy", 1, 9}, {0, "mp", 0, 0}, {7, "mp", 0, 0}};
  auto s = skill(1);
  s->m_consumeValue = 5;
  for (auto& c : cases) {
    s->m_consumeType = c.type;
    caster->setAttrValue(c.attr, c.have);
    EXPECT_EQ(s->isMagicEnough(), c.code) << c.type << " with " << c.have;
  }
  // The loop left the type at 7, which costs nothing.
  s->m_consumeType = 2;
  caster->setAttrValue("mp", 5);
  // Reset pays without asking isMagicEnough first: 5 - 5 = 0, then 0 - 5 = -5. A caller that must
  // not overdraw has to check beforehand.
  s->Reset();
  EXPECT_EQ(caster->getAttrValue("mp"), 0);
  s->Reset();
  EXPECT_EQ(caster->getAttrValue("mp"), -5) << "costs are not clamped";
  EXPECT_EQ(callCount("Battle.refreshMp"), 2);
}

TEST_F(SkillTest, CooldownTargetAndRangeDecideUsability) {
  auto s = skill(1);
  // There is no tolerance: the smallest rest of a cooldown blocks the skill.
  s->m_cd = 0.001f;
  EXPECT_FALSE(s->canUseSkill());
  s->m_cd = 0;
  EXPECT_TRUE(s->canUseSkill());
  s->m_bRequireTarget = true;
  EXPECT_FALSE(s->canUseSkill()) << "no target";
  // Ten units up, but exactly 3 away on the ground, which equals the reach set below. The limit
  // itself counts as in range.
  target->sceneObject()->setPosition(Vec3(3, 10, 0));
  caster->SetTarget(target->sceneObject());
  s->m_skillDis = 3;
  EXPECT_TRUE(s->isInRange()) << "height does not count";
  caster->sceneObject()->setLocalScale(Vec3(0.5f));
  // Reset takes over the new scale, so the reach becomes 3 x 0.5 = 1.5 and the target at 3 falls
  // outside.
  s->Reset();
  EXPECT_FALSE(s->isInRange()) << "range scales with the caster's scale at the last cast";
}

// A normal attack divides its clip's length by the attack speed, 1.2 / 1.5 = 0.8, and another
// skill keeps 1.2. Speeds of zero, below zero or not a number leave the length undivided. A
// missing clip gives 0.2.
TEST_F(SkillTest, AnimationLengthFollowsAttackSpeedForNormalAttacksOnly) {
  struct Case {
    const char* anim;
    bool normal;
    const char* atkSpeed;
    float len;
  } cases[] = {{"attack_01", true, "1.5", 0.8f}, {"attack_01", false, "1.5", 1.2f}, {"missing", true, "1.5", 0.2f},
               {"attack_01", true, "0", 1.2f},   {"attack_01", true, "-2", 1.2f},   {"attack_01", true, "nan", 1.2f}};
  auto s = skill(1);
  for (auto& c : cases) {
    s->m_animName = c.anim;
    s->m_bNormalSkill = c.normal;
    // Attributes are held as text, so writing to the table directly lets the test enter a value
    // such as "nan".
    caster->m_attr["atk_speed"] = c.atkSpeed;
    EXPECT_NEAR(s->GetAnimDuration(), c.len, 1e-5f) << c.anim << " " << c.atkSpeed;
  }
  EXPECT_TRUE(log.contains(engine::LogKind::Warning, "atk_speed")) << "a bad attack speed is warned";
}

TEST_F(SkillTest, TheFrameStepStartsEveryStepAndEndsWhenAllFinished) {
  auto s = skill(1);
  EXPECT_TRUE(s->UpdateAction(0.02f)) << "no steps: finished at once";
  auto plain = engine::makeShared<SkillAction>();
  s->AddAction(plain.get());
  s->Reset();
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(s->UpdateAction(0.02f)) << "a base step never finishes by itself";
  // Interrupt marks the step as finished, which is what lets the skill's frame step report its
  // end.
  plain->Interrupt();
  EXPECT_TRUE(s->UpdateAction(0.02f));
  plain->OnReset();
  EXPECT_FALSE(plain->m_start || plain->m_finish || plain->m_finishEvent) << "fresh again";
}

TEST_F(SkillTest, ChainingCountsFinishedStepsThatAreNotPlainEffects) {
  auto s = skill(1);
  EXPECT_TRUE(s->isSkillEnd()) << "an idle skill has ended";
  // Set by hand without a cast, because a skill that is not playing counts as ended whatever its
  // steps say.
  s->m_isPlaying = true;
  auto a = engine::makeShared<SkillAction>();
  auto b = engine::makeShared<SkillAction>();
  s->m_listAction = {a, b};
  // One finished step of two is not enough; the skill ends only with the second.
  a->m_finish = true;
  EXPECT_FALSE(s->isSkillEnd());
  b->m_finish = true;
  EXPECT_TRUE(s->isSkillEnd());
  s->m_bNormalSkill = false;
  // With the normal flag off, the type alone decides here: 6 can be interrupted and 0 cannot.
  s->m_skillType = 6;
  EXPECT_TRUE(s->canInterrput(123));
  s->m_skillType = 0;
  EXPECT_FALSE(s->canInterrput(123));
}

TEST_F(SkillTest, ASkillEndsThroughTheActorsStepAndTellsTheCaster) {
  auto s = skill(4);
  s->Reset();
  EXPECT_TRUE(s->m_isPlaying);
  EXPECT_EQ(callCount("Battle.onUseSkill"), 1);
  // The test never calls UpdateAction itself; the caster's own frame step does, and it ends a
  // skill without steps.
  step(1);
  EXPECT_FALSE(s->m_isPlaying) << "no steps: ended on its first frame";
}

// Three skills start with the same 0.03 s left, but only the hero's non-normal one may report. An
// exact count of 1 after the first step therefore rules out both others.
TEST_F(SkillTest, CooldownsReportOnceBelowZeroForTheHerosNonNormalSkillsOnly) {
  auto* hero = spawn<PlayerController>("hero", Vec3(-2, 0, 0), "Player");
  auto fire = engine::makeShared<SkillBase>();
  fire->m_skillID = 20;
  fire->m_maxCd = 3;
  // Steps of 0.02 take it to 0.01 and then to -0.01. Both are reported, and from then on the skill
  // is silent.
  fire->m_cd = 0.03f;
  auto normal = engine::makeShared<SkillBase>();
  normal->m_skillID = 21;
  normal->m_bNormalSkill = true;
  normal->m_cd = 0.03f;
  hero->AddSkill(20, fire.get());
  hero->AddSkill(21, normal.get());
  auto monsterSkill = skill(22);
  monsterSkill->m_cd = 0.03f;
  clearCalls();
  step(1);
  ASSERT_EQ(callCount("Battle.refreshSkillCd"), 1);
  auto args = callArgs("Battle.refreshSkillCd");
  EXPECT_EQ(args[0].asNumber(), 20);
  EXPECT_NEAR(args[1].asNumber(), 0.01, 1e-6);
  step(1);
  EXPECT_EQ(callCount("Battle.refreshSkillCd"), 2);
  EXPECT_NEAR(callArgs("Battle.refreshSkillCd")[1].asNumber(), -0.01, 1e-6) << "the last report may be below 0";
  step(1);
  EXPECT_EQ(callCount("Battle.refreshSkillCd"), 2) << "then no more";
}

TEST_F(SkillTest, TheActorsUsabilityAsksEveryOtherSkill) {
  auto a = skill(1);
  auto b = skill(2);
  b->m_isPlaying = true;
  // The step is unfinished, so b counts as still running; with an empty list it would have nothing
  // left to wait for.
  b->m_listAction = {engine::makeShared<SkillAction>()};
  EXPECT_FALSE(caster->canUseSkill(a.get())) << "b plays and cannot be cut";
  b->m_skillType = 6;
  EXPECT_TRUE(caster->canUseSkill(a.get()));
  auto normal = skill(3, true);
  caster->updateNormalSkill(normal.get());
  // The pick is random, so one draw could miss the normal attack by luck. Twenty draws make that
  // unlikely.
  for (int i = 0; i < 20; ++i) EXPECT_NE(caster->getCanUseRandomSkillId(), 3) << "never the normal attack";
  // Unlike the random pick, this one may return the normal attack.
  EXPECT_EQ(caster->getCanUseSkillId(), 3);
}

TEST_F(SkillTest, UnknownIdsAreRefusedAndLogged) {
  EXPECT_EQ(caster->playSkill(77), 0);
  EXPECT_TRUE(log.contains(engine::LogKind::Warning, "no such skill"));
  // The id is set directly, with no such skill in the table. CreateCurSkill then returns null and
  // also clears the id, so the unknown one is not tried again.
  caster->m_curSkillId = 78;
  EXPECT_EQ(caster->CreateCurSkill(), nullptr);
  EXPECT_EQ(caster->m_curSkillId, 0);
  EXPECT_TRUE(log.contains(engine::LogKind::Warning, "has no skill 78"));
}

// The returned number is the length of the skill's animation. Lua receives the id, the caster and
// the target as an actor, although SetTarget was given a scene object.
TEST_F(SkillTest, PlaySkillTellsLuaThenCasts) {
  auto s = skill(5);
  s->m_animName = "attack_01";
  caster->SetTarget(target->sceneObject());
  EXPECT_NEAR(caster->playSkill(5), 1.2f, 1e-5f);
  auto args = callArgs("Battle.playSkillCallLua");
  ASSERT_EQ(args.size(), 3u);
  EXPECT_EQ(args[0].asNumber(), 5);
  EXPECT_EQ(args[1].asObject(), caster);
  EXPECT_EQ(args[2].asObject(), target);
  EXPECT_TRUE(s->m_isPlaying);
}

TEST_F(SkillTest, AGoneCasterIsLoggedAndTheSkillStaysQuiet) {
  // Never added to an actor, so the skill has no caster. UpdateAction still answers true, so
  // whoever waits for its end is not held up. Three calls meet the missing caster, but the log
  // gets one entry.
  auto s = engine::makeShared<SkillBase>();
  s->m_skillID = 9;
  EXPECT_FALSE(s->canUseSkill());
  s->Reset();
  EXPECT_FALSE(s->m_isPlaying) << "Reset does nothing";
  EXPECT_TRUE(s->UpdateAction(0.02f)) << "nothing can play";
  EXPECT_EQ(log.count("caster of skill 9"), 1) << "logged once";
}

TEST_F(SkillTest, ALuaBuiltSkillSurvivesAFullCollectionWhileHeld) {
  setGlobal("caster", caster);
  lua("local s = Fake.makeSkill(30, caster, {m_maxCd = 2, steps = {'CountingStep', 'SkillAction'}})");
  // The script's local is gone by now, so only the caster's table holds the skill. Two collections
  // are needed because Lua frees an object with a finalizer only in the cycle after the finalizer
  // has run.
  lua("collectgarbage('collect'); collectgarbage('collect')");
  SkillBase* s = caster->skillById(30);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->m_listAction.size(), 2u);
  EXPECT_EQ(s->m_maxCd, 2);
  // A step held as SkillAction reaches its kind's override from Lua.
  lua("local st = caster.m_skill[30].m_listAction[1]; st:OnReset(); st:OnPlay()");
  EXPECT_EQ(CountingStep::plays, 1);
  EXPECT_TRUE(lua("return caster.m_skill[30].m_listAction[1].m_finish")[0].asBool());
  // A weak handle, so that the test itself does not keep the skill alive through the next
  // collection.
  engine::Handle<SkillBase> weak(s);
  lua("caster.m_skill[30] = nil; collectgarbage('collect'); collectgarbage('collect')");
  EXPECT_FALSE(weak) << "released once neither Lua nor the table holds it";
}

TEST_F(SkillTest, AWindUpOfZeroAttacksAtOnceAndAnInterruptedOneLeavesTheFullCooldown) {
  // A plain ActionBase takes the place of the attack state, so entering Attack can be observed
  // without the skill being played.
  ActionMrg::registerState<ActionBase>(ActionType::Attack);
  auto s = skill(6);
  s->m_maxCd = 4;
  // The answer holds the wind-up time and the text for the bar. A time of 0 skips the bar and
  // attacks inside the call.
  setReturn("Battle.getSkillWarningTime", "{0, 'now'}");
  caster->showSkillWarning(6);
  EXPECT_EQ(caster->getCurStatusType(), ActionType::Attack);
  EXPECT_FALSE(caster->m_uSkillWarning);
  caster->transSelfAction(ActionType::Idle);
  setReturn("Battle.getSkillWarningTime", "{0.5, 'Fire!'}");
  caster->showSkillWarning(6);
  caster->showSkillWarning(6);  // a second wind-up while the bar loads
  ASSERT_TRUE(settle());
  ASSERT_TRUE(caster->m_uSkillWarning);
  int bars = 0;
  // Counts the bar and any sibling of the same name, which would show that the second request had
  // loaded another.
  for (auto* c : caster->m_uSkillWarning->parent()->children()) bars += c->name() == caster->m_uSkillWarning->name();
  EXPECT_EQ(bars, 1) << "one bar";
  EXPECT_EQ(caster->m_uSkillWarning->parent()->name(), "UI/Battle/UIBattle");
  // The interruption costs the full m_maxCd of 4 although nothing was cast. The bar is hidden, not
  // destroyed.
  caster->interruptSkillWarning();
  EXPECT_EQ(s->m_cd, 4);
  EXPECT_FALSE(caster->m_uSkillWarning->activeSelf());
  setMissing("Battle.getSkillWarningTime");
  caster->transSelfAction(ActionType::Idle);
  // The interruption above left the cooldown at 4, so it is cleared before the next wind-up.
  s->m_cd = 0;
  caster->showSkillWarning(6);
  EXPECT_EQ(caster->getCurStatusType(), ActionType::Attack) << "no time given is a time of 0";
}

TEST_F(SkillTest, AWindUpCountsDownThenAttacks) {
  ActionMrg::registerState<ActionBase>(ActionType::Attack);
  auto s = skill(6);
  s->m_maxCd = 4;
  setReturn("Battle.getSkillWarningTime", "{0.1, 'Fire!'}");
  caster->showSkillWarning(6);
  ASSERT_TRUE(settle());
  ASSERT_TRUE(caster->m_uSkillWarning);
  auto* label = caster->m_uSkillWarning->findChild("Label")->getComponent<engine::Label>();
  EXPECT_EQ(label->text(), "Fire!");
  EXPECT_TRUE(caster->m_bSkillWarning);
  // 0.1 s are five steps; the sixth allows for rounding in the sum of the steps.
  step(6);
  EXPECT_EQ(caster->getCurStatusType(), ActionType::Attack);
  EXPECT_FALSE(caster->m_bSkillWarning);
  // A completed wind-up leaves the full cooldown too, just as an interrupted one does.
  EXPECT_EQ(s->m_cd, 4);
}
}  // namespace

namespace {
// A step kind that loads an effect for itself, as the effect steps do.
class LoadingStep : public SkillAction {
  ENGINE_CLASS(LoadingStep, SkillAction)

 public:
  // Counts the loads whose callback really ran. It is static so that it can still be read after
  // the step itself is gone.
  static int arrived;
  static std::string asset;
  void OnPlay() override {
    SkillAction::OnPlay();
    // The callback is handed the step and the caster, so it captures nothing that could be gone by
    // the time the asset arrives.
    loadAsset(asset, [](SkillAction&, Actor&, engine::Object&) { ++arrived; });
  }
};
int LoadingStep::arrived = 0;
std::string LoadingStep::asset;

class StepLoadTest : public SkillTest {};

TEST_F(StepLoadTest, AStepsLoadHoldsTheStepRechecksTheCasterAndSkipsAMissingAsset) {
  LoadingStep::arrived = 0;
  LoadingStep::asset = "Arts/FX/Prefab/hit/flash";
  loader->AddAssetInfo(LoadingStep::asset, true);  // answered in a later frame
  engine::Handle<SkillAction> weak;
  {
    auto s = engine::makeShared<SkillBase>();
    s->m_skillID = 40;
    // Set directly and not through AddSkill, so that the caster's table does not hold the skill
    // and the end of the block really releases it.
    s->m_attacker = caster;
    auto st = engine::makeShared<LoadingStep>();
    // The step's link to its skill does not keep the skill alive. That is why the pending load can
    // hold the step while the skill, and with it the way to the caster, is gone.
    st->m_skill = s.get();
    weak = st.get();
    st->OnPlay();
  }  // the skill and the step are dropped while the load is in flight
  EXPECT_TRUE(weak) << "the pending load holds the step";
  ASSERT_TRUE(settle());
  EXPECT_EQ(LoadingStep::arrived, 0) << "its skill is gone, so is its caster: nothing is applied";
  EXPECT_FALSE(weak) << "released once the answer came";

  // This time the skill is in the caster's table and stays held, so the answer finds its caster
  // and the callback runs.
  auto s = engine::makeShared<SkillBase>();
  s->m_skillID = 41;
  caster->AddSkill(41, s.get());
  auto st = engine::makeShared<LoadingStep>();
  st->m_skill = s.get();
  st->OnPlay();
  ASSERT_TRUE(settle());
  EXPECT_EQ(LoadingStep::arrived, 1);
  LoadingStep::asset = "Arts/FX/Prefab/none/such";
  // The same step plays again with a path that has no asset. The callback is skipped, the count
  // stays at 1, and a warning is logged.
  st->OnPlay();
  ASSERT_TRUE(settle());
  EXPECT_EQ(LoadingStep::arrived, 1);
  EXPECT_TRUE(log.contains(engine::LogKind::Warning, "did not load"));
}
}  // namespace
