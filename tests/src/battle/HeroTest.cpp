// The hero (engagement, marks, twinkle, teleport, road arrow) and the touch input over injected
// touches (held interval, taps by layer and tag, joystick calls, skill buttons).
#include <gtest/gtest.h>

#include "engine/core/Input.h"
#include "engine/core/Time.h"
#include "engine/data/Layers.h"
#include "engine/physics/Colliders.h"
#include "engine/physics/Physics.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/ui/Tweens.h"
#include "src/battle/ActionAttack.h"
#include "src/battle/ActionMrg.h"
#include "src/battle/EntityController.h"
#include "src/battle/PlayerController.h"
#include "src/battle/PlayerInput.h"
#include "src/dungeon/LevelParts.h"
#include "src/skills/SkillBase.h"
#include "src/skills/TimedEffects.h"
#include "src/units/TrapController.h"
#include "support/battle/BattleFixture.h"

using namespace tessar;
using engine::SceneObject;
using engine::Vec3;

namespace {
// Every request that reaches a state, as "type" or "type:first parameter".
std::vector<std::string> requests;

// Stands in for the real states behind most action types, so a test sees what the hero asked for
// without any movement or damage running. It does nothing after doStart, so the hero stays in it
// until something requests another state.
class RecordState : public ActionBase {
  ENGINE_CLASS(RecordState, ActionBase)

 public:
  using ActionBase::ActionBase;
  void doStart(const engine::ValueArray& p) override {
    // Only the first parameter is kept, and without parameters the colon is left out too. A death
    // request therefore reads "5", while a walk reads "2:" followed by its x coordinate.
    requests.push_back(std::to_string(int(m_actionType)) + (p.empty() ? "" : ":" + p[0].toText()));
  }
};

// An attack state that remembers where it was re-aimed.
class RecordAttack : public ActionAttack {
  ENGINE_CLASS(RecordAttack, ActionAttack)

 public:
  using ActionAttack::ActionAttack;
  // Static because the state object is built inside transSelfAction, where a test cannot reach it
  // beforehand. doStart copies the value, so a change affects attacks started later and not the
  // one running.
  static bool normal;
  std::vector<Vec3> aims;
  void doStart(const engine::ValueArray& p) override {
    m_bNormalSkill = normal;
    // The prefix is written out with its colon even when no parameter came, unlike in RecordState.
    // "4:7" means an attack with skill 7.
    requests.push_back("4:" + (p.empty() ? std::string() : p[0].toText()));
  }
  // Keeps the point instead of acting on it, so a test can count how often a running cast was
  // re-aimed.
  void setDestination(const Vec3& point) override { aims.push_back(point); }
};
bool RecordAttack::normal = false;

// Fixture with one hero at the origin and a PlayerInput on the battle object. Tests either inject
// pointer input and step the world, or call the hero's and the input's methods directly. They then
// read the requests list and the recorded Lua calls.
class HeroTest : public battle_testing::BattleTest {
 protected:
  void SetUp() override {
    BattleTest::SetUp();
    requests.clear();
    RecordAttack::normal = false;
    // The length matters to the teleport tests: 1.4 s at 0.02 s a step is 70 steps, and the Lua
    // callback is expected right after that.
    controller->addClip("delivery1", 1.4f, false);
    controller->addState(0, "delivery1", "delivery1");
    for (int t = 2; t <= 11; ++t) ActionMrg::registerState<RecordState>(ActionType(t));
    // Registered after the loop, which has already put RecordState on the attack type. In the
    // other order the plain recorder would replace this one and the cast to RecordAttack would
    // fail.
    ActionMrg::registerState<RecordAttack>(ActionType::Attack);
    input = battleObj->addComponent<PlayerInput>();
    heroObj = makeUnitObject("player", Vec3(0, 0, 0), "Player");
    hero = heroObj->addComponent<PlayerController>();
    heroObj->setActive(true);
    hero->Init();
    battle->SetPlayer(heroObj);
    step(12);  // the input's 0.2 s set-up
    // Waits for the effects that Init requested. They arrive later, and the tests read the mark
    // members straight away.
    ASSERT_TRUE(settle());
    // Drops whatever the set-up itself recorded, so each test counts requests and Lua calls from
    // zero.
    requests.clear();
    clearCalls();
  }

