/*
 * Checks how path requests behave over time: a request returns a pending answer at once, and a
 * later Runtime::step fills that same answer and runs the callback. The fixture gives a test an
 * empty navigation world and a requester, so a test adds a mesh graph, scans it, asks for a path
 * and then steps the runtime by a thirtieth of a second. Expectations placed before a step check
 * what must not have happened yet, and those after it check the outcome. The last tests use the
 * same stepping to watch scan and update notifications and queued work items.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "NavFixtures.h"
#include "support/TestSupport.h"
#include "engine/core/Thread.h"
#include "engine/core/World.h"
#include "engine/nav/GraphModifier.h"
#include "engine/nav/NavWorld.h"
#include "engine/nav/PathRequester.h"

using namespace engine;

namespace {

class PathRequestTest : public testing_support::WorldTest {
 protected:
  // The base fixture is set up first, because the scene objects created here need its world. No
  // graph is added, which lets a test choose its own mesh and also ask before any scan.
  void SetUp() override {
    WorldTest::SetUp();
    nav = SceneObject::create("AStar")->addComponent<NavWorld>();
    seeker = SceneObject::create("hero")->addComponent<PathRequester>();
  }
  NavWorld* nav = nullptr;
  PathRequester* seeker = nullptr;
};

// The tolerance applies to each axis separately and equals one thousandth of a unit, the step in
// which integer node positions are stored.
void expectNear(const Vec3& a, const Vec3& b) {
  EXPECT_NEAR(a.x, b.x, 1e-3);
  EXPECT_NEAR(a.y, b.y, 1e-3);
  EXPECT_NEAR(a.z, b.z, 1e-3);
}

TEST_F(PathRequestTest, AnswerComesOnALaterUpdateNeverInsideTheCall) {
  nav->addNavMeshGraph(nav_fixtures::grid(4, 1, 1), Vec3(0), Vec3(0), 1);
  nav->scan();
  int calls = 0;
  NavPathPtr answer;
  NavPathPtr asked = seeker->startPath({0.2f, 2, 0.3f}, {3.8f, 0, 0.7f}, [&](const NavPathPtr& p) {
    ++calls;
    answer = p;
    EXPECT_TRUE(isMainThread());
  });
  ASSERT_TRUE(asked);
  // The request is already valid here, yet neither the callback nor the done flag may react before
  // the runtime steps.
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(seeker->isDone());
  Runtime::step(1.f / 30);
  ASSERT_EQ(calls, 1);
  // The callback receives the very object startPath returned, so a caller may keep either pointer.
  EXPECT_EQ(answer, asked);
  EXPECT_TRUE(seeker->isDone());
  ASSERT_FALSE(answer->error) << answer->errorLog;
  // Along an open lane the path is straight, from the snapped start to the end.
  ASSERT_EQ(answer->vectorPath.size(), 2u);
  expectNear(answer->vectorPath[0], {0.2f, 0, 0.3f});
  expectNear(answer->vectorPath[1], {3.8f, 0, 0.7f});
  // The strip has 4 cells of two triangles each, and a path from x 0.2 to x 3.8 crosses all 8.
  EXPECT_EQ(answer->nodes.size(), 8u);
  // A further step shows that an answered request is not delivered again.
  Runtime::step(1.f / 30);
  EXPECT_EQ(calls, 1);
}

TEST_F(PathRequestTest, FunnelBendsAtTheInnerCorner) {
  // An L: the left column and the bottom row of a 3 x 3 grid.
  nav->addNavMeshGraph(nav_fixtures::grid(3, 3, 1, {{1, 1}, {2, 1}, {1, 2}, {2, 2}}), Vec3(0), Vec3(0), 1);
  nav->scan();
  NavPathPtr got;
  seeker->startPath({0.5f, 0, 2.5f}, {2.5f, 0, 0.5f}, [&](const NavPathPtr& p) { got = p; });
  Runtime::step(1.f / 30);
  ASSERT_TRUE(got);
  ASSERT_FALSE(got->error);
  ASSERT_EQ(got->vectorPath.size(), 3u);
  // The straight line between the ends would cross the missing cells, so the path turns where the
  // column and the row meet, at x 1, z 1.
  expectNear(got->vectorPath[1], {1, 0, 1});
  // Off the mesh, the ends snap onto it.
  seeker->startPath({-3, 0, 2.5f}, {2.5f, 0, 2.5f}, [&](const NavPathPtr& p) { got = p; });
  Runtime::step(1.f / 30);
  ASSERT_FALSE(got->error);
  expectNear(got->vectorPath.front(), {0, 0, 2.5f});
  // The end at (2.5, 2.5) lies over a missing cell, 1.5 units from both arms of the L, so this
  // also pins which arm wins the tie.
  expectNear(got->vectorPath.back(), {2.5f, 0, 1});
}

TEST_F(PathRequestTest, NewerRequestCancelsThePendingOne) {
  nav->addNavMeshGraph(nav_fixtures::grid(4, 4, 1), Vec3(0), Vec3(0), 1);
  nav->scan();
  int first = 0, second = 0;
  seeker->startPath({0.5f, 0, 0.5f}, {3.5f, 0, 3.5f}, [&](const NavPathPtr&) { ++first; });
  // Both requests are made before any step, so the first is still pending when the second replaces
  // it.
  NavPathPtr p = seeker->startPath({0.5f, 0, 0.5f}, {1.5f, 0, 0.5f}, [&](const NavPathPtr&) { ++second; });
  Runtime::step(1.f / 30);
  // The second step would expose a cancelled request that was merely delayed.
  Runtime::step(1.f / 30);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  EXPECT_NEAR(p->vectorPath.back().x, 1.5f, 1e-3);

  // Requests from other objects do not cancel each other.
  auto* other = SceneObject::create("monster")->addComponent<PathRequester>();
  int mine = 0, theirs = 0;
  seeker->startPath({0.5f, 0, 0.5f}, {3.5f, 0, 3.5f}, [&](const NavPathPtr&) { ++mine; });
  other->startPath({0.5f, 0, 0.5f}, {3.5f, 0, 3.5f}, [&](const NavPathPtr&) { ++theirs; });
  Runtime::step(1.f / 30);
  EXPECT_EQ(mine, 1);
  EXPECT_EQ(theirs, 1);
}

// A requester recycles its last answer only once nobody holds it: a held answer keeps its points,
// and a recycled one starts over as pending with nothing of the old answer left.
TEST_F(PathRequestTest, HeldAnswersSurviveLaterRequestsAndRecycledOnesStartClean) {
  nav->addNavMeshGraph(nav_fixtures::grid(4, 1, 1), Vec3(0), Vec3(0), 1);
  nav->scan();
  NavPathPtr kept;
  seeker->startPath({0.5f, 0, 0.5f}, {3.5f, 0, 0.5f}, [&](const NavPathPtr& p) { kept = p; });
  Runtime::step(1.f / 30);
  ASSERT_TRUE(kept);
  ASSERT_FALSE(kept->error);
  NavPathPtr fresh = seeker->startPath({0.5f, 0, 0.5f}, {1.5f, 0, 0.5f}, [](const NavPathPtr&) {});
  // The test still holds the first answer, so the requester has to use a different object here.
  EXPECT_NE(fresh, kept);
  Runtime::step(1.f / 30);
  EXPECT_NEAR(kept->vectorPath.back().x, 3.5f, 1e-3);
  EXPECT_NEAR(fresh->vectorPath.back().x, 1.5f, 1e-3);

  // Nothing holds the answer of a failed request; the next one, recycled, reads pending and empty
  // until it is answered, and then has only its own answer.
  NavPathPtr failed = seeker->startPath({0.5f, 0, 0.5f}, {NAN, 0, 0}, [](const NavPathPtr&) {});
  // Letting go of this pointer leaves the requester free to reuse the answer.
  fresh.reset();
  Runtime::step(1.f / 30);
  EXPECT_EQ(failed->status, PathStatus::BadInput);
  // This must come before the next request: while the test holds the failed answer it cannot be
  // recycled, and the checks below would not exercise the clearing of its status and log.
  failed.reset();
  NavPathPtr next = seeker->startPath({0.5f, 0, 0.5f}, {2.5f, 0, 0.5f}, [](const NavPathPtr&) {});
  EXPECT_EQ(next->status, PathStatus::Pending);
  EXPECT_FALSE(next->error);
  EXPECT_TRUE(next->errorLog.empty());
  EXPECT_TRUE(next->vectorPath.empty());
  EXPECT_TRUE(next->nodes.empty());
  EXPECT_FALSE(seeker->isDone());
  Runtime::step(1.f / 30);
  EXPECT_TRUE(seeker->isDone());
  ASSERT_FALSE(next->error) << next->errorLog;
  ASSERT_EQ(next->vectorPath.size(), 2u);
  EXPECT_NEAR(next->vectorPath.back().x, 2.5f, 1e-3);
}

TEST_F(PathRequestTest, RequestMadeInACallbackWaitsForTheNextUpdate) {
  nav->addNavMeshGraph(nav_fixtures::grid(2, 2, 1), Vec3(0), Vec3(0), 1);
  nav->scan();
  int chained = 0;
  seeker->startPath({0.5f, 0, 0.5f}, {1.5f, 0, 1.5f}, [&](const NavPathPtr&) {
    seeker->startPath({1.5f, 0, 1.5f}, {0.5f, 0, 0.5f}, [&](const NavPathPtr&) { ++chained; });
  });
  Runtime::step(1.f / 30);
  // The first step answers the outer request, whose callback queues the inner one; a count of 1
  // here would mean the inner one was served in the same step.
  EXPECT_EQ(chained, 0);
  Runtime::step(1.f / 30);
  EXPECT_EQ(chained, 1);
}

TEST_F(PathRequestTest, FailuresAreErrorsNeverPartialPaths) {
  int calls = 0;
  NavPathPtr got;
  // The count runs on through the whole test, so the values 1, 2 and 3 below also prove that a
  // failure calls back exactly once.
  auto cb = [&](const NavPathPtr& p) {
    ++calls;
    got = p;
  };
  // Not scanned yet.
  nav->addNavMeshGraph(nav_fixtures::grid(2, 2, 1), Vec3(0), Vec3(0), 1);
  seeker->startPath({0.5f, 0, 0.5f}, {1.5f, 0, 1.5f}, cb);
  Runtime::step(1.f / 30);
  ASSERT_EQ(calls, 1);
  EXPECT_TRUE(got->error);
  EXPECT_FALSE(got->errorLog.empty());

  // Points that are not numbers.
  nav->scan();
  seeker->startPath({std::nanf(""), 0, 0.5f}, {1.5f, 0, 1.5f}, cb);
  Runtime::step(1.f / 30);
  ASSERT_EQ(calls, 2);
  EXPECT_TRUE(got->error);

  // Two islands without a link.
  nav->addNavMeshGraph(nav_fixtures::grid(2, 2, 1), {5, 0, 0}, Vec3(0), 1);
  // The new graph covers x 5 to 7 while the first ends at x 2, and it needs a scan of its own
  // before it has nodes.
  nav->scan();
  seeker->startPath({0.5f, 0, 0.5f}, {6.5f, 0, 1.5f}, cb);
  Runtime::step(1.f / 30);
  ASSERT_EQ(calls, 3);
  EXPECT_TRUE(got->error);
  EXPECT_TRUE(got->vectorPath.empty());
}

TEST_F(PathRequestTest, NoCallbackForADestroyedRequesterOrWithoutAnInstance) {
  nav->addNavMeshGraph(nav_fixtures::grid(2, 2, 1), Vec3(0), Vec3(0), 1);
  nav->scan();
  int calls = 0;
  seeker->startPath({0.5f, 0, 0.5f}, {1.5f, 0, 1.5f}, [&](const NavPathPtr&) { ++calls; });
  // The request is still pending at this point, and seeker must not be used from here on.
  destroyImmediate(seeker->sceneObject());
  Runtime::step(1.f / 30);
  Runtime::step(1.f / 30);
  EXPECT_EQ(calls, 0);

  auto* walker = SceneObject::create("walker")->addComponent<PathRequester>();
  destroyImmediate(nav->sceneObject());
  // Without an active instance the call returns null and queues nothing, so callers have to check
  // the result.
  EXPECT_EQ(walker->startPath({0, 0, 0}, {1, 0, 1}, [&](const NavPathPtr&) { ++calls; }), nullptr);
  EXPECT_TRUE(log.contains(LogKind::Error, "No active path-finding instance"));
  Runtime::step(1.f / 30);
  EXPECT_EQ(calls, 0);
}

// Shared by all listeners and kept between tests, so a test clears it before use.
std::vector<std::string> g_notes;

class Listener : public GraphModifier {
  ENGINE_CLASS(Listener, GraphModifier)
 public:
  void onPreScan() override { note("pre-scan"); }
  void onPostScan() override { note("post-scan"); }
  void onLatePostScan() override { note("late-post-scan"); }
  void onGraphsPreUpdate() override { note("pre-update"); }
  void onGraphsPostUpdate() override { note("post-update"); }

 private:
  void note(const std::string& what) {
    // A star marks a note taken during a scan, as in "a:pre-scan*". An active NavWorld is
    // required, since the pointer is used unchecked.
    g_notes.push_back(sceneObject()->name() + ":" + what + (NavWorld::active()->isScanning() ? "*" : ""));
  }
};

TEST_F(PathRequestTest, ModifiersHearScansAndUpdatesWhileEnabled) {
  g_notes.clear();
  SceneObject::create("a")->addComponent<Listener>();
  auto* b = SceneObject::create("b")->addComponent<Listener>();
  nav->scan();
  using V = std::vector<std::string>;
  // One phase reaches both listeners before the next begins, and the stars show that scanning
  // lasts through the late phase.
  EXPECT_EQ(g_notes, (V{"a:pre-scan*", "b:pre-scan*", "a:post-scan*", "b:post-scan*", "a:late-post-scan*",
                        "b:late-post-scan*"}));
  EXPECT_FALSE(nav->isScanning());
  g_notes.clear();
  b->setEnabled(false);
  nav->updateGraphs();
  // updateGraphs only queues the update; the notifications come with the next step.
  EXPECT_TRUE(g_notes.empty());
  Runtime::step(1.f / 30);
  EXPECT_EQ(g_notes, (V{"a:pre-update", "a:post-update"}));
}

TEST_F(PathRequestTest, WorkItemsRunOnUpdateStepsUntilDone) {
  int inits = 0, runs = 0;
  nav->addWorkItem({[&] { ++inits; }, [&](bool force) {
                      EXPECT_FALSE(force);
                      // Returns false on runs 1 and 2 and true on run 3, which ends the item.
                      return ++runs == 3;
                    }});
  EXPECT_EQ(runs, 0);
  // Five steps are more than the three runs need, so a finished item that kept running would push
  // the count past 3.
  for (int i = 0; i < 5; ++i) Runtime::step(1.f / 30);
  EXPECT_EQ(inits, 1);
  EXPECT_EQ(runs, 3);
  EXPECT_EQ(nav->pendingWorkItems(), 0u);
}

}  // namespace
