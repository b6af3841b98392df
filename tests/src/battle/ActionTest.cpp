// The action manager's gate and switch, the Idle state and the states' move routine.
#include <gtest/gtest.h>

#include <functional>

#include "engine/core/Time.h"
#include "engine/physics/Rigidbody.h"
#include "src/battle/ActionBase.h"
#include "src/battle/ActionMrg.h"
#include "src/battle/PlayerController.h"
#include "src/skills/SkillBase.h"
#include "src/units/CSBuffBase.h"
#include "support/battle/BattleFixture.h"

using namespace tessar;
using engine::Vec3;

namespace {
// The shared log of all probe states. An entry is the state's type number and the call, so
// "2:start:1" is a Move started with first parameter 1.
std::vector<std::string> events;

// A state that records its calls; `onStart`/`onUpdate` let a test request from inside them.
class ProbeState : public ActionBase {
  ENGINE_CLASS(ProbeState, ActionBase)

 public:
  using ActionBase::ActionBase;
  // Static because the action manager creates the states, which leaves a test no instance on which
  // to set a hook.
  static std::function<void(ProbeState&)> onStart, onUpdate;
  int tag = 0;
  void doStart(const engine::ValueArray& p) override {
    events.push_back(name() + ":start" + (p.empty() ? "" : ":" + p[0].toText()));
    // The hook runs after the entry is logged, so whatever it triggers appears after this state's
    // own start.
    if (onStart) onStart(*this);
  }
  void playAnim() override { events.push_back(name() + ":anim"); }
  void doUpdate(float) override {
    events.push_back(name() + ":update");
    if (onUpdate) onUpdate(*this);
    tag = 42;  // the state's own field, written after a request that replaced it
    // Shows that the update resumed after the hook, even if the hook replaced this state.
    events.push_back(name() + ":after");
  }
  void doEnd() override { events.push_back(name() + ":end"); }
  std::string name() const { return std::to_string(int(m_actionType)); }
};
std::function<void(ProbeState&)> ProbeState::onStart, ProbeState::onUpdate;

class ActionTest : public battle_testing::BattleTest {
 protected:
  void SetUp() override {
    BattleTest::SetUp();
    events.clear();
    ProbeState::onStart = nullptr;
    ProbeState::onUpdate = nullptr;
    // Types 2 to 11 become probes. Idle is not among them, so the real Idle state runs and leaves
    // no entries in the log.
    for (int t = 2; t <= 11; ++t) ActionMrg::registerState<ProbeState>(ActionType(t));
    actor = spawn("m1", Vec3(1, 0, 0));
  }
  void TearDown() override {
    // The hooks capture locals and the test object, and being static they would outlive both.
    ProbeState::onStart = nullptr;
    ProbeState::onUpdate = nullptr;
    BattleTest::TearDown();
  }
  void go(ActionType t, engine::ValueArray p = {}) { actor->transSelfAction(t, p); }
  // A skill of the actor, playing or not.
  SkillBase* skill(int id, bool normal, bool playing) {
    auto* s = new SkillBase();
    s->m_skillID = id;
    s->m_bNormalSkill = normal;
    actor->AddSkill(id, s);
    s->m_isPlaying = playing;
    return s;
  }
  Actor* actor = nullptr;
};

TEST_F(ActionTest, EveryActorStartsIdleAndTheGateDecidesByTheCurrentState) {
  EXPECT_TRUE(actor->IsIdle());
  struct Case {
    ActionType from;
    ActionType request;
    bool taken;
  } cases[] = {
      {ActionType::Dead, ActionType::Idle, false},      {ActionType::Dead, ActionType::Dead, false},
      {ActionType::Dead, ActionType::Move, false},      {ActionType::Dead, ActionType::Relive, true},
      {ActionType::Attack, ActionType::Relive, true},   {ActionType::Idle, ActionType::Idle, false},
      {ActionType::Move, ActionType::Idle, true},       {ActionType::Idle, ActionType::Pursuit, true},
      {ActionType::Move, ActionType::Pursuit, true},    {ActionType::MoveJoy, ActionType::Pursuit, false},
      {ActionType::Attack, ActionType::Pursuit, false}, {ActionType::Pursuit, ActionType::Pursuit, false},
      {ActionType::Idle, ActionType::Enter, true},      {ActionType::Idle, ActionType::Perform, true},
  };
  for (auto& c : cases) {
    // Setting the state directly goes round the gate, so each row can start from any state, even
    // one the gate would refuse to enter. A refused request must leave this state in place.
    actor->m_curAction = ActionMrg::create(actor, c.from, {});
    go(c.request, {engine::Value(int32_t(0))});
    EXPECT_EQ(actor->getCurStatusType(), c.taken ? c.request : c.from)
        << "from " << int(c.from) << " request " << int(c.request);
  }
}

// Covers the checks behind the gate. Buffs decide what the actor may do at all; while attacking,
// the kind of skill being played decides whether a move may cut in.
TEST_F(ActionTest, BuffsAndPlayingSkillsGateMovesPursuitsAndAttacks) {
  auto buff = [&](BuffType t) {
    auto* b = new CSBuffBase(actor, int(t), "nil", "nil");
    b->resetData(10, t);
    actor->m_buffs.emplace_back(b);
  };
  buff(BuffType::Sheep);
  EXPECT_TRUE(actor->canMove()) << "a sheep may walk";
  EXPECT_FALSE(actor->canPursuit());
  EXPECT_FALSE(actor->canAttack(7));
  // The sheep buff has to go first, since it blocks attacks and pursuit by itself and would blur
  // what the stun does.
  actor->m_buffs.clear();
  buff(BuffType::Vertigo);
  EXPECT_FALSE(actor->canMove());
  actor->m_bPriority = true;
  EXPECT_TRUE(actor->canAttack(7)) << "priority lets an attack through a stun";
  actor->m_bPriority = false;
  actor->m_buffs.clear();
  EXPECT_TRUE(actor->canAttack(99)) << "an unknown skill is left to the attack state to create";

  // Puts the actor straight into an attack with skill 1; the skill added next carries the same id
  // and is marked as playing.
  actor->m_curAction = ActionMrg::create(actor, ActionType::Attack, {1});
  SkillBase* normal = skill(1, true, true);
  go(ActionType::Move, {1, 0, 1});
  EXPECT_EQ(actor->getCurStatusType(), ActionType::Move) << "a move cuts a normal attack";
  EXPECT_TRUE(normal->m_listAction.empty());
  actor->m_curAction = ActionMrg::create(actor, ActionType::Attack, {2});
  skill(2, false, true);
  go(ActionType::Move, {1, 0, 1});
  EXPECT_EQ(actor->getCurStatusType(), ActionType::Attack) << "a non-normal skill holds the attack";
}

TEST_F(ActionTest, ASameTypeRequestRestartsTheStateWithoutEndOrAnimation) {
  go(ActionType::Move, {1, 0, 1});
  ASSERT_EQ(events, (std::vector<std::string>{"2:start:1", "2:anim"}));
  // Kept to show that the restart reuses the same state object: doStart runs again with the new
  // parameters, while doEnd and playAnim do not.
  auto* first = actor->m_curAction.get();
  events.clear();
  go(ActionType::Move, {5, 0, 5});
  EXPECT_EQ(actor->m_curAction.get(), first);
  EXPECT_EQ(events, (std::vector<std::string>{"2:start:5"}));
}

TEST_F(ActionTest, ARestartedAttackInterruptsTheOtherPlayingSkill) {
  go(ActionType::Attack, {5});
  SkillBase* five = skill(5, false, true);
  SkillBase* seven = skill(7, false, false);
  // An unfinished step in skill 5's list serves as the witness: the interruption must mark it
  // finished.
  auto step = engine::makeShared<SkillAction>();
  five->m_listAction.push_back(step);
  five->m_skillType = 6;  // interruptible, so the gate lets skill 7 in
  events.clear();
  go(ActionType::Attack, {7});
  EXPECT_TRUE(step->m_finish) << "skill 5 was interrupted";
  // Attack to Attack is a restart of the same type, so only a start is logged, now with skill 7.
  EXPECT_EQ(events, (std::vector<std::string>{"4:start:7"}));
  (void)seven;
}

TEST_F(ActionTest, ATypeOutsideTheTableEndsTheStateKeepsItAndReplaysItsAnimation) {
  go(ActionType::Move, {1, 0, 1});
  auto* cur = actor->m_curAction.get();
  events.clear();
  // Type 12 is past the registered range, so there is no new state to switch to. The current one
  // has already been ended by then; it stays in place and its animation plays again.
  go(ActionType(12));
  EXPECT_EQ(actor->m_curAction.get(), cur);
  EXPECT_EQ(events, (std::vector<std::string>{"2:end", "2:anim"}));
}

// The first parameter must be a whole number or convert to one: "12", 3 and 3.0 pass, while an
// empty list, an empty value, "abc" and 1.5 are refused with a warning.
TEST_F(ActionTest, AnAttackNeedsAWholeSkillIdFirst) {
  struct Case {
    engine::ValueArray param;
    bool taken;
  } cases[] = {
      {{}, false},          {{engine::Value()}, false}, {{"abc"}, false}, {{1.5}, false},
      {{"12"}, true},       {{int32_t(3)}, true},       {{3.0}, true},
  };
  for (auto& c : cases) {
    actor->m_curAction = ActionMrg::create(actor, ActionType::Idle, {});
    // Cleared for each row, so that a warning found below belongs to this request.
    log.clear();
    go(ActionType::Attack, c.param);
    EXPECT_EQ(actor->getCurStatusType() == ActionType::Attack, c.taken) << engine::Value(c.param).toText();
    if (!c.taken) {
      EXPECT_TRUE(log.contains(engine::LogKind::Warning, "whole skill id"));
    }
  }
  actor->m_curAction.reset();
  go(ActionType::Move, {1, 0, 1});
  EXPECT_TRUE(log.contains("no current state")) << "no current state: refused and logged";
}

// The new state is stored only after its doStart returns. While Pursuit starts, the current state
// is still Move, so the nested request ends Move again, then starts, stores and animates Enter.
// The outer switch then stores Pursuit over Enter, which never gets an end call.
TEST_F(ActionTest, ARequestFromInsideDoStartIsJudgedAgainstTheOldState) {
  go(ActionType::Move, {1, 0, 1});
  events.clear();
  ProbeState::onStart = [&](ProbeState& s) {
    if (s.m_actionType == ActionType::Pursuit) {
      ProbeState::onStart = nullptr;
      actor->transSelfAction(ActionType::Enter, engine::ValueArray{});
    }
  };
  go(ActionType::Pursuit);
  // The old Move state ends twice; the outer switch stores the Pursuit it was creating.
  EXPECT_EQ(events, (std::vector<std::string>{"2:end", "3:start", "2:end", "7:start", "7:anim", "3:anim"}));
  EXPECT_EQ(actor->getCurStatusType(), ActionType::Pursuit);
}

TEST_F(ActionTest, AStateReplacedFromItsOwnUpdateFinishesTheCall) {
  go(ActionType::Move, {1, 0, 1});
  // The handle does not keep the state alive, so it can tell when the state is released.
  engine::Handle<ActionBase> replaced(actor->m_curAction.get());
  ProbeState::onUpdate = [&](ProbeState& s) {
    if (s.m_actionType == ActionType::Move) actor->transSelfAction(ActionType::Idle, engine::ValueArray{});
  };
  events.clear();
  step(1);
  // The "2:after" entry follows a write to the state's own field, so the object must survive until
  // its update returns, although Idle has already taken its place.
  EXPECT_EQ(events, (std::vector<std::string>{"2:update", "2:end", "2:after"}))
      << "the replaced state ran the rest of its update on itself";
  EXPECT_TRUE(actor->IsIdle());
  EXPECT_FALSE(replaced) << "and was released once its call returned";
}

TEST_F(ActionTest, IdleStopsTheBodyAndTellsLuaForTheHeroOnly) {
  auto* rb = actor->sceneObject()->addComponent<engine::Rigidbody>();
  // One frame in Idle must bring this speed to zero.
  rb->velocity = Vec3(3, 0, 0);
  step(1);
  EXPECT_EQ(rb->velocity, Vec3(0));
  PlayerController* hero = spawn<PlayerController>("hero", Vec3(-1, 0, 0), "Player");
  // Drops the calls recorded while spawning, so the counts below start from zero.
  clearCalls();
  // The Lua call depends on the actor type. The plain actor makes the same Move to Idle change at
  // the end, and the count stays at 1.
  hero->m_actorType = ActorType::Player;
  hero->transSelfAction(ActionType::Move, {1, 0, 1});
  hero->transSelfAction(ActionType::Idle, engine::ValueArray{});
  EXPECT_EQ(callCount("Battle.onPlayerIdle"), 1);
  hero->transSelfAction(ActionType::Idle, engine::ValueArray{});
  EXPECT_EQ(callCount("Battle.onPlayerIdle"), 1) << "idle while idle is refused";
  actor->transSelfAction(ActionType::Move, {1, 0, 1});
  actor->transSelfAction(ActionType::Idle, engine::ValueArray{});
  EXPECT_EQ(callCount("Battle.onPlayerIdle"), 1);
}

// ---- the move routine ----

class MoveTest : public battle_testing::BattleTest {
 protected:
  engine::SceneObject* unit(const Vec3& at) {
    auto* go = makeUnitObject("mover", at, "Monster");
    go->setActive(true);
    // Physics must know the new object's place before the first move, because no frame runs in
    // between.
    engine::Physics::syncTransforms();
    return go;
  }
  // Moves inside a physics step, where the routine's frame time is the fixed step.
  bool move(engine::SceneObject* go, const Vec3& vel, bool slide, ActionBase* ab) {
    bool r = false;
    engine::Time::beginFixedStep();
    r = ActionBase::Move(vel, slide, go, ab);
    engine::Time::endFixedStep();
    return r;
  }
  // Shared by the moves of one test; its ground height carries over from one call to the next.
  ActionBase state;
};

TEST_F(MoveTest, FlatGroundMovesAndAWallStopsUnlessSliding) {
  auto* go = unit(Vec3(0, 0.05f, 0));
  EXPECT_TRUE(move(go, Vec3(0.1f, 0, 0), false, &state));
  EXPECT_NEAR(go->position().x, 0.1f, 0.02f);
  // Against the wall at z 5.75, moving along it and into it.
  auto* w = unit(Vec3(0, 0.05f, 5.4f));
  Vec3 before = w->position();
  // The same push is tried twice. Without sliding, the part into the wall cancels the whole move;
  // with sliding, the part along the wall remains.
  EXPECT_FALSE(move(w, Vec3(0.1f, 0, 0.2f), false, &state));
  EXPECT_EQ(w->position(), before) << "put back at once";
  EXPECT_TRUE(move(w, Vec3(0.1f, 0, 0.2f), true, &state));
  EXPECT_GT(w->position().x, before.x) << "slid along the wall";
}

TEST_F(MoveTest, NoGroundAfterTheMovePushesForwardOntoWalkableGroundOrStays) {
  auto* go = unit(Vec3(0, 0.05f, 0));
  auto* bare = engine::SceneObject::create("no controller");
  EXPECT_FALSE(move(bare, Vec3(0.1f, 0, 0), false, &state)) << "nothing moves without a controller";
  EXPECT_EQ(bare->position(), Vec3(0));
  // Over the floor's edge the controller finds no ground: the unit is put back and stays.
  auto* edgeUnit = unit(Vec3(19.9f, 0.05f, 0));
  // The target x is 19.9 + 0.5 = 20.4, beyond the floor.
  EXPECT_FALSE(move(edgeUnit, Vec3(0.5f, 0, 0), false, &state));
  EXPECT_EQ(edgeUnit->position(), Vec3(19.9f, 0.05f, 0));
  Vec3 old(0, 0.05f, 0);
  // The height in the direction is dropped, so (1, 5, 0) pushes along x and reaches 0.2. If the 5
  // counted, a normalised direction would give only about 0.04. The search starts from the old
  // position passed in, and the unit lands on the ground at y 0.
  EXPECT_TRUE(ActionBase::PushForward(old, go, Vec3(1, 5, 0)));
  EXPECT_NEAR(go->position().x, 0.2f, 1e-4f) << "the first distance that finds ground";
  EXPECT_NEAR(go->position().y, 0.f, 1e-4f);
  EXPECT_FALSE(ActionBase::PushForward(old, go, Vec3(0, 1, 0))) << "no horizontal direction";
  Vec3 edge(19.9f, 0.05f, 0);
  EXPECT_FALSE(ActionBase::PushForward(edge, go, Vec3(1, 0, 0))) << "past the floor's edge";
}

TEST_F(MoveTest, ClimbingMoreThanFourTenthsIsUndone) {
  struct Case {
    // The rise is measured from the old height and from the ground height, and neither may exceed
    // 0.4. In the third row the step is only 0.3, but from ground at -0.2 it is 0.5. A ground
    // height of -10000 turns the second check off, or the last row would fail.
    float oldY, newY, ground;
    bool ok;
  } cases[] = {
      {0, 0.3f, 0, true}, {0, 0.45f, 0, false}, {0, 0.3f, -0.2f, false}, {0, 0.3f, -10000, true},
  };
  auto* go = unit(Vec3(0, 0, 0));
  for (auto& c : cases) {
    state.m_GroudHeight = c.ground;
    go->setPosition(Vec3(0, c.newY, 0));
    EXPECT_EQ(ActionBase::MoveSuccessCheck(go, Vec3(0, c.oldY, 0), &state, engine::kCollidedBelow), c.ok)
        << c.oldY << " -> " << c.newY << " over " << c.ground;
  }
  // With the ground check off and a rise of just 0.3 left from the last row, the refusal can come
  // only from the flags: touching at the sides is not standing on something.
  state.m_GroudHeight = -10000;
  EXPECT_FALSE(ActionBase::MoveSuccessCheck(go, Vec3(0), &state, engine::kCollidedSides));
}

TEST_F(MoveTest, TheStepIsClimbedAndTheSteepSlopeIsAWall) {
  auto* go = unit(Vec3(2.6f, 0.05f, 0));
  state.m_GroudHeight = 0;
  // Single moves may be refused at the edge of the step, so one success in ten is enough here; the
  // final x shows that the unit got up.
  bool any = false;
  for (int i = 0; i < 10; ++i) any |= move(go, Vec3(0.1f, 0, 0), false, &state);
  EXPECT_TRUE(any);
  EXPECT_GT(go->position().x, 3.05f) << "onto the 0.2 step";
  auto* s = unit(Vec3(-3.4f, 0.05f, 0));
  Vec3 before = s->position();
  // Ten moves of 0.1 would carry the unit a full unit into the slope. Only the height is checked,
  // so it may still creep forward at the foot.
  for (int i = 0; i < 10; ++i) move(s, Vec3(-0.1f, 0, 0), false, &state);
  EXPECT_LT(s->position().y, before.y + 0.45f) << "the steep slope is not walked up";
}
}  // namespace
