/*
 * Checks connections laid between separate navmesh graphs, through a test component that hooks the
 * scan callbacks and through the engine's own link component. A scan must come before planning: it
 * fills the graphs with nodes, and the links are then made or removed from its callbacks. The
 * fixture holds one path-finding instance and one requester; planning asks for a path, steps the
 * engine once and returns what the callback received. Costs are whole numbers in thousandths of a
 * unit, so 3 units at factor 1 cost 3000.
 */
#include <gtest/gtest.h>

#include "NavFixtures.h"
#include "support/TestSupport.h"
#include "engine/core/World.h"
#include "engine/nav/GraphModifier.h"
#include "engine/nav/NavWorld.h"
#include "engine/nav/NodeLink.h"
#include "engine/nav/PathRequester.h"

using namespace engine;

namespace {

// Joins the nodes of two graphs nearest to a door point, the way the dungeon links its rooms:
// applied at once during a scan and again at the late post-scan, and through a work item after
// every graph update.
class DoorLink : public GraphModifier {
  ENGINE_CLASS(DoorLink, GraphModifier)
 public:
  NavMeshGraph* startGraph = nullptr;
  NavMeshGraph* endGraph = nullptr;
  Vec3 linkPoint{0};
  float costFactor = 1;
  bool oneWay = false;
  // Turns apply from adding the connections into removing them; oneWay still decides whether the
  // backward one is touched.
  bool deleteConnection = false;
  // The nodes found by the latest apply, kept so the tests can compare them with the graphs and
  // the path. They are plain pointers, looked up anew on each apply.
  NavNode* startNode = nullptr;
  NavNode* endNode = nullptr;
  // Counts calls, including those that return early for a missing graph or node.
  int applied = 0;

  void onPostScan() override {
    // A running scan takes the connection directly; outside one the change waits its turn as a
    // work item.
    if (NavWorld::active()->isScanning()) apply();
    else queue();
  }
  void onLatePostScan() override { apply(); }
  void onGraphsPostUpdate() override {
    // During a scan the two post-scan callbacks already apply the link, so queueing as well would
    // apply it once more.
    if (!NavWorld::active()->isScanning()) queue();
  }
  void apply() {
    ++applied;
    if (!startGraph || !endGraph || !NavWorld::active()) return;
    startNode = startGraph->nearestNode(linkPoint);
    endNode = endGraph->nearestNode(linkPoint);
    // An unscanned graph has no nearest node, so there is nothing to join yet.
    if (!startNode || !endNode) return;
    if (deleteConnection) {
      startNode->removeConnection(endNode);
      if (!oneWay) endNode->removeConnection(startNode);
      return;
    }
    // Measured between the nodes' integer positions, not from the door point, so the door's exact
    // place affects only which nodes are chosen.
    uint32_t cost = linkCost(startNode->position, endNode->position, costFactor);
    startNode->addConnection(endNode, cost);
    if (!oneWay) endNode->addConnection(startNode, cost);
  }

 private:
  void queue() {
    // The item may run after this component has been destroyed. The handle then reads null and the
    // item does nothing, where a captured this would dangle.
    Handle<DoorLink> self(this);
    NavWorld::active()->addWorkItem({nullptr, [self](bool) {
                                       if (self) self->apply();
                                       // Returning true finishes the item, even when the link is
                                       // gone, so it does not stay in the queue.
                                       return true;
                                     }});
  }
};

class DoorLinkTest : public testing_support::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    // The links reach the instance through NavWorld::active(), so it has to exist before any of
    // them is created.
    nav = SceneObject::create("AStar")->addComponent<NavWorld>();
    seeker = SceneObject::create("hero")->addComponent<PathRequester>();
  }
  DoorLink* link(NavMeshGraph* a, NavMeshGraph* b, const Vec3& at) {
    auto* l = SceneObject::create("room")->addComponent<DoorLink>();
    l->startGraph = a;
    l->endGraph = b;
    l->linkPoint = at;
    return l;
  }
  // Steps the engine once and returns whatever the callback stored. The result is null if the
  // request did not complete in that step, so a path that failed and one that never arrived can be
  // told apart.
  NavPathPtr plan(const Vec3& from, const Vec3& to) {
    NavPathPtr got;
    seeker->startPath(from, to, [&](const NavPathPtr& p) { got = p; });
    Runtime::step(1.f / 30);
    return got;
  }
  NavWorld* nav = nullptr;
  PathRequester* seeker = nullptr;
};

