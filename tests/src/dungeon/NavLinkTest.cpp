// Door links between rooms' graphs: the costs and directions of the connection pair, the two
// applications per scan and the one after a graph update, references that read null once the
// graph is gone, the editor curve, the plain node links Lua toggles, and a path over a grown map
// from the root room to the farthest one through every door on the way.
#include <gtest/gtest.h>

#include <algorithm>

#include "DungeonFixture.h"
#include "engine/nav/NavRefValue.h"
#include "engine/nav/NavWorld.h"
#include "engine/nav/NodeLink.h"
#include "engine/nav/PathRequester.h"
#include "src/dungeon/AStarNavMesh.h"
#include "src/dungeon/Room.h"

using namespace tessar;
using engine::NavMeshGraph;
using engine::NavNode;
using engine::SceneObject;
using engine::Vec3;

namespace {

// Counts its applications.
class CountedLink : public AStarNavMeshLink {
  ENGINE_CLASS(CountedLink, AStarNavMeshLink)

 public:
  // Counts every call, including one that finds a graph missing and changes nothing. The base call
  // does the actual linking, so the tests see real connections.
  void Apply() override {
    ++applied;
    AStarNavMeshLink::Apply();
  }
  int applied = 0;
};

engine::NavMeshSource triangle() {
  engine::NavMeshSource s;
  // x averages (-1 + 1 + 0) / 3 = 0 and z averages (-1 - 1 + 2) / 3 = 0, so the distance between
  // two such graphs' nodes equals the distance between their offsets.
  s.vertices = {{-1, 0, -1}, {1, 0, -1}, {0, 0, 2}};  // centre at the origin
  s.triangles = {0, 1, 2};
  return s;
}

// Looks in one direction only, so a two-way link needs two calls. -1 means not connected, which
// keeps it apart from a connection that costs 0.
int costOf(NavNode* from, NavNode* to) {
  const engine::NavConnection* c = from->connectionTo(to);
  return c ? int(c->cost) : -1;
}

class NavLinkTest : public dungeon_testing::DungeonTest {
 protected:
  engine::NavWorld* nav() { return engine::NavWorld::active(); }
  // Only fills in the link's fields. The graphs are joined when a scan applies it, so a test can
  // still change the cost factor or flags before scanning.
  CountedLink* link(NavMeshGraph* a, NavMeshGraph* b, const Vec3& at) {
    auto* l = SceneObject::create("room")->addComponent<CountedLink>();
    l->startGraph = a;
    l->endGraph = b;
    l->linkPoint = at;
    return l;
  }
  // Only the built rooms' graphs, so nothing but the doors joins them.
  void keepOnlyRoomGraphs() {
    std::vector<NavMeshGraph*> rooms;
    for (auto& n : maker->m_listRoomTrans)
      if (auto* add = n->m_instantiate->getComponentInChildren<AStarNavMeshAdd>(true)) rooms.push_back(add->m_graph.get());
    // Collected first and removed afterwards, so the graph list does not change while it is being
    // walked.
    std::vector<NavMeshGraph*> others;
    for (auto& g : nav()->graphs())
      if (std::find(rooms.begin(), rooms.end(), g.get()) == rooms.end()) others.push_back(g.get());
    for (NavMeshGraph* g : others) nav()->removeGraph(g);
  }
  // Turns the callback-based search into a plain call: it starts the search, steps until the
  // callback has stored a path, and returns null if none came within the limit.
  engine::NavPathPtr plan(const Vec3& from, const Vec3& to) {
    // Made at the first call and reused by later ones in the same test.
    if (!seeker) seeker = SceneObject::create("seeker")->addComponent<engine::PathRequester>();
    engine::NavPathPtr got;
    seeker->startPath(from, to, [&](const engine::NavPathPtr& p) { got = p; });
    stepUntil([&] { return got != nullptr; }, 10);
    return got;
  }
  engine::PathRequester* seeker = nullptr;
};

TEST_F(NavLinkTest, CostsAndDirectionsOfTheDoorPair) {
  // Costs are thousandths of a unit, so 3 units give 3000. A distance of 0.005 is 5, and half of
  // it, 2.5, becomes 2, while half of 7, 3.5, becomes 4. Rounding halves upward would give 3 in
  // the first of these.
  struct Case {
    const char* what;
    Vec3 offset;
    float costFactor;
    bool oneWay, deleteConnection;
    int forward, backward;  // -1: not connected
  } cases[] = {
      {"3 units apart", {3, 0, 0}, 1, false, false, 3000, 3000},
      {"half of 5 goes to even", {0.005f, 0, 0}, 0.5f, false, false, 2, 2},
      {"half of 7 goes to even", {0.007f, 0, 0}, 0.5f, false, false, 4, 4},
      {"one way", {3, 0, 0}, 1, true, false, 3000, -1},
      {"removed before the scan", {3, 0, 0}, 1, false, true, -1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NavMeshGraph* a = nav()->addNavMeshGraph(triangle(), Vec3(50, 0, 0), Vec3(0), 1);
    NavMeshGraph* b = nav()->addNavMeshGraph(triangle(), Vec3(50, 0, 0) + c.offset, Vec3(0), 1);
    CountedLink* l = link(a, b, Vec3(50, 0, 0) + c.offset * 0.5f);
    l->costFactor = c.costFactor;
    l->oneWay = c.oneWay;
    l->deleteConnection = c.deleteConnection;
    nav()->scan();
    EXPECT_EQ(l->applied, 2) << "post-scan and late post-scan";
    // Both ends are found even when the connection is marked as removed; only the connection
    // itself is absent then.
    ASSERT_TRUE(l->startNode && l->endNode);
    // Each graph is a single triangle and so has a single node, which makes the expected ends
    // unambiguous.
    EXPECT_EQ(l->startNode.get(), &a->nodes()[0]);
    EXPECT_EQ(l->endNode.get(), &b->nodes()[0]);
    EXPECT_EQ(costOf(l->startNode.get(), l->endNode.get()), c.forward);
    EXPECT_EQ(costOf(l->endNode.get(), l->startNode.get()), c.backward);
    EXPECT_EQ(l->OnDrawGizmos().red, c.deleteConnection);
    // Each case clears its link and both graphs, so the next scan does not apply an old link or
    // find two graphs in the same place.
    engine::destroyImmediate(l->sceneObject());
    nav()->removeGraph(a);
    nav()->removeGraph(b);
  }
}

TEST_F(NavLinkTest, AGraphUpdateAppliesOnceMoreAndAGoneGraphReadsNull) {
  NavMeshGraph* a = nav()->addNavMeshGraph(triangle(), Vec3(50, 0, 0), Vec3(0), 1);
  NavMeshGraph* b = nav()->addNavMeshGraph(triangle(), Vec3(53, 0, 0), Vec3(0), 1);
  CountedLink* l = link(a, b, Vec3(51.5f, 0, 0));
  nav()->scan();
  ASSERT_EQ(l->applied, 2);
  // The scan left the count at 2. The update's application comes during the following steps, not
  // inside this call, so the count is read after them.
  nav()->updateGraphs();
  step(2);
  EXPECT_EQ(l->applied, 3) << "once, through a work item";
  EXPECT_EQ(costOf(&a->nodes()[0], &b->nodes()[0]), 3000);

  setGlobal("link", l);
  EXPECT_TRUE(lua("return link.startGraph ~= nil and link.endNode ~= nil")[0].asBool());
  nav()->removeGraph(b);
  EXPECT_FALSE(l->endGraph);
  EXPECT_FALSE(l->endNode);
  EXPECT_TRUE(l->startNode) << "its own graph is still there";
  // A script must see plain nil for a graph that is gone, not an object wrapping a dead reference.
  EXPECT_TRUE(lua("return link.endGraph == nil and link.endNode == nil and link.startGraph ~= nil")[0].asBool());
  l->Apply();  // one graph missing: nothing changes
  EXPECT_TRUE(a->nodes()[0].connections.empty()) << "the removed graph's connections went with it";
  NavLinkGizmo g = l->OnDrawGizmos();
  // The sphere comes from linkPoint, which needs no graph. The curve needs both ends.
  EXPECT_EQ(g.sphereCentre, Vec3(51.5f, 0, 0));
  EXPECT_TRUE(g.curve.empty()) << "only the sphere without both graphs";
}

// Equal ends give no points at all. Otherwise 21 points divide the curve into 20 steps, so index
// 10 is its middle.
TEST_F(NavLinkTest, TheEditorCurveBowsUpByATenth) {
  EXPECT_TRUE(AStarNavMeshLink::DrawGizmoBezier(Vec3(1, 2, 3), Vec3(1, 2, 3)).empty());
  auto pts = AStarNavMeshLink::DrawGizmoBezier(Vec3(0), Vec3(10, 0, 0));
  ASSERT_EQ(pts.size(), 21u);
  EXPECT_EQ(pts.front(), Vec3(0));
  EXPECT_LT(glm::length(pts.back() - Vec3(10, 0, 0)), 1e-5f);
  // With length 10 the control points are 1 unit up. At the middle of a cubic curve they weigh 3/8
  // each, so the height is 0.75, not 1.
  EXPECT_LT(glm::length(pts[10] - Vec3(5, 0.75f, 0)), 1e-5f) << "control points a tenth of the length above";
}

// The link component sits on the object named first when it was made, and later calls find it in
// either argument order. A false last argument adds the link or flips its deleteConnection flag;
// true removes it.
TEST_F(NavLinkTest, LinkObjectsAddsTogglesAndRemovesThePlainLink) {
  SceneObject* a = SceneObject::create("a");
  SceneObject* b = SceneObject::create("b");
  setGlobal("a", a);
  setGlobal("b", b);
  lua("AStarNavMeshLink.LinkObjects(a, b, false)");
  auto links = a->getComponents<engine::NodeLink>();
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0]->end.get(), b);
  EXPECT_FALSE(links[0]->deleteConnection);
  EXPECT_TRUE(b->getComponents<engine::NodeLink>().empty());
  AStarNavMeshLink::LinkObjects(a, b, false);
  EXPECT_TRUE(links[0]->deleteConnection) << "the second call toggles";
  AStarNavMeshLink::LinkObjects(b, a, false);
  EXPECT_FALSE(links[0]->deleteConnection) << "found from either side";
  // The pointers in links are not used after this call, because the component is gone. The checks
  // below ask the objects again.
  AStarNavMeshLink::LinkObjects(b, a, true);
  EXPECT_TRUE(a->getComponents<engine::NodeLink>().empty());
  AStarNavMeshLink::LinkObjects(a, b, true);  // none left: nothing happens
  EXPECT_TRUE(a->getComponents<engine::NodeLink>().empty());
  EXPECT_TRUE(b->getComponents<engine::NodeLink>().empty());
}

