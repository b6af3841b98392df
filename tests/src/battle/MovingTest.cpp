// Path steering and the states that move an actor to a point: Move along a planned path and
// MoveJoy straight towards the joystick's point.
#include <gtest/gtest.h>

#include "engine/core/Time.h"
#include "engine/nav/PathRequester.h"
#include "engine/physics/Colliders.h"
#include "engine/data/Layers.h"
#include "src/battle/ActionMove.h"
#include "src/battle/ActionMrg.h"
#include "src/battle/EntityController.h"
#include "src/battle/PlayerController.h"
#include "support/battle/BattleFixture.h"

using namespace tessar;
using engine::Vec3;

namespace {

// Calls the steering methods directly on a state that the actor has not entered. No path search
// runs, and the waypoint index, flags and path are exactly what a test puts there.
class SteeringTest : public battle_testing::BattleTest {
 protected:
  void SetUp() override {
    BattleTest::SetUp();
    actor = spawn("m1", Vec3(0));
    state = engine::makeShared<ActionMoveBase>(actor, ActionType::Move);
  }
  // Runs `f` inside a physics step, where the frame time is the fixed 0.02 s.
  template <class F>
  auto inStep(F f) {
    // Begin and end must stay paired, or later code would still see the fixed frame time. The
    // result is held in between, so f has to return a value; callers with nothing to report return
    // 0.
    engine::Time::beginFixedStep();
    auto r = f();
    engine::Time::endFixedStep();
    return r;
  }
  Vec3 velocity(ActionMoveBase::Path& path) {
    return inStep([&] { return state->CalculateVelocity(actor->sceneObject()->position(), &path); });
  }
  float yaw() const { return engine::quatToEuler(actor->sceneObject()->rotation()).y; }
  void face(float degrees) { actor->sceneObject()->setEulerAngles(Vec3(0, degrees, 0)); }
  Actor* actor = nullptr;
  engine::Strong<ActionMoveBase> state;
};

void expectNear(const Vec3& a, const Vec3& b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

TEST_F(SteeringTest, AOnePointPathStartsWhereTheActorStands) {
  ActionMoveBase::Path path{Vec3(0, 0, 5)};
  Vec3 v = velocity(path);
  // The path is changed in place: the actor's position is put in front, which gives the steering a
  // segment to follow.
  ASSERT_EQ(path.size(), 2u);
  EXPECT_EQ(path[0], actor->sceneObject()->position());
  // A length of 1 is full speed. The speed attribute is multiplied in later, by steer.
  expectNear(v, Vec3(0, 0, 1));
  expectNear(state->m_targetDirection, Vec3(0, 0, 1));  // one unit ahead on the segment
  ActionMoveBase::Path none;
  EXPECT_EQ(velocity(none), Vec3(0));
  // Both an empty path and a null one give zero velocity.
  EXPECT_EQ(state->CalculateVelocity(Vec3(0), nullptr), Vec3(0));
}

TEST_F(SteeringTest, NearPointsArePassedInOneStepButNeverTheLast) {
  // The two middle points lie 0.1 and about 0.11 from the actor, near enough to be passed in a
  // single call. The index then stops at 3, the last point.
  ActionMoveBase::Path path{Vec3(0), Vec3(0, 0, 0.1f), Vec3(0.1f, 0, 0.05f), Vec3(0, 0, 5)};
  velocity(path);
  EXPECT_EQ(state->m_currentWayPoint, 3);
  EXPECT_FALSE(state->m_IsTargetReached);
  ActionMoveBase::Path shortPath{Vec3(0), Vec3(0, 0, 0.05f), Vec3(0, 0, 0.09f)};
  state->m_currentWayPoint = 1;
  EXPECT_EQ(velocity(shortPath), Vec3(0));
  EXPECT_EQ(state->m_currentWayPoint, 2) << "the last point is aimed at, not passed";
  // The end is 0.09 away, within the arrival distance of 0.1, so the velocity is zero as well.
  EXPECT_TRUE(state->m_IsTargetReached);
  // With three points the highest valid index is 2, so 9 is clamped before the path is read.
  state->m_currentWayPoint = 9;
  velocity(shortPath);
  EXPECT_EQ(state->m_currentWayPoint, 2) << "an index past the end is brought back";
}

TEST_F(SteeringTest, ArrivalIsWithinATenthOnTheLastSegment) {
  for (auto [end, reached] : {std::pair{0.09f, true}, {0.1f, true}, {0.11f, false}, {3.f, false}}) {
    // All rows share one state, so the flag and the index are set back to keep an earlier row's
    // arrival out of the next.
    state->m_IsTargetReached = false;
    state->m_currentWayPoint = 1;
    ActionMoveBase::Path path{Vec3(0), Vec3(end, 0, 0)};
    Vec3 v = velocity(path);
    EXPECT_EQ(state->m_IsTargetReached, reached) << end;
    // The velocity is zero exactly when the end counts as reached, and 0.1 itself still counts.
    EXPECT_EQ(v == Vec3(0), reached) << end;
  }
}

// The aim is the point of the segment closest to p, moved on by 1 minus the distance to it, not
// below 0 and not past b. For p = (0.5, 0, 2) the distance is 0.5, so z becomes 2 + 0.5 = 2.5. At
// 3 units off nothing is added.
TEST_F(SteeringTest, TheAimPointLooksAheadLessTheDistanceFromTheSegment) {
  struct Case {
    Vec3 p, a, b, aim;
  } cases[] = {
      {{0, 0, 0}, {0, 0, 0}, {0, 0, 10}, {0, 0, 1}},
      {{0.5f, 0, 2}, {0, 0, 0}, {0, 0, 10}, {0, 0, 2.5f}},   // half a unit off: half a unit ahead
      {{3, 0, 2}, {0, 0, 0}, {0, 0, 10}, {0, 0, 2}},         // far off: the closest point
      {{0, 0, 9.5f}, {0, 0, 0}, {0, 0, 10}, {0, 0, 10}},     // never beyond b
      {{0, 2, 0}, {0, 0, 0}, {0, 0, 10}, {0, 2, 1}},         // a and b take p's height
      {{1, 0, 1}, {4, 0, 4}, {4, 0, 4}, {4, 0, 4}},          // a segment of no length
  };
  for (auto& c : cases) expectNear(state->CalculateTargetPoint(c.p, c.a, c.b), c.aim);
}

TEST_F(SteeringTest, TheProgressCheckNeedsAMoveOrANegativeTurnOnTheGround) {
  struct Case {
    Vec3 prePos;
    float preYaw, nowYaw, height;
    bool canMove;
  } cases[] = {
      {{0, 0, 0}, 0, 0, 0, true},                // no step yet
      {{0, 0, -0.5f}, 0, 0, 0, true},            // moved
      {{0, 0.05f, 0}, 30, 30, 0.05f, false},     // neither moved nor turned
      {{0, 0.05f, 0}, 30, 25, 0.05f, true},      // turned by 5 in the negative sense
      {{0, 0.05f, 0}, 30, 35, 0.05f, false},     // the positive sense counts as standing
      {{0, 0.5f, 0}, 30, 25, 0.5f, false},       // turned but hanging above the ground
  };
  // The standing rows use a height of 0.05 so that m_prePos differs from the zero vector of the
  // "no step yet" row, which may move without any progress.
  for (auto& c : cases) {
    actor->sceneObject()->setPosition(Vec3(0, c.height, 0));
    face(c.nowYaw);
    state->m_prePos = c.prePos;
    state->m_preRotation = engine::eulerToQuat(Vec3(0, c.preYaw, 0));
    // The reference for the ground test: an actor 0.05 above it still counts as grounded, one 0.5
    // above it does not.
    state->m_GroudHeight = 0;
    EXPECT_EQ(state->canMove(), c.canMove) << c.preYaw << " -> " << c.nowYaw << " at " << c.height;
  }
}

TEST_F(SteeringTest, AtRateFiveEachStepTurnsATenthAndFacingAwayCrawls) {
  // Rate 5 times 0.02 s gives 0.1 of the remaining angle in each step. From 0 towards 90 degrees
  // that is 9.
  battle->ACTOR_ROTATE_SPEED = 5;
  face(0);
  inStep([&] {
    state->RotateTowards(Vec3(1, 0, 0));
    return 0;
  });
  EXPECT_NEAR(yaw(), 9, 0.01f);
  inStep([&] {
    state->RotateTowards(Vec3(0.0005f, 0, 0));
    return 0;
  });
  EXPECT_NEAR(yaw(), 9, 0.01f) << "too short a direction turns nothing";
  // The actor looks along -z while the path runs along +z. The velocity follows the facing and not
  // the path, so z is negative, and its length falls to the minimum until the actor has turned.
  face(180);
  ActionMoveBase::Path path{Vec3(0), Vec3(0, 0, 5)};
  Vec3 v = velocity(path);
  EXPECT_NEAR(glm::length(v), 0.05f, 1e-4f) << "5 % of full speed";
  EXPECT_LT(v.z, 0) << "always along the facing";
}

TEST_F(SteeringTest, TheSteeringStepTurnsAndMovesByTheSpeedAttribute) {
  actor->setAttrValue("speed", 5);
  actor->sceneObject()->setPosition(Vec3(0, 0.05f, 0));
  // The transform was set by hand, so the physics side has to be told before the step moves the
  // actor.
  engine::Physics::syncTransforms();
  ActionMoveBase::Path path{Vec3(0, 0, 0), Vec3(0, 0, 5)};
  state->m_GroudHeight = 0;
  inStep([&] {
    state->steer(&path);
    return 0;
  });
  // steer stores the position from before the move, which is what canMove later compares with the
  // current one.
  EXPECT_EQ(state->m_prePos, Vec3(0, 0.05f, 0));
  EXPECT_NEAR(actor->sceneObject()->position().z, 0.1f, 0.01f) << "1 x 0.02 s x speed 5";
}

// ---- Move ----

class MoveStateTest : public battle_testing::BattleTest {
 protected:
  void SetUp() override {
    BattleTest::SetUp();
    actor = spawn("m1", Vec3(0));
    actor->setAttrValue("speed", 5);
  }
  // Null whenever the actor is in another state, so a test can use it to check the state as well.
  ActionMove* move() { return dynamic_cast<ActionMove*>(actor->m_curAction.get()); }
  // Steps until the actor is idle, at most 600 steps or 12 s. Being idle is not enough, as a
  // failed search also ends there, so the distance is checked too. The 0.2 leaves room for the
  // arrival distance of 0.1 and a small height above the ground.
  bool walkTo(const Vec3& p, int limit = 600) {
    for (int i = 0; i < limit && !actor->IsIdle(); ++i) step();
    return actor->IsIdle() && glm::length(actor->sceneObject()->position() - p) < 0.2f;
  }
  Actor* actor = nullptr;
};

TEST_F(MoveStateTest, WalksThePlannedPathToItsEndAndGoesIdle) {
  actor->transSelfAction(ActionType::Move, {8, 0, -4});
  ASSERT_NE(move(), nullptr);
  EXPECT_TRUE(move()->m_IsBeginSearch);
  EXPECT_FALSE(move()->m_path) << "no path while the search is pending";
  step();
  ASSERT_TRUE(move()->m_path);
  EXPECT_TRUE(walkTo(Vec3(8, 0, -4))) << actor->sceneObject()->position().x << ", "
                                      << actor->sceneObject()->position().z;
  EXPECT_NE(actor->sceneObject()->getComponent<engine::PathRequester>(), nullptr) << "the seeker was added";
}

TEST_F(MoveStateTest, AFailedSearchGoesIdleAndPausesTheRoute) {
  // No path can be planned to a point this far off the map, so the search answers with a failure.
  actor->transSelfAction(ActionType::Move, {1e7f, 0, 0});
  ASSERT_TRUE(move());
  step(2);
  EXPECT_TRUE(actor->IsIdle());
  ASSERT_EQ(callCount("GuideManager.PauseDrawRoad"), 1);
  EXPECT_EQ(callArgs("GuideManager.PauseDrawRoad")[0].asNumber(), 3.0);
}

TEST_F(MoveStateTest, AnAnswerForAReplacedStateIsDropped) {
  actor->transSelfAction(ActionType::Move, {1e7f, 0, 0});
  // Leaves Move while its search is still running. The failure arrives when MoveJoy is current,
  // and it must neither pause the route nor end the new state.
  actor->transSelfAction(ActionType::Idle);
  actor->transSelfAction(ActionType::MoveJoy, {1, 0, 0});  // a state the failed answer would send to Idle
  step(3);
  EXPECT_EQ(callCount("GuideManager.PauseDrawRoad"), 0);
  EXPECT_EQ(actor->getCurStatusType(), ActionType::MoveJoy);
}

TEST_F(MoveStateTest, ARestartWhileTheSearchIsPendingPlansToTheNewPointWhenItAnswers) {
  actor->transSelfAction(ActionType::Move, {6, 0, 0});
  ActionMove* first = move();
  actor->transSelfAction(ActionType::Move, {-4, 0, 3});
  EXPECT_EQ(move(), first) << "the same state restarted";
  EXPECT_FALSE(first->m_IsBeginSearch) << "no second search while one is pending";
  step();
  // The answer is for (6, 0, 0) while the destination is now (-4, 0, 3), so it is not walked but
  // used as the moment to start the next search.
  EXPECT_TRUE(first->m_IsBeginSearch) << "the answer for the old point started a plan to the new one";
  EXPECT_TRUE(walkTo(Vec3(-4, 0, 3)));
  // A restart to the same point while pending uses the answer.
  actor->transSelfAction(ActionType::Move, {2, 0, 2});
  // Here the pending search already aims at the wanted point, so no second plan is needed.
  actor->transSelfAction(ActionType::Move, {2, 0, 2});
  EXPECT_TRUE(walkTo(Vec3(2, 0, 2)));
}

TEST_F(MoveStateTest, MissingOrBadCoordinatesAreLoggedAndTheActorGoesIdle) {
  // No values, too few, text, an empty value in the middle, and text that reads as a number but is
  // not finite.
  const engine::ValueArray cases[] = {{}, {1, 2}, {"a", 0, 0}, {1, engine::Value(), 2}, {"nan", 0, 0}};
  for (const auto& p : cases) {
    log.clear();
    actor->transSelfAction(ActionType::Move, p);
    EXPECT_TRUE(actor->IsIdle()) << engine::Value(p).toText();
    EXPECT_TRUE(log.contains(engine::LogKind::Warning, "coordinate")) << engine::Value(p).toText();
    // The same as a restart of a running move.
    actor->transSelfAction(ActionType::Move, {3, 0, 0});
    // A running Move receives the new parameters as a restart and not as a first start, so the
    // check has to hold on that way in too.
    actor->transSelfAction(ActionType::Move, p);
    EXPECT_TRUE(actor->IsIdle()) << "restart " << engine::Value(p).toText();
  }
  for (const auto& p : cases) {
    actor->transSelfAction(ActionType::MoveJoy, p);
    EXPECT_TRUE(actor->IsIdle()) << "joystick " << engine::Value(p).toText();
  }
}

TEST_F(MoveStateTest, AMoveOntoTheSpotGoesIdleOnTheFirstStepWithAPath) {
  actor->sceneObject()->setPosition(Vec3(1, 0.05f, 1));
  // The target is 0.05 away on the ground plane, already within the arrival distance of 0.1.
  actor->transSelfAction(ActionType::Move, {1.05f, 0, 1});
  step();  // the search answers after the actor's step
  ASSERT_TRUE(move() && move()->m_path);
  step();
  EXPECT_TRUE(actor->IsIdle());
}

TEST_F(MoveStateTest, TheHerosPathGoesToTheMinimapAndItsEndToLua) {
  auto* hero = spawn<PlayerController>("hero", Vec3(0), "Player");
  hero->m_actorType = ActorType::Player;
  hero->m_bOpenMinimap = true;
  hero->transSelfAction(ActionType::Move, {0, 0, 10});
  step();
  EXPECT_EQ(callCount("Battle.setMinimapDot"), 0) << "no map1, no dots";
  engine::SceneObject* map = engine::SceneObject::create("map1");
  map->setPosition(Vec3(0, 0, 0));
  // Goes through Idle so that the next Move is a fresh start that looks for map1 again.
  hero->transSelfAction(ActionType::Idle);
  hero->transSelfAction(ActionType::Move, {0, 0, 10});
  step();
  ASSERT_EQ(callCount("Battle.setMinimapDot"), 1);
  auto args = lua("local d = Fake.calls['Battle.setMinimapDot'][1][1] return #d, d[1].y, d[#d].y, d[#d].z");
  // The path is 10 long and the minimap uses 8 units for each world unit, so it ends at 80. A dot
  // every 16 from 0 to 80 makes 6.
  EXPECT_EQ(args[0].asNumber(), 6);
  EXPECT_NEAR(args[2].asNumber(), 80, 0.5);
  EXPECT_EQ(args[3].asNumber(), 0);
  // The earlier change to Idle left a Move as well, so the calls are cleared to count just the
  // last one.
  clearCalls();
  hero->transSelfAction(ActionType::Idle);
  ASSERT_EQ(callCount("UI.UIBattle.ShowAutoDescribe1"), 1);
  EXPECT_EQ(callArgs("UI.UIBattle.ShowAutoDescribe1")[0].asBool(), false);
}

TEST_F(MoveStateTest, MinimapDotsEverySixteenAndCornersBeyondTwelve) {
  engine::SceneObject* map = engine::SceneObject::create("map1");
  map->setPosition(Vec3(100, 0, 100));
  // Gives points relative to the map object, which sits at (100, 0, 100), so the expected dots
  // also check that its position is subtracted.
  auto at = [](float x, float z) { return Vec3(100 + x, 0, 100 + z); };
  struct Case {
    ActionMoveBase::Path path;
    std::vector<Vec3> dots;
  } cases[] = {
      {{at(0, 0), at(0, 10)}, {{0, 0, 0}, {0, 16, 0}, {0, 32, 0}, {0, 48, 0}, {0, 64, 0}, {0, 80, 0}}},
      {{at(0, 0), at(0, 9)}, {{0, 0, 0}, {0, 16, 0}, {0, 32, 0}, {0, 48, 0}, {0, 64, 0}}},
      // Short segments place no intermediate dot: corners are judged against (1, 1, 1).
      {{at(0, 0), at(1.5f, 0), at(1.5f, 1.5f), at(0, 1.5f)}, {{0, 0, 0}, {12, 12, 0}}},
      {{at(2, 0)}, {{16, 0, 0}}},
  };
  for (auto& c : cases) {
    auto dots = ActionMove::minimapDots(c.path, map);
    ASSERT_EQ(dots.size(), c.dots.size());
    for (size_t i = 0; i < dots.size(); ++i) expectNear(dots[i], c.dots[i], 1e-3f);
  }
}

// ---- MoveJoy ----

class MoveJoyTest : public MoveStateTest {
 protected:
  ActionMoveJoy* joy() { return dynamic_cast<ActionMoveJoy*>(actor->m_curAction.get()); }
  engine::SceneObject* block(const std::string& name, const Vec3& pos, const Vec3& size, const std::string& layer) {
    auto* o = engine::SceneObject::create(name);
    o->setPosition(pos);
    // A layer name that is not known gives a negative index, which becomes layer 0 here.
    o->setLayer(std::max(0, engine::Layers::nameToLayer(layer)));
    o->addComponent<engine::BoxCollider>()->setSize(size);
    // Makes the new box visible to physics queries at once, as the tests start a move without
    // stepping first.
    engine::Physics::syncTransforms();
    return o;
  }
};

TEST_F(MoveJoyTest, WalksStraightFacingThePointUntilTheWallHoldsIt) {
  actor->sceneObject()->setPosition(Vec3(0, 0.05f, 4));
  actor->transSelfAction(ActionType::MoveJoy, {0, 0, 9});
  ASSERT_TRUE(joy());
  EXPECT_NEAR(engine::quatToEuler(actor->sceneObject()->rotation()).y, 0, 0.01f) << "faces the point at once";
  // The point lies 5 ahead and 0.05 lower, so the direction drops slightly, by 0.05 / 5 = 0.01.
  expectNear(joy()->m_Forward, Vec3(0, -0.05f / 5, 1), 1e-3f);
  // 100 steps at speed 5 would cover 10 units, twice the way to the point, so stopping short of
  // 5.75 must be the wall's doing.
  step(100);
  EXPECT_TRUE(joy()) << "it never leaves by itself";
  EXPECT_LT(actor->sceneObject()->position().z, 5.75f) << "the wall holds it";
  EXPECT_GT(actor->sceneObject()->position().z, 5.2f);
}

TEST_F(MoveJoyTest, ATargetOverTheEdgeIsPulledBackToTheLastWalkableStep) {
  actor->sceneObject()->setPosition(Vec3(18.1f, 0.05f, 0));
  actor->transSelfAction(ActionType::MoveJoy, {23, 0, 0});
  ASSERT_TRUE(joy());
  // The point asked for is 4.9 away, over the edge. The destination ends up 1.6 from the start, at
  // the last probed spot that still has ground.
  EXPECT_NEAR(joy()->m_destination.x, 19.7f, 1e-3f);
}

TEST_F(MoveJoyTest, ABlockedFirstStepFansOutToTheSmallestWalkableAngle) {
  // The crate covers x from -0.5 to 0.5 and z from 0.2 to 2.8. Half the way straight ahead, (0,
  // 2), lies inside it, while 2 units at 15 degrees end at x = 0.518, just beside it.
  auto* box = block("Crate", Vec3(0, 0.5f, 1.5f), Vec3(1, 1, 2.6f), "Entity");
  box->addComponent<EntityController>();
  actor->sceneObject()->setPosition(Vec3(0, 0.05f, 0));
  actor->transSelfAction(ActionType::MoveJoy, {0, 0, 4});
  ASSERT_TRUE(joy());
  // Half the distance, turned by +15 degrees: the first angle that clears the crate.
  EXPECT_NEAR(joy()->m_destination.x, 2 * std::sin(glm::radians(15.f)), 2e-3f);
  EXPECT_NEAR(joy()->m_destination.z, 2 * std::cos(glm::radians(15.f)), 2e-3f);
  EXPECT_NEAR(engine::quatToEuler(actor->sceneObject()->rotation()).y, 0, 0.01f) << "the fan turns no transform";
}

TEST_F(MoveJoyTest, EntityCollidersAreWalkableOnlyAsTriggersThatAllowIt) {
  struct Case {
    bool entity, trigger, disableWalk, walkable;
  } cases[] = {
      {true, true, true, true},  {true, true, false, false}, {true, false, true, false},
      {false, false, false, true},
  };
  float x = -10;
  // Only puts the actor into MoveJoy, so that there is a state object to ask. The points tested
  // have nothing to do with this destination.
  actor->transSelfAction(ActionType::MoveJoy, {1, 0, 0});
  for (auto& c : cases) {
    auto* o = block("E", Vec3(x, 0.5f, -10), Vec3(1, 1, 1), c.entity ? "Entity" : "walkable");
    o->getComponent<engine::BoxCollider>()->setIsTrigger(c.trigger);
    if (c.entity) o->addComponent<EntityController>()->m_IsDisableWalk = c.disableWalk;
    // The trigger flag was changed after block() had synchronised, so the physics side is updated
    // again before the query.
    engine::Physics::syncTransforms();
    EXPECT_EQ(joy()->IsCanWalk(Vec3(x, 0, -10)), c.walkable) << c.entity << c.trigger << c.disableWalk;
    // Moves on by 3, so the unit-wide boxes of earlier rows cannot touch the next point.
    x += 3;
  }
  EXPECT_FALSE(joy()->IsCanWalk(Vec3(30, 0, 0))) << "no ground at all";
}

TEST_F(MoveJoyTest, TheActorStopsWhenTheGroundAtTheTargetGoesAway) {
  // Spans x from 20 to 24 with its top at height 0, level with the floor, so the target at 22 has
  // ground under it as long as the bridge stands.
  auto* bridge = block("Bridge", Vec3(22, -0.5f, 0), Vec3(4, 1, 2), "walkable");
  actor->sceneObject()->setPosition(Vec3(10, 0.05f, 0));
  actor->transSelfAction(ActionType::MoveJoy, {22, 0, 0});
  // Five steps of 0.1 bring the actor to about 10.5, which shows it was walking before the bridge
  // went.
  step(5);
  float x = actor->sceneObject()->position().x;
  EXPECT_GT(x, 10.3f);
  engine::destroy(bridge);
  step(1);
  // Read again after the step in which the bridge disappears, since the actor may still move in
  // that one. From here on it has to stand still.
  x = actor->sceneObject()->position().x;
  step(10);
  EXPECT_NEAR(actor->sceneObject()->position().x, x, 1e-4f);
  EXPECT_TRUE(joy()) << "stopped, still in the state";
}

}  // namespace