  Actor* monster(const std::string& name, const Vec3& pos, ActorCamp camp = ActorCamp::Monster) {
    Actor* m = spawn(name, pos);
    m->m_actorCamp = camp;
    return m;
  }
  // Presses the primary pointer over a world point for one frame (and keeps it held).
  void press(const Vec3& world) {
    // Projects through the main camera, so the input's ray back from that screen position passes
    // through the same world point.
    Vec3 screen = engine::Camera::main()->worldToScreenPoint(world);
    engine::Input::pressMouse(0, engine::Vec2(screen.x, screen.y));
  }
  // Moves the pointer without pressing. Tests that use it call DoLateUpdate themselves, so the
  // held interval plays no part in the result.
  void pointAt(const Vec3& world) {
    Vec3 screen = engine::Camera::main()->worldToScreenPoint(world);
    engine::Input::setMousePosition(engine::Vec2(screen.x, screen.y));
  }
  // The input notices a release on its next frame, so a test has to step once before a following
  // press counts as a fresh touch.
  void release() { engine::Input::releaseMouse(0, engine::Input::mousePosition()); }
  // Adds the skill under its id, so PlaySkill finds it on the hero and does not ask Lua to create
  // it. The range is also the reach within which a target is searched.
  SkillBase* skill(int id, bool requireTarget, float range) {
    auto* s = new SkillBase();
    s->m_skillID = id;
    s->m_bRequireTarget = requireTarget;
    s->m_skillDis = range;
    hero->AddSkill(id, s);
    return s;
  }
  // An empty string means nothing was requested, which is why the case tables use "" for "no
  // order".
  std::string last() const { return requests.empty() ? "" : requests.back(); }

  PlayerInput* input = nullptr;
  SceneObject* heroObj = nullptr;
  PlayerController* hero = nullptr;
};

// ---- the hero ----

TEST_F(HeroTest, InitSetsTheHeroUpWithFourFreeAttackPointsAndItsMarks) {
  EXPECT_EQ(hero->m_uniqueId, "1");
  EXPECT_EQ(hero->m_monsterId, 1);
  EXPECT_FLOAT_EQ(hero->m_high, 0.4f);
  EXPECT_FLOAT_EQ(hero->m_bloodLabelHigh, 2.1f);
  ASSERT_EQ(hero->m_attackPoints.size(), 4u);
  // The point at index 1 lies 0.6 straight ahead of the hero along z.
  EXPECT_EQ(hero->m_attackPoints[1], Vec3(0, 0, 0.6f));
  EXPECT_EQ(hero->m_attackPointTarget.size(), 4u);
  EXPECT_EQ(hero->m_actorType, ActorType::Player);
  ASSERT_TRUE(hero->m_XunLuEff && hero->m_AutoAIEff && hero->m_twinkleEffect && hero->m_DeliveryEffect);
  EXPECT_EQ(hero->m_XunLuEff->parent(), heroObj);
  EXPECT_EQ(hero->m_XunLuEff->localPosition(), Vec3(0, 1.89f, 0));
  EXPECT_FALSE(hero->m_XunLuEff->activeSelf());
  // The twinkle hangs under the UI camera and not under the hero, so destroying the hero's object
  // does not remove it through the hierarchy.
  EXPECT_EQ(hero->m_twinkleEffect->parent(), uiCamera);
  EXPECT_FALSE(hero->m_twinkleEffect->activeSelf());
  // The see-through occluder test, added unless the object carries one.
  EXPECT_EQ(heroObj->getComponents<ObstructTransparent>().size(), 1u);
  SceneObject* other = makeUnitObject("other", Vec3(3, 0, 3), "Player");
  ObstructTransparent* own = other->addComponent<ObstructTransparent>();
  other->addComponent<PlayerController>()->Init();
  auto kept = other->getComponents<ObstructTransparent>();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0], own);
  // A holder destroyed reads as a free point.
  Actor* m = monster("m1", Vec3(2, 0, 0));
  hero->m_attackPointTarget[0] = m->sceneObject();
  engine::destroy(m->sceneObject());
  // The destruction takes effect during the step. After it the handle tests false, so the slot
  // needs no explicit clearing.
  step(1);
  EXPECT_FALSE(hero->m_attackPointTarget[0]);
}

