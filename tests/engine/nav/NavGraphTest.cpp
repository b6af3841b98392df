/*
 * Pins down how navmesh graphs are built, searched, joined and released. The tests add small
 * meshes to the fixture's path-finding instance and then scan, because a graph has no nodes before
 * that. Node positions and costs are integers in thousandths and are compared exactly, while
 * closest points are floats and get a tolerance. Graphs go by removal, with their scene or with
 * the instance, and the later tests check that references taken earlier then read null. After a
 * scene is unloaded, the engine is stepped before the result is checked.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "NavFixtures.h"
#include "support/TestSupport.h"
#include "engine/core/World.h"
#include "engine/nav/NavRefValue.h"
#include "engine/nav/NavWorld.h"

using namespace engine;

namespace {

class NavGraphTest : public testing_support::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    nav = SceneObject::create("AStar")->addComponent<NavWorld>();
  }
  NavWorld* nav = nullptr;
};

TEST_F(NavGraphTest, GraphsStayUnscannedUntilTheScan) {
  NavMeshGraph* g = nav->addNavMeshGraph(nav_fixtures::grid(2, 2, 1), Vec3(0), Vec3(0), 1);
  EXPECT_EQ(nav->active(), nav);
  EXPECT_FALSE(g->scanned());
  EXPECT_TRUE(g->nodes().empty());
  // Searching an unscanned graph gives null rather than failing, so callers have to test the
  // result.
  EXPECT_EQ(g->nearestNode({0.5f, 0, 0.5f}), nullptr);
  nav->scan();
  EXPECT_TRUE(g->scanned());
  // 2 x 2 cells with two triangles each make 8 nodes.
  EXPECT_EQ(g->nodes().size(), 8u);
  // A graph added after the scan waits for the next one.
  NavMeshGraph* late = nav->addNavMeshGraph(nav_fixtures::grid(1, 1, 1), {5, 0, 0}, Vec3(0), 1);
  EXPECT_TRUE(late->nodes().empty());
  nav->scan();
  EXPECT_EQ(late->nodes().size(), 2u);
}

TEST_F(NavGraphTest, TrianglesSharingAnEdgeAreJoinedBothWaysAtTheirDistance) {
  NavMeshGraph* g = nav->addNavMeshGraph(nav_fixtures::grid(2, 2, 1), Vec3(0), Vec3(0), 1);
  nav->scan();
  // Counts directed connections, so one shared edge adds 2.
  int links = 0;
  for (auto& n : g->nodes()) {
    for (auto& c : n.connections) {
      ++links;
      ASSERT_EQ(c.node->graph, g);
      const NavConnection* back = c.node->connectionTo(&n);
      ASSERT_NE(back, nullptr);
      // Equal costs both ways make a path cost the same in either direction.
      EXPECT_EQ(back->cost, c.cost);
      EXPECT_EQ(c.cost, intDistance(n.position, c.node->position));
    }
    EXPECT_GE(n.connections.size(), 1u);
    // A triangle has three edges and joins at most one neighbour across each of them here.
    EXPECT_LE(n.connections.size(), 3u);
  }
  // 4 diagonals inside cells and 4 edges between cells, each both ways.
  EXPECT_EQ(links, 16);
}

TEST_F(NavGraphTest, SplitVerticesStillJoin) {
  NavMeshSource s;
  // Both triangles have the edge from (0, 0, 0) to (1, 0, 1), but under different indices: 0 and 2
  // in the first, 3 and 4 in the second. They can be joined only by comparing positions.
  s.vertices = {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {0, 0, 0}, {1, 0, 1}, {1, 0, 0}};  // no shared indices
  s.triangles = {0, 1, 2, 3, 4, 5};
  NavMeshGraph* g = nav->addNavMeshGraph(s, Vec3(0), Vec3(0), 1);
  nav->scan();
  ASSERT_EQ(g->nodes().size(), 2u);
  EXPECT_NE(g->nodes()[0].connectionTo(&g->nodes()[1]), nullptr);
}

TEST_F(NavGraphTest, PositionsAreThousandthsAfterScaleRotationAndOffset) {
  // The order of the steps shows in the result: (1, 0, -1) becomes (2, 0, -2), then (-2, 0, -2)
  // after the turn, then (8, 1, -4) with the offset. Adding the offset before the turn would move
  // the centre as well.
  NavMeshGraph* g = nav->addNavMeshGraph(nav_fixtures::triangle(), {10, 1, -2}, {0, 90, 0}, 2);
  nav->scan();
  ASSERT_EQ(g->nodes().size(), 1u);
  const NavNode& n = g->nodes()[0];
  // (1, 0, -1) scaled by 2, turned a quarter about y (x goes to -z, z to x), then offset.
  EXPECT_EQ(n.vertices[1], (Int3{8000, 1000, -4000}));
  EXPECT_EQ(n.position, (Int3{10000, 1000, -2000}));  // the centre stays at the offset
  // Rounds to the nearest thousandth instead of cutting off: 1.5 goes to 2, -1.5 to -2 and 2000.4
  // to 2000.
  EXPECT_EQ(Int3::fromWorld({0.0015f, -0.0015f, 2.0004f}), (Int3{2, -2, 2000}));
}

TEST_F(NavGraphTest, NearestNodeOfAGraphAndOverAllGraphs) {
  NavMeshGraph* a = nav->addNavMeshGraph(nav_fixtures::grid(2, 1, 1), Vec3(0), Vec3(0), 1);
  NavMeshGraph* b = nav->addNavMeshGraph(nav_fixtures::grid(2, 1, 1), {10, 0, 0}, Vec3(0), 1);
  nav->scan();
  Vec3 closest;
  // The query floats 3 units above the mesh; the closest point drops straight down to y = 0 and
  // keeps x and z.
  NavNode* n = a->nearestNode({1.8f, 3, 0.2f}, &closest);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->graph, a);
  EXPECT_NEAR(closest.x, 1.8f, 1e-4);
  EXPECT_NEAR(closest.y, 0, 1e-4);
  EXPECT_NEAR(closest.z, 0.2f, 1e-4);
  // Off the mesh: the closest point lies on its border.
  n = a->nearestNode({5, 0, 0.5f}, &closest);
  // The mesh ends at x = 2, so a query at x = 5 is pulled back to that border.
  EXPECT_NEAR(closest.x, 2, 1e-4);
  // The graph asked for answers even when another lies nearer.
  EXPECT_EQ(a->nearestNode({11, 0, 0.5f})->graph, a);
  // Searching all graphs picks the second one, whose mesh spans x = 10 to 12 and contains the
  // point.
  EXPECT_EQ(nav->nearest({11, 0, 0.5f}, &closest)->graph, b);
  EXPECT_NEAR(closest.x, 11, 1e-4);
}

TEST_F(NavGraphTest, ConnectionsAcrossGraphsAddUpdateAndRemove) {
  NavMeshGraph* a = nav->addNavMeshGraph(nav_fixtures::triangle(), Vec3(0), Vec3(0), 1);
  NavMeshGraph* b = nav->addNavMeshGraph(nav_fixtures::triangle(), {3, 0, 0}, Vec3(0), 1);
  nav->scan();
  NavNode* x = &a->nodes()[0];
  NavNode* y = &b->nodes()[0];
  x->addConnection(y, 3000);
  x->addConnection(y, 4000);  // updates, no duplicate
  ASSERT_EQ(x->connections.size(), 1u);
  EXPECT_EQ(x->connectionTo(y)->cost, 4000u);
  // addConnection works in one direction only; a two-way link needs a call on each node.
  EXPECT_EQ(y->connectionTo(x), nullptr);
  x->addConnection(x, 1);  // never to itself
  EXPECT_EQ(x->connections.size(), 1u);
  EXPECT_TRUE(x->removeConnection(y));
  // The result tells whether a connection was there, so a second removal gives false.
  EXPECT_FALSE(x->removeConnection(y));
  // A removed graph takes the connections into it along.
  y->addConnection(x, 10);
  x->addConnection(y, 10);
  // The node y belongs to this graph and must not be used after the removal. A connection left in
  // x would point at freed memory, which is why removal has to clear it.
  nav->removeGraph(b);
  EXPECT_TRUE(x->connections.empty());
  EXPECT_EQ(nav->graphs().size(), 1u);
}

TEST_F(NavGraphTest, BadTrianglesAreLeftOutAndLogged) {
  NavMeshSource s = nav_fixtures::triangle();
  s.vertices.push_back({std::nanf(""), 0, 0});
  s.vertices.push_back({1e9f, 0, 0});  // past what thousandths in 32 bits can hold
  // The four added triangles are bad in different ways: index 9 is past the end, -1 is negative,
  // vertex 3 is not a number, and vertex 4 would need 10^12 thousandths where 32 bits stop near
  // 2.1 * 10^9. The good triangle must survive them.
  s.triangles.insert(s.triangles.end(), {0, 1, 9, 0, 1, -1, 0, 1, 3, 0, 1, 4});
  NavMeshGraph* g = nav->addNavMeshGraph(s, Vec3(0), Vec3(0), 1);
  nav->scan();
  EXPECT_EQ(g->nodes().size(), 1u);
  EXPECT_TRUE(log.contains(LogKind::Error, "4 triangles index past the vertices"));
  // A query that is not a number has no distance to anything and gives null instead of an
  // arbitrary node.
  EXPECT_EQ(nav->nearest({std::nanf(""), 0, 0}), nullptr);
}

TEST_F(NavGraphTest, OnlyOneActiveInstance) {
  // Created while the first is active, so it reports an error and does not take over.
  auto* second = SceneObject::create("AStar2")->addComponent<NavWorld>();
  EXPECT_EQ(NavWorld::active(), nav);
  EXPECT_TRUE(log.contains(LogKind::Error, "already an active path-finding instance"));
  destroyImmediate(nav->sceneObject());
  // The second instance is not promoted when the active one goes, so callers of active() must
  // expect null.
  EXPECT_EQ(NavWorld::active(), nullptr);
  (void)second;
}

TEST_F(NavGraphTest, GraphsGoWithTheirScene) {
  Scene* battle = World::get().createScene("Battle");
  // The last argument ties the graph to that scene. The next graph names no scene and must outlive
  // the unloading.
  nav->addNavMeshGraph(nav_fixtures::grid(1, 1, 1), Vec3(0), Vec3(0), 1, battle);
  nav->addNavMeshGraph(nav_fixtures::grid(1, 1, 1), {3, 0, 0}, Vec3(0), 1);
  nav->scan();
  Runtime::step(1.f / 30);
  EXPECT_EQ(nav->graphs().size(), 2u);
  World::get().unloadScene(battle);
  Runtime::step(1.f / 30);
  ASSERT_EQ(nav->graphs().size(), 1u);
  // The offset of 3 identifies the survivor as the graph without the scene.
  EXPECT_EQ(nav->graphs()[0]->offset().x, 3);
}

TEST_F(NavGraphTest, GraphReferencesReadNullOnceTheGraphIsGone) {
  Scene* battle = World::get().createScene("Battle");
  NavMeshGraph* inScene = nav->addNavMeshGraph(nav_fixtures::grid(1, 1, 1), Vec3(0), Vec3(0), 1, battle);
  NavMeshGraph* removed = nav->addNavMeshGraph(nav_fixtures::grid(1, 1, 1), {3, 0, 0}, Vec3(0), 1);
  NavGraphRef a(inScene), b(removed), none;
  EXPECT_EQ(a.get(), inScene);
  EXPECT_EQ(b.get(), removed);
  EXPECT_FALSE(none);
  // Read before the removal, because the graph pointer must not be followed afterwards.
  uint32_t freedSlot = removed->refSlot();
  nav->removeGraph(removed);
  EXPECT_FALSE(b);
  // The freed slot goes to the next graph; the old reference must not see it.
  NavMeshGraph* next = nav->addNavMeshGraph(nav_fixtures::grid(1, 1, 1), {6, 0, 0}, Vec3(0), 1);
  // Reuse of the slot is the point of this check: a reference that compared only slot numbers
  // would now find the new graph, so b has to tell the two occupants apart.
  EXPECT_EQ(next->refSlot(), freedSlot);
  EXPECT_FALSE(b);
  EXPECT_EQ(NavGraphRef(next).get(), next);
  World::get().unloadScene(battle);
  Runtime::step(1.f / 30);
  EXPECT_FALSE(a);
  // The path-finding instance going takes every graph with it.
  NavGraphRef c(next);
  destroyImmediate(nav->sceneObject());
  EXPECT_FALSE(c);
}

TEST_F(NavGraphTest, NodeReferencesReadNullAfterARescanOrWithTheirGraph) {
  NavMeshGraph* g = nav->addNavMeshGraph(nav_fixtures::grid(2, 1, 1), Vec3(0), Vec3(0), 1);
  EXPECT_FALSE(NavNodeRef(nullptr));
  nav->scan();
  NavNode* n = g->nearestNode({1.5f, 0, 0.2f});
  ASSERT_NE(n, nullptr);
  NavNodeRef ref(n);
  EXPECT_EQ(ref.get(), n);
  EXPECT_EQ(ref.graph().get(), g);
  // Scanning again refills the nodes in place, so an unchanged address does not prove that a node
  // is still the one meant. References therefore end with each scan and must be taken again.
  nav->scan();
  EXPECT_FALSE(ref) << "the same node object was refilled, but by another scan";
  NavNodeRef again(g->nearestNode({1.5f, 0, 0.2f}));
  EXPECT_TRUE(again);
  nav->removeGraph(g);
  EXPECT_FALSE(again);
}

TEST_F(NavGraphTest, ReferencesCrossAsOpaqueValuesAndNullOnceGone) {
  NavMeshGraph* g = nav->addNavMeshGraph(nav_fixtures::grid(1, 1, 1), Vec3(0), Vec3(0), 1);
  nav->scan();
  Value gv = ValueTraits<NavGraphRef>::to(NavGraphRef(g));
  Value nv = ValueTraits<NavNodeRef>::to(NavNodeRef(&g->nodes()[1]));
  ASSERT_TRUE(gv.isOpaque());
  EXPECT_STREQ(gv.asOpaque()->typeName(), "NavGraph");
  EXPECT_STREQ(nv.asOpaque()->typeName(), "NavNode");
  EXPECT_EQ(ValueTraits<NavGraphRef>::from(gv).get(), g);
  EXPECT_EQ(ValueTraits<NavNodeRef>::from(nv).get(), &g->nodes()[1]);
  // Anything else reads as no reference; a value of a gone graph reads null.
  EXPECT_FALSE(ValueTraits<NavGraphRef>::from(nv));
  EXPECT_FALSE(ValueTraits<NavGraphRef>::from(Value(3)));
  nav->removeGraph(g);
  EXPECT_FALSE(ValueTraits<NavGraphRef>::from(gv));
  // A dead reference turns into a plain null value, so the receiver gets no opaque object that
  // leads nowhere.
  EXPECT_TRUE(ValueTraits<NavGraphRef>::to(ValueTraits<NavGraphRef>::from(gv)).isNull());
}

}  // namespace