struct CostCase {
  const char* what;
  Vec3 offset;
  float costFactor;
  bool oneWay;
  bool deleteConnection;
  int forward;  // -1: no connection
  int backward;
};

TEST_F(DoorLinkTest, LinkCostsAndDirections) {
  // The rounding cases need both numbers: 5 thousandths at half cost are 2.5 and go to 2, while 7
  // give 3.5 and go to 4. Rounding halves up would turn the first into 3.
  const CostCase cases[] = {
      {"3 units apart", {3, 0, 0}, 1, false, false, 3000, 3000},
      {"2 units apart", {0, 0, 2}, 1, false, false, 2000, 2000},
      {"half of 5 rounds to even", {0.005f, 0, 0}, 0.5f, false, false, 2, 2},
      {"half of 7 rounds to even", {0.007f, 0, 0}, 0.5f, false, false, 4, 4},
      {"one way", {3, 0, 0}, 1, true, false, 3000, -1},
      {"deleted", {3, 0, 0}, 1, false, true, -1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NavMeshGraph* a = nav->addNavMeshGraph(nav_fixtures::triangle(), Vec3(0), Vec3(0), 1);
    NavMeshGraph* b = nav->addNavMeshGraph(nav_fixtures::triangle(), c.offset, Vec3(0), 1);
    // Half the offset lies midway between the two centres. Each graph has a single triangle, so
    // the nearest node is certain.
    DoorLink* l = link(a, b, c.offset * 0.5f);
    l->costFactor = c.costFactor;
    l->oneWay = c.oneWay;
    l->deleteConnection = c.deleteConnection;
    nav->scan();
    EXPECT_EQ(l->applied, 2);  // post-scan and late post-scan
    NavNode* x = &a->nodes()[0];
    NavNode* y = &b->nodes()[0];
    EXPECT_EQ(l->startNode, x);
    EXPECT_EQ(l->endNode, y);
    const NavConnection* f = x->connectionTo(y);
    const NavConnection* r = y->connectionTo(x);
    EXPECT_EQ(f ? static_cast<int>(f->cost) : -1, c.forward);
    EXPECT_EQ(r ? static_cast<int>(r->cost) : -1, c.backward);
    EXPECT_EQ(x->connections.size(), c.forward < 0 ? 0u : 1u);  // applied twice, added once
    // The link goes first because it holds plain pointers to both graphs, which the next case's
    // scan would otherwise use after their removal. Removing the graphs lets each case start
    // empty.
    destroyImmediate(l->sceneObject());
    nav->removeGraph(a);
    nav->removeGraph(b);
  }
}

TEST_F(DoorLinkTest, PathsCrossTheDoorOnlyWhereLinked) {
  // Two 3 x 3 rooms with a one-unit gap at x = 3..4; the door is in the middle of the gap.
  NavMeshGraph* a = nav->addNavMeshGraph(nav_fixtures::grid(3, 3, 1), Vec3(0), Vec3(0), 1);
  NavMeshGraph* b = nav->addNavMeshGraph(nav_fixtures::grid(3, 3, 1), {4, 0, 0}, Vec3(0), 1);
  nav->scan();
  // Planned before any link exists, to show that the gap alone separates the rooms and that a
  // failed path has no points.
  NavPathPtr p = plan({0.5f, 0, 1.5f}, {6.5f, 0, 1.5f});
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->error);
  EXPECT_TRUE(p->vectorPath.empty());

  DoorLink* l = link(a, b, {3.5f, 0, 1.5f});
  nav->scan();
  p = plan({0.5f, 0, 1.5f}, {6.5f, 0, 1.5f});
  ASSERT_TRUE(p);
  ASSERT_FALSE(p->error) << p->errorLog;
  // At least the start, the centres of the two linked nodes and the end.
  ASSERT_GE(p->vectorPath.size(), 4u);
  EXPECT_NEAR(p->vectorPath.front().x, 0.5f, 1e-4);
  EXPECT_NEAR(p->vectorPath.back().x, 6.5f, 1e-4);
  // The door is crossed from the centre of one linked node to the other.
  bool throughStart = false, throughEnd = false;
  for (auto& v : p->vectorPath) {
    throughStart |= glm::length(v - l->startNode->worldPosition()) < 1e-3f;
    throughEnd |= glm::length(v - l->endNode->worldPosition()) < 1e-3f;
  }
  EXPECT_TRUE(throughStart && throughEnd);
  EXPECT_EQ(p->nodes.front()->graph, a);
  EXPECT_EQ(p->nodes.back()->graph, b);
  // Back the same way.
  p = plan({6.5f, 0, 1.5f}, {0.5f, 0, 1.5f});
  EXPECT_FALSE(p->error);
}