TEST_F(HeroTest, UseNormalSkillEngagesOnlyEnemiesAndEntitiesFromIdleOrMove) {
  struct Case {
    const char* what;
    Vec3 at;
    ActorCamp camp;
    bool entity;
    std::string expect;
  } cases[] = {
      {"an enemy in reach is attacked with the normal skill", Vec3(0.5f, 0, 0), ActorCamp::Monster, false, "4:7"},
      {"an enemy out of reach is pursued", Vec3(5, 0, 0), ActorCamp::Monster, false, "3:"},
      {"an ally is left alone", Vec3(0.5f, 0, 0), ActorCamp::Camp_A, false, ""},
      {"an entity in reach is attacked whatever its camp", Vec3(0.5f, 0, 0), ActorCamp::Camp_A, true, "4:7"},
  };
  // This id is the 7 in the expected "4:7".
  hero->m_normalSkillId = 7;
  int n = 0;
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row starts from Idle, one of the states from which the hero may engage. Without this,
    // the pursuit or attack left by the row before would block the next one.
    hero->transSelfAction(ActionType::Idle);
    requests.clear();
    SceneObject* t;
    if (c.entity) {
      t = SceneObject::create("e" + std::to_string(n++));
      t->setPosition(c.at);
      t->addComponent<EntityController>();
    } else {
      t = monster("m" + std::to_string(n++), c.at, c.camp)->sceneObject();
    }
    hero->m_target = t;
    hero->useNormalSkill();
    std::string got = last();
    // The parameter of a pursuit differs from target to target, so only the type prefix is
    // compared.
    if (got.rfind("3:", 0) == 0) got = "3:";
    EXPECT_EQ(got, c.expect);
    // Removes this row's target so that it cannot stand in the way of the next one, which may use
    // the same spot.
    engine::destroy(t);
    step(1);
  }
}

// With no target set, the hero takes one from m_BeAtks in list order. Here a is dead, so b is
// taken. All three stand 5 or more away, out of reach, so the order is a pursuit and not an
// attack.
TEST_F(HeroTest, UseNormalSkillPicksTheFirstLiveAttackerAndIgnoresOtherStates) {
  Actor* a = monster("a", Vec3(5, 0, 0));
  Actor* b = monster("b", Vec3(6, 0, 0));
  Actor* c = monster("c", Vec3(7, 0, 0));
  a->m_death = true;
  hero->m_BeAtks = {a, b, c};
  hero->useNormalSkill();
  EXPECT_EQ(hero->m_target.get(), b->sceneObject());
  EXPECT_EQ(last().substr(0, 2), "3:");
  // Pursuing, attacking or back-to-town: nothing more is asked.
  for (ActionType t : {ActionType::Pursuit, ActionType::Attack}) {
    // Puts the state in place directly and clears the record afterwards, so an entry found later
    // can only come from useNormalSkill.
    hero->m_curAction = ActionMrg::create(hero, t, {});
    requests.clear();
    hero->useNormalSkill();
    EXPECT_TRUE(requests.empty()) << int(t);
  }
  hero->transSelfAction(ActionType::Idle);
  // The flag blocks the order even though the hero is idle, a state that would otherwise allow it.
  hero->m_bBackCitying = true;
  requests.clear();
  hero->useNormalSkill();
  EXPECT_TRUE(requests.empty());
}

TEST_F(HeroTest, MarksAndTwinkleFollowTheirRules) {
  hero->showXunLuEff(true);
  hero->showAutoAIEff(true);
  EXPECT_FALSE(hero->m_AutoAIEff->activeSelf()) << "the path mark shows, so the fight mark hides";
  hero->showXunLuEff(false);
  hero->showAutoAIEff(true);
  EXPECT_TRUE(hero->m_AutoAIEff->activeSelf());
  // An unloaded path mark counts as hidden.
  engine::destroy(hero->m_XunLuEff.get());
  // Lets the destruction finish, so that the hero's handle to the path mark reads empty in the
  // calls below.
  step(1);
  hero->showAutoAIEff(true);
  EXPECT_TRUE(hero->m_AutoAIEff->activeSelf());
  hero->showXunLuEff(true);  // no mark: nothing happens, nothing breaks
  hero->showTwinkle(true);
  EXPECT_TRUE(hero->m_twinkleEffect->activeSelf());
  hero->showTwinkle(false);
  EXPECT_FALSE(hero->m_twinkleEffect->activeSelf());
}