TEST_F(NavLinkTest, ThePathFromTheRootRoomToTheFarthestCrossesEveryDoorOnTheWay) {
  ASSERT_TRUE(load(2, 2000));
  keepOnlyRoomGraphs();
  nav()->scan();
  // The farthest room by doors, and the chain of rooms from it back to the root.
  MapNode* far = nullptr;
  // Starts below the root's depth of 0, so the first room is always taken. Among equally deep
  // rooms the first one found stays.
  int farDepth = -1;
  for (auto& n : maker->m_listRoomTrans) {
    int depth = 0;
    for (MapNode* p = n.get(); p->m_parentJoin; p = p->m_parentJoin->m_parent.get()) ++depth;
    if (depth > farDepth) farDepth = depth, far = n.get();
  }
  ASSERT_GE(farDepth, 3);
  std::vector<AStarNavMeshLink*> doors;
  // A room's link to its parent sits on its own object, so walking up from the farthest room
  // collects the doors from far to near.
  for (MapNode* p = far; p->m_parentJoin; p = p->m_parentJoin->m_parent.get())
    doors.push_back(p->m_instantiate->getComponent<AStarNavMeshLink>());
  const Vec3 from = maker->m_nodeRoot->m_instantiate->position();
  const Vec3 to = far->m_instantiate->position();

  auto path = plan(from, to);
  ASSERT_TRUE(path);
  ASSERT_EQ(path->status, engine::PathStatus::Ok) << path->errorLog;
  EXPECT_LT(glm::length(path->vectorPath.back() - to), 0.01f);
  for (AStarNavMeshLink* d : doors) {
    ASSERT_TRUE(d && d->startNode && d->endNode);
    // Gives a node's place in the path, or the path's length when it is not there, which is why
    // the start node is checked against the size.
    auto at = [&](NavNode* n) { return std::find(path->nodes.begin(), path->nodes.end(), n) - path->nodes.begin(); };
    auto s = at(d->startNode.get()), e = at(d->endNode.get());
    EXPECT_LT(s, std::ptrdiff_t(path->nodes.size())) << "crosses the door at its parent's node";
    EXPECT_EQ(e, s + 1) << "and straight into the child room's";
  }

  // One door on the way taken out: the far room cannot be reached; one way lets the path go in only.
  AStarNavMeshLink* mid = doors[doors.size() / 2];
  // At least three doors are on the way, so the middle index is neither end: 3 / 2 gives 1 of 0 to
  // 2. The flags take effect when the link is applied, so each change is followed by a scan.
  mid->deleteConnection = true;
  nav()->scan();
  EXPECT_EQ(plan(from, to)->status, engine::PathStatus::Unreachable);
  mid->deleteConnection = false;
  mid->oneWay = true;
  nav()->scan();
  // The open direction runs from the parent's node to the child's, so going in works and the same
  // door blocks the way back.
  EXPECT_EQ(plan(from, to)->status, engine::PathStatus::Ok);
  EXPECT_EQ(plan(to, from)->status, engine::PathStatus::Unreachable);
}

}  // namespace