TEST_F(DoorLinkTest, OneWayDoorAndDeletedDoor) {
  NavMeshGraph* a = nav->addNavMeshGraph(nav_fixtures::grid(3, 3, 1), Vec3(0), Vec3(0), 1);
  NavMeshGraph* b = nav->addNavMeshGraph(nav_fixtures::grid(3, 3, 1), {4, 0, 0}, Vec3(0), 1);
  DoorLink* l = link(a, b, {3.5f, 0, 1.5f});
  l->oneWay = true;
  nav->scan();
  EXPECT_FALSE(plan({0.5f, 0, 1.5f}, {6.5f, 0, 1.5f})->error);
  EXPECT_TRUE(plan({6.5f, 0, 1.5f}, {0.5f, 0, 1.5f})->error);

  // With oneWay off again, deletion covers both directions, so both plans must fail after the
  // rescan.
  l->oneWay = false;
  l->deleteConnection = true;
  nav->scan();
  EXPECT_TRUE(plan({0.5f, 0, 1.5f}, {6.5f, 0, 1.5f})->error);
  EXPECT_TRUE(plan({6.5f, 0, 1.5f}, {0.5f, 0, 1.5f})->error);
}

TEST_F(DoorLinkTest, GraphUpdatesReapplyThroughAWorkItem) {
  NavMeshGraph* a = nav->addNavMeshGraph(nav_fixtures::triangle(), Vec3(0), Vec3(0), 1);
  NavMeshGraph* b = nav->addNavMeshGraph(nav_fixtures::triangle(), {3, 0, 0}, Vec3(0), 1);
  DoorLink* l = link(a, b, {1.5f, 0, 0});
  nav->scan();
  ASSERT_EQ(l->applied, 2);
  bool changed = false;
  // The change is deferred to the update step. Breaking the connection there means that only the
  // link's reaction to the update can bring it back.
  nav->updateGraphs([&] {
    changed = true;
    a->nodes()[0].removeConnection(&b->nodes()[0]);
  });
  EXPECT_FALSE(changed);  // on the update step
  Runtime::step(1.f / 30);
  EXPECT_TRUE(changed);
  EXPECT_EQ(l->applied, 3);  // the work item ran on the same step
  EXPECT_EQ(nav->pendingWorkItems(), 0u);
  // Restored at the full cost for 3 units, and the size check below shows that it was added once.
  EXPECT_EQ(a->nodes()[0].connectionTo(&b->nodes()[0])->cost, 3000u);
  EXPECT_EQ(a->nodes()[0].connections.size(), 1u);
}

TEST_F(DoorLinkTest, PlainNodeLinkJoinsTheNodesNearItsEnds) {
  nav->addNavMeshGraph(nav_fixtures::grid(3, 3, 1), Vec3(0), Vec3(0), 1);
  nav->addNavMeshGraph(nav_fixtures::grid(3, 3, 1), {4, 0, 0}, Vec3(0), 1);
  auto* a = SceneObject::create("a");
  // This end lies inside the first room and the other, at x = 4.2, inside the second, so the
  // nearest nodes fall on both sides of the gap.
  a->setPosition({2.8f, 0, 1.5f});
  auto* b = SceneObject::create("b");
  b->setPosition({4.2f, 0, 1.5f});
  auto* l = a->addComponent<NodeLink>();
  l->end = b;
  nav->scan();
  EXPECT_FALSE(plan({0.5f, 0, 1.5f}, {6.5f, 0, 1.5f})->error);
  l->deleteConnection = true;
  nav->scan();
  EXPECT_TRUE(plan({0.5f, 0, 1.5f}, {6.5f, 0, 1.5f})->error);
  // Without an end it changes nothing.
  l->deleteConnection = false;
  l->end = nullptr;
  // The earlier deletion cannot explain this failure, since deleting is switched off; a link
  // without an end must simply join nothing.
  nav->scan();
  EXPECT_TRUE(plan({0.5f, 0, 1.5f}, {6.5f, 0, 1.5f})->error);
}

}  // namespace