// This hero skips Init, so its first showTwinkle(true) starts the load. The second call comes
// while that load is pending and must not start another one.
TEST_F(HeroTest, ATwinkleAskedForTwiceDuringItsLoadLoadsOnce) {
  SceneObject* o = makeUnitObject("h2", Vec3(3, 0, 3), "Player");
  auto* h2 = o->addComponent<PlayerController>();
  o->setActive(true);
  h2->showTwinkle(false);  // before any load: nothing
  h2->showTwinkle(true);
  h2->showTwinkle(true);
  ASSERT_TRUE(settle());
  step(2);
  ASSERT_TRUE(h2->m_twinkleEffect);
  EXPECT_TRUE(h2->m_twinkleEffect->activeSelf());
  int twinkles = 0;
  // Compares by part of the name, since a loaded copy need not carry exactly the asset's name.
  // Each match adds 1.
  for (SceneObject* c : uiCamera->children()) twinkles += c->name().find("twinkleEffect") != std::string::npos;
  // One twinkle came from the fixture's hero in Init and one from h2. A double load would give 3.
  EXPECT_EQ(twinkles, 2) << "one for each hero";
}

TEST_F(HeroTest, TeleportDisablesInputIdlesPlaysAndCallsLuaAfterTheAnimation) {
  // The hero is moving first, so the IsIdle check below shows that the teleport stopped the walk.
  hero->transSelfAction(ActionType::Move, engine::ValueArray{1.0, 0.0, 1.0});
  hero->PlayDeliveryAndDoFunc("Battle", "onDelivered");
  EXPECT_FALSE(input->m_IsEnable);
  EXPECT_TRUE(hero->IsIdle());
  EXPECT_TRUE(hero->getComponent<engine::Animator>()->currentState(0).isName("delivery1"));
  bool effect = false;
  for (SceneObject* c : heroObj->children()) effect |= c->name().find("chuansongmen_02_02") != std::string::npos;
  EXPECT_TRUE(effect);
  // 69 steps are 1.38 s, just short of the 1.4 s clip. Two more reach 1.42 s, so the pair of
  // checks pins the callback to the end of the animation.
  step(69);
  EXPECT_EQ(callCount("Battle.onDelivered"), 0);
  step(2);
  EXPECT_EQ(callCount("Battle.onDelivered"), 1);
  // Two more seconds, to show that the callback runs once and does not repeat.
  step(100);
  EXPECT_EQ(callCount("Battle.onDelivered"), 1);
  EXPECT_FALSE(input->m_IsEnable) << "only Lua enables the input again";
}

TEST_F(HeroTest, TeleportWithoutItsEffectOrWithoutPlayerStillRunsAndAGoneHeroCallsNothing) {
  hero->m_DeliveryEffect.reset();
  // The teleport looks the object up by the name "player", so renaming it makes that lookup fail
  // while the hero itself is still there.
  heroObj->setName("hero");
  hero->PlayDeliveryAndDoFunc("Battle", "onDelivered");
  EXPECT_TRUE(log.contains("no object named player"));
  EXPECT_TRUE(log.contains("teleport effect has not arrived"));
  EXPECT_FALSE(input->m_IsEnable);
  // 80 steps are 1.6 s, past the clip's 1.4 s. The callback comes although both the lookup and the
  // effect failed.
  step(80);
  EXPECT_EQ(callCount("Battle.onDelivered"), 1);
  hero->PlayDeliveryAndDoFunc("Battle", "onDelivered");
  // Destroys the hero while the second teleport is still waiting. The count has to stay at 1,
  // because the pending call must not outlive its hero.
  engine::destroy(heroObj);
  step(100);
  EXPECT_EQ(callCount("Battle.onDelivered"), 1);
}

TEST_F(HeroTest, TheRoadArrowShowsThePlannedPath) {
  hero->DrawRoadArrow(Vec3(10, 0, 10));
  // The path is planned asynchronously, so the Lua call comes some steps later. The limit of 50
  // steps is one second.
  ASSERT_TRUE(stepUntil([&] { return callCount("GuideManager.ShowGuideRoadArrow") > 0; }, 50));
  // Takes the first argument of the first recorded call, a list of points, and returns its length
  // and the x and z of its last point. Lua lists start at 1.
  auto points = lua("local p = Fake.calls['GuideManager.ShowGuideRoadArrow'][1][1] return #p, p[#p].x, p[#p].z");
  EXPECT_GE(points[0].asNumber(), 2);
  EXPECT_NEAR(points[1].asNumber(), 10, 0.01);
  EXPECT_NEAR(points[2].asNumber(), 10, 0.01);
}

TEST_F(HeroTest, DeathHidesTheTwinkleAndDestructionTakesTheMarksAlong) {
  hero->showTwinkle(true);
  hero->OnDeath();
  EXPECT_TRUE(hero->m_death);
  EXPECT_FALSE(hero->m_twinkleEffect->activeSelf());
  // No colon follows, as the death state is requested without parameters.
  EXPECT_EQ(last(), "5");
  // A handle of the test's own, since the hero's member is gone once the hero is destroyed. The
  // twinkle is not a child of the hero, so its disappearance shows that the hero removes it
  // itself.
  engine::Handle<SceneObject> twinkle = hero->m_twinkleEffect;
  engine::destroy(heroObj);
  step(1);
  EXPECT_FALSE(twinkle);
}

// ---- touch input ----

TEST_F(HeroTest, AHeldTouchOrdersOncePerIntervalAndAFreshTouchAtOnce) {
  ASSERT_FLOAT_EQ(input->inputMoveInterval, 0.5f);
  step(30);  // the physics clock past one interval, so the first touch acts at once
  press(Vec3(3, 0, 3));
  step(1);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].substr(0, 2), "2:");
  step(24);  // 0.48 s held
  EXPECT_EQ(requests.size(), 1u);
  // 26 steps after the first order are 0.52 s, past the 0.5 s interval, so the held touch orders a
  // second time.
  step(2);
  EXPECT_EQ(requests.size(), 2u);
  release();
  step(1);
  // The release sets the timer back to 0. The press that follows therefore orders at once and does
  // not wait out the rest of an interval.
  EXPECT_FLOAT_EQ(input->timerMove, 0);
  press(Vec3(3, 0, 2));
  step(1);
  EXPECT_EQ(requests.size(), 3u) << "a touch after a release orders at once";
  release();
  step(1);
  // Over a widget or disabled: nothing.
  input->SetEnableState(false);
  press(Vec3(2, 0, 2));
  step(2);
  EXPECT_EQ(requests.size(), 3u);
}

TEST_F(HeroTest, TheTuningComesFromLuaAndAMissingFunctionKeepsItsDefault) {
  setReturn("Battle.getPlayerAtkNearMonsterRange", "{6}");
  // The number is returned as text here, to check that a numeric string is converted as well.
  setReturn("Battle.getPlayerAtkPropWeightAdd", "{'2.5'}");
  setMissing("Battle.getPlayerMoveInterval");
  // A second input is needed because the fixture's one read its tuning during SetUp, before these
  // overrides. This one reads them within its own first 0.2 s.
  auto* in2 = SceneObject::create("in2")->addComponent<PlayerInput>();
  step(12);
  EXPECT_FLOAT_EQ(in2->playerAtkNearMonsterRange, 6);
  EXPECT_FLOAT_EQ(in2->inputMoveInterval, 0.5f);
  EXPECT_FLOAT_EQ(in2->playerAtkPropWeightAdd, 2.5f);
  EXPECT_FLOAT_EQ(in2->playerAtkTrapWeightAdd, 0);
  EXPECT_TRUE(log.contains("Battle.getPlayerMoveInterval gave no number"));
  // A tuning function that is missing costs a log line and a default, but does not keep the input
  // from being enabled.
  EXPECT_TRUE(in2->m_IsEnable);
}

TEST_F(HeroTest, TapsResolveByLayerAndTag) {
  Actor* live = monster("live", Vec3(3, 0, 0));
  Actor* dead = monster("dead", Vec3(-3, 0, 0));
  dead->m_death = true;
  SceneObject* bare = makeUnitObject("bare", Vec3(0, 0, 3), "Monster");
  bare->setActive(true);
  auto entity = [&](const std::string& name, const Vec3& pos, const std::string& tag) {
    SceneObject* o = SceneObject::create(name);
    // Raises the centre so that the 0.8 box spans heights 0.1 to 0.9. A tap aimed at position()
    // then meets the box before the ground.
    o->setPosition(pos + Vec3(0, 0.5f, 0));
    o->setLayer(engine::Layers::nameToLayer("Entity"));
    o->setTag(tag);
    o->addComponent<engine::BoxCollider>()->setSize(Vec3(0.8f));
    return o;
  };
  SceneObject* chest = entity("chest", Vec3(-3, 0, -3), "Entity");
  chest->addComponent<EntityController>();
  SceneObject* played = entity("played", Vec3(3, 0, -3), "Entity");
  played->addComponent<EntityController>()->m_IsPlayed = true;
  SceneObject* gate = entity("gate", Vec3(-6, 0, -6), "Gate");
  auto* tween = gate->addComponent<engine::PositionTween>();
  // Starts disabled, so finding it enabled after the loop proves that the gate's tap switched it
  // on.
  tween->setEnabled(false);
  SceneObject* other = entity("other", Vec3(6, 0, -6), "Untagged");
  SceneObject* armed = entity("armed", Vec3(-6, 0, 6), "Entity");
  armed->addComponent<TrapController>();
  SceneObject* spent = entity("spent", Vec3(6, 0, 3), "Entity");
  spent->addComponent<TrapController>()->_bCanBeHit = false;

  struct Case {
    const char* what;
    Vec3 at;
    bool onlyMonster;
    bool result;
    std::string request;  // prefix of the last request, "" for none
    SceneObject* target;
  } cases[] = {
      {"the ground walks but answers false", Vec3(2, 0, 5), false, false, "2:", nullptr},
      {"the ground for the joystick orders nothing", Vec3(2, 0, 5), true, false, "", nullptr},
      {"a live monster is pursued", live->sceneObject()->position() + Vec3(0, 1, 0), false, true, "3:", live->sceneObject()},
      {"a dead monster marks the spot only", dead->sceneObject()->position() + Vec3(0, 1, 0), false, true, "", nullptr},
      {"a monster-layer object without an actor orders nothing", Vec3(0, 1, 3), false, false, "", nullptr},
      {"an entity is selected", chest->position(), false, true, "", chest},
      {"an entity for the joystick orders nothing", chest->position(), true, false, "", nullptr},
      {"a played entity is not selected", played->position(), false, true, "", nullptr},
      {"a gate starts its tween", gate->position(), false, true, "", nullptr},
      {"another tag walks to the spot", other->position(), false, true, "2:", nullptr},
      {"a trap that can be hit is selected", armed->position(), false, true, "", armed},
      {"a trap that cannot be hit is walked to", spent->position(), false, true, "2:", nullptr},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    hero->transSelfAction(ActionType::Idle);
    // Clears what the row before selected, so a target found below was set by this tap.
    hero->SetTarget(nullptr);
    requests.clear();
    pointAt(c.at);
    step(1);
    EXPECT_EQ(input->DoLateUpdate(c.onlyMonster), c.result);
    std::string got = last().substr(0, 2);
    EXPECT_EQ(got, c.request.substr(0, 2));
    // Rows with nullptr make no statement about the target.
    if (c.target) {
      EXPECT_EQ(hero->m_target.get(), c.target);
    }
  }
  EXPECT_TRUE(tween->enabled());
  EXPECT_TRUE(log.contains("without an Actor"));
}

TEST_F(HeroTest, ADeadMonsterTapShowsTheMarkClearsTheTargetAndAsksNothing) {
  Actor* dead = monster("dead", Vec3(-3, 0, 0));
  dead->m_death = true;
  Actor* live = monster("m", Vec3(5, 0, 5));
  pointAt(dead->sceneObject()->position() + Vec3(0, 1, 0));
  step(1);
  // The current target stands far from the tapped spot, so it can only be dropped as a result of
  // the tap on the dead monster.
  hero->m_target = live->sceneObject();
  requests.clear();
  EXPECT_TRUE(input->DoLateUpdate(false));
  EXPECT_FALSE(hero->m_target);
  EXPECT_TRUE(requests.empty());
  bool mark = false;

  // The mark is a root object of the scene and belongs to no unit. It must carry
  // DestroySelfDelayTime, since that component is what removes it later.
  for (SceneObject* r : engine::World::get().activeScene()->rootObjects())
    if (r->name().find("Efx_Click_Green") != std::string::npos) mark |= r->getComponent<DestroySelfDelayTime>() != nullptr;
  EXPECT_TRUE(mark);
}

TEST_F(HeroTest, TouchesAndJoystickBeforeTheHeroOrderNothing) {
  auto* in2 = SceneObject::create("in2")->addComponent<PlayerInput>();
  // Runs past the 0.2 s set-up, so the refusals below come from the lack of a hero and not from an
  // input that is not ready yet.
  step(12);
  pointAt(Vec3(2, 0, 2));
  step(1);
  EXPECT_FALSE(in2->DoLateUpdate(false));
  in2->DoMove(Vec3(1, 0, 1), true);
  in2->doAttackTarget(nullptr);
  in2->DoAttackNearlyTarget();
  in2->onDragEnd();
  in2->PlaySkill(3);
  EXPECT_TRUE(requests.empty());
  EXPECT_EQ(callCount("Battle.joyAttackCallLuaAndAtk"), 0);
  EXPECT_TRUE(log.contains("no hero is set"));
}

TEST_F(HeroTest, ATapWhileCastingReaimsTheSkillButWalksOutOfTheNormalAttack) {
  // RecordAttack::normal is false here, so this attack counts as a skill being cast. DoMove then
  // passes the new point to the running state and requests no other.
  hero->transSelfAction(ActionType::Attack, 0);
  auto* attack = dynamic_cast<RecordAttack*>(hero->m_curAction.get());
  ASSERT_TRUE(attack);
  requests.clear();
  input->DoMove(Vec3(2, 0, 2), true);
  EXPECT_EQ(attack->aims.size(), 1u);
  EXPECT_TRUE(requests.empty());
  hero->transSelfAction(ActionType::Idle);
  // Set before the attack starts, because doStart copies it. The same tap now leaves the attack
  // and requests state 11.
  RecordAttack::normal = true;
  hero->transSelfAction(ActionType::Attack, 0);
  requests.clear();
  input->DoMove(Vec3(2, 0, 2), false);
  EXPECT_EQ(last().substr(0, 3), "11:");
  input->onDragEnd();
  EXPECT_TRUE(hero->IsIdle());
}

TEST_F(HeroTest, TheAttackButtonDropsAValidTargetThenAsksLua) {
  Actor* m = monster("m", Vec3(3, 0, 0));
  hero->m_target = m->sceneObject();
  // The first press only lets go of the current target. Lua is asked on the next press, when the
  // hero has no target left.
  input->DoAttackNearlyTarget();
  EXPECT_FALSE(hero->m_target);
  EXPECT_EQ(callCount("Battle.joyAttackCallLuaAndAtk"), 0);
  input->DoAttackNearlyTarget();
  ASSERT_EQ(callCount("Battle.joyAttackCallLuaAndAtk"), 1);
  // Sets the target and engages at once. At a distance of 3 the monster is out of reach, so the
  // order is a pursuit.
  input->doAttackTarget(m->sceneObject());
  EXPECT_EQ(hero->m_target.get(), m->sceneObject());
  EXPECT_EQ(last().substr(0, 2), "3:");
}

TEST_F(HeroTest, PlaySkillAnswersWithItsCodes) {
  // near is 2 away and far 2.5. A range of 3 covers both, so picking near shows that distance
  // decides, while a range of 1.5 covers neither and gives error 54.
  Actor* near = monster("near", Vec3(2, 0, 0));
  monster("far", Vec3(-2.5f, 0, 0));
  struct Case {
    const char* what;
    int consumeType;
    bool requireTarget;
    float range;
    float cd;
    int targetRoom;  // -1: no target
    bool attacks;
    int error;
    bool picksNear;
  } cases[] = {
      {"mp too low shows 8", 2, false, 5, 0, -1, false, 8, false},
      {"energy too low shows 9", 3, false, 5, 0, -1, false, 9, false},
      {"a free skill attacks", 0, false, 5, 0, -1, true, 0, false},
      {"a usable target skill in the hero's room attacks", 0, true, 5, 0, 0, true, 0, false},
      {"a usable target skill in another room shows 54", 0, true, 5, 0, 3, false, 54, false},
      {"a cooling target skill without a target picks the nearest enemy", 0, true, 3, 1, -1, false, 0, true},
      {"a cooling target skill with no enemy in reach shows 54", 0, true, 1.5f, 1, -1, false, 54, false},
      {"a cooling target skill aimed into another room shows 54", 0, true, 5, 1, 3, false, 54, false},
  };
  int id = 100;
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    hero->transSelfAction(ActionType::Idle);
    hero->SetTarget(nullptr);
    requests.clear();
    clearCalls();
    // A new id for each row, 101 upwards, so "4:103" can only come from the third row's skill.
    SkillBase* s = skill(++id, c.requireTarget, c.range);
    s->m_consumeType = c.consumeType;
    s->m_consumeValue = 5;
    s->m_cd = c.cd;
    // A row without a target gives max(0, -1) = 0, which puts near back in the hero's room.
    // Otherwise room 3 from the fifth row would stay and the sixth could not pick it.
    near->m_roomId = std::max(0, c.targetRoom);
    if (c.targetRoom >= 0) hero->m_target = near->sceneObject();
    input->PlaySkill(id);
    EXPECT_EQ(last(), c.attacks ? "4:" + std::to_string(id) : "");
    // Error 0 in the table stands for no call to showErrorMsg at all.
    EXPECT_EQ(callCount("Battle.showErrorMsg") ? int(callArgs("Battle.showErrorMsg")[0].asNumber()) : 0, c.error);
    if (c.picksNear) {
      EXPECT_EQ(hero->m_target.get(), near->sceneObject());
    }
  }
}

TEST_F(HeroTest, PlaySkillCreatesAMissingSkillThroughLuaAndStopsWhenNoneCame) {
  input->PlaySkill(42);
  EXPECT_EQ(callCount("Battle.createSkill"), 1);
  // PlaySkill looks the skill up again after the Lua call and attacks in the same call once it is
  // there.
  EXPECT_TRUE(hero->skillById(42));
  EXPECT_EQ(last(), "4:42");
  // The call now adds nothing, so the second lookup fails and PlaySkill stops with a log line and
  // without an attack.
  setReturn("Battle.createSkill", "{}");
  requests.clear();
  input->PlaySkill(43);
  EXPECT_TRUE(requests.empty());
  EXPECT_TRUE(log.contains("Battle.createSkill added no such skill"));
}

TEST_F(HeroTest, OnlinePlaySkillGoesToTheOnlineActorOrStops) {
  // The online branch is taken before the local skill lookup, which is why Lua is not asked to
  // create skill 5.
  battle->PVX_BATTLE = true;
  input->PlaySkill(5);
  EXPECT_TRUE(requests.empty());
  EXPECT_EQ(callCount("Battle.createSkill"), 0);
  EXPECT_TRUE(log.contains("no local online actor"));
}

TEST_F(HeroTest, TwoEnemiesAtTheSameDistanceGiveTheFirstGathered) {
  Actor* a = monster("a", Vec3(2, 0, 0));
  Actor* b = monster("b", Vec3(-2, 0, 0));
  SkillBase* s = skill(9, true, 3);
  Actor* first = nullptr;
  // The order in which the query returns colliders is not fixed, so the expected actor is taken
  // from the same query the range describes. The hero stands at its centre and is left out.
  for (engine::Collider* c : engine::Physics::overlapSphere(Vec3(0), 3))
    if (Actor* x = Actor::of(c->sceneObject()); x && !first && x != hero) first = x;
  ASSERT_TRUE(first == a || first == b);
  EXPECT_EQ(input->getPlayerTarget(s), first->sceneObject());
  // Traps, pets, allies and monsters of another room are never picked.
  for (Actor* x : {a, b}) x->m_actorType = ActorType::Trap;
  // With both candidates turned into traps nobody is left, and the result is null.
  EXPECT_EQ(input->getPlayerTarget(s), nullptr);
}
}  // namespace
