#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <tuple>

#include "NavFixtures.h"
#include "support/TestSupport.h"
#include "engine/core/World.h"
#include "engine/nav/NavWorld.h"
#include "engine/nav/NodeLink.h"
#include "engine/nav/PathRequester.h"
#include "engine/nav/PathSearch.h"

using namespace engine;

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

class PathSearchTest : public testing_support::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    nav = SceneObject::create("AStar")->addComponent<NavWorld>();
    seeker = SceneObject::create("hero")->addComponent<PathRequester>();
  }
  NavPathPtr plan(const Vec3& from, const Vec3& to) {
    NavPathPtr got;
    seeker->startPath(from, to, [&](const NavPathPtr& p) { got = p; });
    Runtime::step(1.f / 30);
    return got;
  }
  NavPath searchWith(PathSearch& search, const Vec3& from, const Vec3& to) {
    NavPath p;
    p.start = from;
    p.end = to;
    search.run(nav->searchGraph(), p);
    return p;
  }
  NavWorld* nav = nullptr;
  PathRequester* seeker = nullptr;
};

float length(const std::vector<Vec3>& pts) {
  float len = 0;
  for (size_t i = 1; i < pts.size(); ++i) len += glm::length(pts[i] - pts[i - 1]);
  return len;
}

TEST_F(PathSearchTest, StatusNamesTheCause) {
  auto cb = [](const NavPathPtr&) {};
  // Before any scan.
  nav->addNavMeshGraph(nav_fixtures::grid(2, 2, 1), Vec3(0), Vec3(0), 1);
  NavPathPtr p = seeker->startPath({0.5f, 0, 0.5f}, {1.5f, 0, 1.5f}, cb);
  EXPECT_EQ(p->status, PathStatus::Pending);
  Runtime::step(1.f / 30);
  EXPECT_EQ(p->status, PathStatus::NotScanned);

  nav->addNavMeshGraph(nav_fixtures::grid(2, 2, 1), {5, 0, 0}, Vec3(0), 1);  // an island
  nav->scan();
  struct Case {
    const char* what;
    Vec3 from, to;
    PathStatus status;
  };
  const Case cases[] = {
      {"found", {0.5f, 0, 0.5f}, {1.5f, 0, 1.5f}, PathStatus::Ok},
      {"other island", {0.5f, 0, 0.5f}, {6.5f, 0, 1.5f}, PathStatus::Unreachable},
      {"start not a number", {kNaN, 0, 0.5f}, {1.5f, 0, 1.5f}, PathStatus::BadInput},
      {"end infinite", {0.5f, 0, 0.5f}, {1.5f, -kInf, 1.5f}, PathStatus::BadInput},
      {"end past the thousandths' range", {0.5f, 0, 0.5f}, {3e6f, 0, 0}, PathStatus::BadInput},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NavPathPtr got = plan(c.from, c.to);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->status, c.status) << pathStatusName(got->status);
    EXPECT_EQ(got->error, c.status != PathStatus::Ok);
    EXPECT_EQ(got->errorLog.empty(), c.status == PathStatus::Ok);
    EXPECT_EQ(got->vectorPath.empty(), c.status != PathStatus::Ok);
  }
}

TEST_F(PathSearchTest, NoNodeAnywhereIsNoNodeNearTheStart) {
  NavMeshSource bad = nav_fixtures::triangle();
  bad.triangles = {0, 1, 7};
  nav->addNavMeshGraph(bad, Vec3(0), Vec3(0), 1);
  nav->scan();
  NavPathPtr got = plan({0, 0, 0}, {1, 0, 0});
  EXPECT_EQ(got->status, PathStatus::NoNodeNearStart);
  EXPECT_TRUE(got->error);
}

TEST_F(PathSearchTest, ConvexRoomIsOnePolygonAndTheStraightLine) {
  struct Case {
    const char* what;
    Vec3 offset, rotation;
    float scale;
  };
  const Case cases[] = {
      {"flat", Vec3(0), Vec3(0), 1},
      {"turned and scaled", {3, 1, -2}, {0, 30, 0}, 1.5f},
      {"tilted", Vec3(0), {15, 0, 0}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NavMeshGraph* g = nav->addNavMeshGraph(nav_fixtures::grid(16, 16, 0.5f), c.offset, c.rotation, c.scale);
    nav->scan();
    ASSERT_EQ(g->nodes().size(), 512u);
    EXPECT_EQ(g->polygons().size(), 1u);
    // Corner to corner, and across, in world space.
    Quat q = eulerToQuat(c.rotation);
    auto place = [&](float x, float z) { return c.offset + q * (Vec3(x, 0, z) * c.scale); };
    for (auto [from, to] : {std::pair{place(0.3f, 0.2f), place(7.7f, 7.9f)}, std::pair{place(7.5f, 0.5f), place(0.5f, 6)}}) {
      NavPathPtr p = plan(from, to);
      ASSERT_FALSE(p->error) << p->errorLog;
      ASSERT_EQ(p->vectorPath.size(), 2u);
      EXPECT_LT(glm::length(p->vectorPath[0] - from), 1e-3f);
      EXPECT_LT(glm::length(p->vectorPath[1] - to), 1e-3f);
      // The triangles crossed run from the start's to the end's, each next to the one before.
      ASSERT_GE(p->nodes.size(), 2u);
      for (size_t i = 1; i < p->nodes.size(); ++i) EXPECT_NE(p->nodes[i - 1]->connectionTo(p->nodes[i]), nullptr);
      EXPECT_LT(glm::length(p->nodes.front()->closestPoint(from) - from), 1e-3f);
      EXPECT_LT(glm::length(p->nodes.back()->closestPoint(to) - to), 1e-3f);
    }
    nav->removeGraph(g);
  }
}

TEST_F(PathSearchTest, TheFirstNodeHoldsTheStartWhereverItLies) {
  // One polygon of 512 triangles, turned so no side runs along an axis; starts inside a
  // triangle, on a side two triangles share, on a corner several share, on the floor's border
  // and off the floor (snapped to it), each to two ends.
  const Vec3 offset{2, 0, -3}, turn{0, 30, 0};
  NavMeshGraph* g = nav->addNavMeshGraph(nav_fixtures::grid(16, 16, 0.5f), offset, turn, 1);
  nav->scan();
  ASSERT_EQ(g->polygons().size(), 1u);
  const Quat q = eulerToQuat(turn);
  auto place = [&](float x, float z) { return offset + q * Vec3(x, 0, z); };
  struct Case {
    const char* what;
    float x, z;
  };
  const Case cases[] = {{"inside a triangle", 3.1f, 4.35f}, {"on a shared side", 3.25f, 4.5f},
                        {"on a shared corner", 3.5f, 4.5f},  {"on the diagonal", 2.2f, 2.2f},
                        {"on the border", 0, 3.3f},          {"off the floor", -1, 2.7f},
                        {"at a corner of the floor", 8, 8},  {"off a corner of the floor", -0.5f, -0.7f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (Vec3 to : {place(7.6f, 0.4f), place(0.3f, 7.8f)}) {
      const Vec3 from = place(c.x, c.z);
      NavPathPtr p = plan(from, to);
      ASSERT_FALSE(p->error) << p->errorLog;
      ASSERT_FALSE(p->nodes.empty());
      const Vec3 start = p->vectorPath.front();
      EXPECT_LT(glm::length(p->nodes.front()->closestPoint(start) - start), 1e-3f);
      EXPECT_LT(glm::length(p->nodes.back()->closestPoint(to) - to), 1e-3f);
      for (size_t i = 1; i < p->nodes.size(); ++i) EXPECT_NE(p->nodes[i - 1]->connectionTo(p->nodes[i]), nullptr);
    }
  }
}

TEST_F(PathSearchTest, AroundAPillarTheShorterSide) {
  // A 4 x 4 room of 2-unit cells with the cell at (2, 2) missing: the way from the lower right
  // to the upper left goes round the pillar's upper right corner, the shorter side.
  nav->addNavMeshGraph(nav_fixtures::grid(4, 4, 2, {{2, 2}}), Vec3(0), Vec3(0), 1);
  nav->scan();
  const Vec3 from{7.6f, 0, 3.8f}, to{3.1f, 0, 6.6f};
  NavPathPtr p = plan(from, to);
  ASSERT_FALSE(p->error);
  ASSERT_EQ(p->vectorPath.size(), 3u);
  EXPECT_LT(glm::length(p->vectorPath[1] - Vec3(6, 0, 6)), 1e-3f);
  float shortest = glm::length(Vec3(6, 0, 6) - from) + glm::length(to - Vec3(6, 0, 6));
  EXPECT_NEAR(length(p->vectorPath), shortest, 1e-3f);
}

TEST_F(PathSearchTest, AlongAPillarsSideTheNodesStayJoined) {
  // Straight pieces that run along the pillar's sides and through the corners of the grid's
  // triangles: the triangles listed still join one to the next and reach the end's.
  nav->addNavMeshGraph(nav_fixtures::grid(4, 4, 2, {{2, 2}}), Vec3(0), Vec3(0), 1);
  nav->scan();
  const std::pair<Vec3, Vec3> trips[] = {{{1, 0, 6}, {7.9f, 0, 6}},   {{7.9f, 0, 6}, {1, 0, 6}},
                                         {{6, 0, 0.5f}, {6, 0, 7.5f}}, {{4, 0, 7.5f}, {4, 0, 0.2f}},
                                         {{6, 0, 6}, {0.3f, 0, 6}},    {{4, 0, 4}, {7.7f, 0, 7.7f}},
                                         {{2, 0, 2}, {6.5f, 0, 6.5f}}, {{8, 0, 8}, {0, 0, 0}}};
  for (const auto& [from, to] : trips) {
    SCOPED_TRACE(testing::Message() << from.x << "," << from.z << " to " << to.x << "," << to.z);
    NavPathPtr p = plan(from, to);
    ASSERT_FALSE(p->error) << p->errorLog;
    ASSERT_FALSE(p->nodes.empty());
    EXPECT_LT(glm::length(p->nodes.front()->closestPoint(from) - from), 1e-3f);
    EXPECT_LT(glm::length(p->nodes.back()->closestPoint(to) - to), 1e-3f);
    for (size_t i = 1; i < p->nodes.size(); ++i) EXPECT_NE(p->nodes[i - 1]->connectionTo(p->nodes[i]), nullptr);
  }
}

TEST_F(PathSearchTest, PathsStayOnTheFloorOfAnIrregularMesh) {
  // A 10 x 10 grid with its inner vertices shifted at random and a few cells missing: many
  // polygons of odd shapes. Every path found keeps to the floor and is no shorter than the line.
  const std::set<std::pair<int, int>> holes = {{2, 2}, {3, 2}, {6, 5}, {6, 6}, {2, 7}, {5, 1}};
  NavMeshSource s = nav_fixtures::grid(10, 10, 1, holes);
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> jitter(-0.3f, 0.3f);
  for (auto& v : s.vertices)
    if (v.x > 0 && v.x < 10 && v.z > 0 && v.z < 10) {
      v.x += jitter(rng);
      v.z += jitter(rng);
    }
  NavMeshGraph* g = nav->addNavMeshGraph(s, Vec3(0), Vec3(0), 1);
  nav->scan();
  EXPECT_LT(g->polygons().size(), g->nodes().size() / 2);
  std::uniform_int_distribution<int> cell(0, 9);
  PathSearch search;
  for (int trip = 0; trip < 60; ++trip) {
    SCOPED_TRACE(trip);
    auto pick = [&] {
      int c, r;
      do {
        c = cell(rng);
        r = cell(rng);
      } while (holes.count({c, r}) || holes.count({c - 1, r}) || holes.count({c, r - 1}));
      return Vec3(c + 0.5f, 0, r + 0.5f);
    };
    Vec3 from = pick(), to = pick();
    if (from == to) continue;
    NavPath p = searchWith(search, from, to);
    ASSERT_FALSE(p.error) << p.errorLog;
    ASSERT_GE(p.vectorPath.size(), 2u);
    EXPECT_GE(length(p.vectorPath) + 1e-4f, glm::length(p.vectorPath.back() - p.vectorPath.front()));
    for (size_t i = 1; i < p.vectorPath.size(); ++i)
      for (float t : {0.1f, 0.3f, 0.5f, 0.7f, 0.9f}) {
        Vec3 q = glm::mix(p.vectorPath[i - 1], p.vectorPath[i], t);
        float d = 1;
        ASSERT_NE(g->nearestNode(q, nullptr, &d), nullptr);
        EXPECT_LT(d, 2e-3f) << "off the floor at " << q.x << ", " << q.z;
      }
    for (size_t i = 1; i < p.nodes.size(); ++i) EXPECT_NE(p.nodes[i - 1]->connectionTo(p.nodes[i]), nullptr);
  }
}

TEST_F(PathSearchTest, LinkCostsChooseTheDoor) {
  // Two rooms side by side joined by a door near each end; the trip runs between their middles,
  // so both doors are equally far to walk and only the link costs decide.
  NavMeshGraph* a = nav->addNavMeshGraph(nav_fixtures::grid(4, 4, 1), Vec3(0), Vec3(0), 1);
  NavMeshGraph* b = nav->addNavMeshGraph(nav_fixtures::grid(4, 4, 1), {5, 0, 0}, Vec3(0), 1);
  nav->scan();
  NavNode* near0 = a->nearestNode({4, 0, 0.3f});
  NavNode* far0 = b->nearestNode({5, 0, 0.3f});
  NavNode* near1 = a->nearestNode({4, 0, 3.7f});
  NavNode* far1 = b->nearestNode({5, 0, 3.7f});
  struct Case {
    const char* what;
    float factor0, factor1;
    int door;
  };
  const Case cases[] = {{"second dearer", 1, 5, 0}, {"first dearer", 5, 1, 1}, {"first free", 0, 1, 0},
                        {"second free", 3, 0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    uint32_t cost0 = linkCost(near0->position, far0->position, c.factor0);
    uint32_t cost1 = linkCost(near1->position, far1->position, c.factor1);
    near0->addConnection(far0, cost0);
    far0->addConnection(near0, cost0);
    near1->addConnection(far1, cost1);
    far1->addConnection(near1, cost1);
    for (auto [from, to] : {std::pair{Vec3(0.5f, 0, 2), Vec3(8.5f, 0, 2)}, std::pair{Vec3(8.5f, 0, 2), Vec3(0.5f, 0, 2)}}) {
      NavPathPtr p = plan(from, to);
      ASSERT_FALSE(p->error);
      NavNode* door = c.door == 0 ? near0 : near1;
      EXPECT_NE(std::find(p->nodes.begin(), p->nodes.end(), door), p->nodes.end());
      bool through = false;
      for (auto& v : p->vectorPath) through |= glm::length(v - door->worldPosition()) < 1e-3f;
      EXPECT_TRUE(through);
    }
  }
}

TEST_F(PathSearchTest, TwoSearchesShareNoState) {
  // Two rooms joined by a door, so the searches use links and estimates too.
  NavMeshGraph* a = nav->addNavMeshGraph(nav_fixtures::grid(4, 4, 1, {{2, 1}, {2, 2}}), Vec3(0), Vec3(0), 1);
  NavMeshGraph* b = nav->addNavMeshGraph(nav_fixtures::grid(4, 4, 1), {5, 0, 0}, Vec3(0), 1);
  nav->scan();
  NavNode* x = a->nearestNode({4, 0, 2});
  NavNode* y = b->nearestNode({5, 0, 2});
  x->addConnection(y, intDistance(x->position, y->position));
  y->addConnection(x, intDistance(x->position, y->position));

  const std::pair<Vec3, Vec3> trips[] = {
      {{0.5f, 0, 0.5f}, {8.5f, 0, 3.5f}}, {{8.5f, 0, 0.5f}, {0.5f, 0, 3.5f}}, {{1, 0, 1}, {3.5f, 0, 3.5f}}};
  PathSearch fresh[3];
  NavPath expected[3];
  for (int i = 0; i < 3; ++i) expected[i] = searchWith(fresh[i], trips[i].first, trips[i].second);
  // One search object reused, interleaved with another, and after a failed search and a reset.
  PathSearch one, two;
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      NavPath p = searchWith(one, trips[i].first, trips[i].second);
      NavPath q = searchWith(two, trips[2 - i].first, trips[2 - i].second);
      EXPECT_EQ(p.vectorPath, expected[i].vectorPath);
      EXPECT_EQ(p.nodes, expected[i].nodes);
      EXPECT_EQ(q.vectorPath, expected[2 - i].vectorPath);
      EXPECT_EQ(searchWith(one, {kNaN, 0, 0}, trips[i].second).status, PathStatus::BadInput);
      if (i == 1) one.reset();
    }
  EXPECT_FALSE(expected[0].error);
  EXPECT_EQ(expected[0].nodes.back()->graph, b);
}

TEST_F(PathSearchTest, ThroughARoomFromDoorToDoorEveryTriangleCrossed) {
  // Three rooms in a row; the middle one is entered at a door low on its left side and left high
  // on its right, so the way through it is one diagonal across its triangles.
  NavMeshGraph* rooms[3];
  for (int i = 0; i < 3; ++i) rooms[i] = nav->addNavMeshGraph(nav_fixtures::grid(4, 4, 1), {i * 5.f, 0, 0}, Vec3(0), 1);
  nav->scan();
  auto link = [](NavNode* x, NavNode* y) {
    x->addConnection(y, intDistance(x->position, y->position));
    y->addConnection(x, intDistance(x->position, y->position));
  };
  NavNode* in = rooms[1]->nearestNode({5, 0, 0.3f});
  NavNode* out = rooms[1]->nearestNode({9, 0, 3.7f});
  link(rooms[0]->nearestNode({4, 0, 0.3f}), in);
  link(out, rooms[2]->nearestNode({10, 0, 3.7f}));
  for (auto [from, to, a, b] : {std::tuple{Vec3(1, 0, 1), Vec3(13, 0, 3), in, out}, std::tuple{Vec3(13, 0, 3), Vec3(1, 0, 1), out, in}}) {
    NavPathPtr p = plan(from, to);
    ASSERT_FALSE(p->error) << p->errorLog;
    std::vector<NavNode*> middle;
    for (NavNode* n : p->nodes)
      if (n->graph == rooms[1]) middle.push_back(n);
    ASSERT_GE(middle.size(), 6u);
    EXPECT_EQ(middle.front(), a);
    EXPECT_EQ(middle.back(), b);
    for (size_t i = 1; i < middle.size(); ++i) EXPECT_NE(middle[i - 1]->connectionTo(middle[i]), nullptr);
    // Every triangle the line from door to door passes through is listed, once.
    const Vec3 u = a->worldPosition(), v = b->worldPosition();
    for (float t = 0; t <= 1; t += 1.f / 64) {
      Vec3 q = glm::mix(u, v, t);
      NavNode* under = rooms[1]->nearestNode(q);
      EXPECT_EQ(std::count(middle.begin(), middle.end(), under), 1) << "at " << q.x << ", " << q.z;
    }
  }
}

TEST_F(PathSearchTest, ManyDoorsAnswerAsFewDo) {
  // Three rooms in a ring, each pair joined by a door of its own cost, searched once with some
  // thousand more doors far away (more than the search keeps a table of door-to-door costs for)
  // and once after those are gone: the answers are the same.
  NavMeshGraph* rooms[3];
  for (int i = 0; i < 3; ++i) rooms[i] = nav->addNavMeshGraph(nav_fixtures::grid(4, 4, 1), {i * 5.f, 0, 0}, Vec3(0), 1);
  NavMeshGraph* top = nav->addNavMeshGraph(nav_fixtures::grid(14, 4, 1), {0, 0, 5}, Vec3(0), 1);
  std::vector<NavMeshGraph*> far;
  NavMeshSource pair = nav_fixtures::triangle();
  pair.vertices.insert(pair.vertices.end(), {{9, 0, -1}, {11, 0, -1}, {10, 0, 2}});
  pair.triangles.insert(pair.triangles.end(), {3, 4, 5});
  for (int i = 0; i < 560; ++i) far.push_back(nav->addNavMeshGraph(pair, {1000.f + 20 * (i % 40), 0, 1000.f + 20 * (i / 40)}, Vec3(0), 1));
  nav->scan();
  auto link = [](NavNode* x, NavNode* y, float factor) {
    uint32_t cost = linkCost(x->position, y->position, factor);
    x->addConnection(y, cost);
    y->addConnection(x, cost);
  };
  link(rooms[0]->nearestNode({4, 0, 2}), rooms[1]->nearestNode({5, 0, 2}), 10);
  link(rooms[1]->nearestNode({9, 0, 2}), rooms[2]->nearestNode({10, 0, 2}), 1);
  for (int i = 0; i < 3; ++i) link(rooms[i]->nearestNode({i * 5.f + 2, 0, 4}), top->nearestNode({i * 5.f + 2, 0, 5}), 1.5f);
  for (NavMeshGraph* g : far) link(&g->nodes()[0], &g->nodes()[1], 1);

  const std::pair<Vec3, Vec3> trips[] = {{{0.5f, 0, 0.5f}, {13.5f, 0, 0.5f}},
                                         {{13.5f, 0, 3.5f}, {6, 0, 1}},
                                         {{2, 0, 8}, {7.5f, 0, 0.2f}},
                                         {{0.2f, 0, 2}, {3.8f, 0, 2}}};
  PathSearch search;
  std::vector<NavPath> many;
  for (const auto& [from, to] : trips) many.push_back(searchWith(search, from, to));
  ASSERT_GT(nav->searchGraph().gates().size(), 1100u);
  for (NavMeshGraph* g : far) nav->removeGraph(g);
  ASSERT_EQ(nav->searchGraph().gates().size(), 10u);
  for (size_t i = 0; i < std::size(trips); ++i) {
    SCOPED_TRACE(i);
    NavPath few = searchWith(search, trips[i].first, trips[i].second);
    ASSERT_FALSE(few.error) << few.errorLog;
    EXPECT_EQ(few.vectorPath, many[i].vectorPath);
    EXPECT_EQ(few.nodes, many[i].nodes);
  }
  // The dear door between the first two rooms is passed over for the way round the top.
  EXPECT_EQ(many[0].nodes.back()->graph, rooms[2]);
  EXPECT_NE(std::find_if(many[0].nodes.begin(), many[0].nodes.end(), [&](NavNode* n) { return n->graph == top; }),
            many[0].nodes.end());
}

TEST_F(PathSearchTest, GraphsAndNodesStayValidAcrossARescan) {
  NavMeshGraph* a = nav->addNavMeshGraph(nav_fixtures::grid(3, 3, 1), Vec3(0), Vec3(0), 1);
  NavMeshGraph* b = nav->addNavMeshGraph(nav_fixtures::grid(3, 3, 1), {4, 0, 0}, Vec3(0), 1);
  nav->scan();
  NavNode* x = a->nearestNode({3, 0, 1.5f});
  NavNode* y = b->nearestNode({4, 0, 1.5f});
  const Int3 where = x->position;
  x->addConnection(y, 1500);
  y->addConnection(x, 1500);
  EXPECT_FALSE(plan({0.5f, 0, 1.5f}, {6.5f, 0, 1.5f})->error);

  nav->scan();  // drops every connection, keeps the graphs and the nodes
  ASSERT_EQ(nav->graphs().size(), 2u);
  EXPECT_EQ(nav->graphs()[0].get(), a);
  EXPECT_EQ(a->nearestNode({3, 0, 1.5f}), x);
  EXPECT_EQ(x->position, where);
  EXPECT_EQ(x->connectionTo(y), nullptr);
  EXPECT_EQ(plan({0.5f, 0, 1.5f}, {6.5f, 0, 1.5f})->status, PathStatus::Unreachable);
  // Linking again through the references held from before works.
  x->addConnection(y, 1500);
  y->addConnection(x, 1500);
  NavPathPtr p = plan({0.5f, 0, 1.5f}, {6.5f, 0, 1.5f});
  ASSERT_FALSE(p->error);
  EXPECT_NE(std::find(p->nodes.begin(), p->nodes.end(), x), p->nodes.end());
}

TEST_F(PathSearchTest, RemovedConnectionsInsideARoomAreHonoured) {
  // A 2 x 1 strip merges into one polygon; cutting the connections across its middle splits it.
  NavMeshGraph* g = nav->addNavMeshGraph(nav_fixtures::grid(2, 1, 1), Vec3(0), Vec3(0), 1);
  nav->scan();
  ASSERT_EQ(g->polygons().size(), 1u);
  EXPECT_FALSE(plan({0.2f, 0, 0.5f}, {1.8f, 0, 0.5f})->error);
  NavNode* left = g->nearestNode({0.9f, 0, 0.5f});
  NavNode* right = g->nearestNode({1.1f, 0, 0.5f});
  ASSERT_NE(left->connectionTo(right), nullptr);
  left->removeConnection(right);
  EXPECT_EQ(plan({0.2f, 0, 0.5f}, {1.8f, 0, 0.5f})->status, PathStatus::Unreachable);
  EXPECT_FALSE(plan({1.8f, 0, 0.5f}, {0.2f, 0, 0.5f})->error);  // the other way is still open
  EXPECT_GT(g->polygons().size(), 1u);
}

TEST_F(PathSearchTest, InvalidInputIsRejectedOrClamped) {
  NavMeshGraph* g = nav->addNavMeshGraph(nav_fixtures::grid(2, 2, 1), Vec3(0), Vec3(0), 1);
  nav->scan();
  const Int3 o{0, 0, 0};
  struct Case {
    const char* what;
    float value;
    int32_t thousandths;   // Int3::fromWorld
    uint32_t factorCost;   // linkCost over 3 units at this factor
    bool pointRejected;    // nearest queries and path requests with it in a point
  };
  const Case cases[] = {
      {"NaN", kNaN, 0, 0, true},
      {"+inf", kInf, std::numeric_limits<int32_t>::max(), std::numeric_limits<uint32_t>::max(), true},
      {"-inf", -kInf, std::numeric_limits<int32_t>::min(), 0, true},
      {"too large", 1e30f, std::numeric_limits<int32_t>::max(), std::numeric_limits<uint32_t>::max(), true},
      {"negative", -2, -2000, 0, false},
      {"ordinary", 0.5f, 500, 1500, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Int3::fromWorld({c.value, 0, 0}).x, c.thousandths);
    EXPECT_EQ(linkCost(o, Int3{3000, 0, 0}, c.value), c.factorCost);
    Vec3 p(0.5f, c.value, 0.5f);
    EXPECT_EQ(nav->nearest(p) == nullptr, c.pointRejected);
    EXPECT_EQ(g->nearestNode(p) == nullptr, c.pointRejected);
    EXPECT_EQ(plan(p, {1.5f, 0, 1.5f})->status, c.pointRejected ? PathStatus::BadInput : PathStatus::Ok);
    EXPECT_EQ(plan({1.5f, 0, 1.5f}, p)->status, c.pointRejected ? PathStatus::BadInput : PathStatus::Ok);
  }
  const int32_t lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
  EXPECT_EQ(intDistance(Int3{lo, lo, lo}, Int3{hi, hi, hi}), std::numeric_limits<uint32_t>::max());

  // Far out but in range: still searched, no overflow on the way.
  NavMeshGraph* edge = nav->addNavMeshGraph(nav_fixtures::grid(2, 2, 1000), {-1.99e6f, 0, -1.99e6f}, Vec3(0), 1);
  nav->scan();
  EXPECT_EQ(edge->polygons().size(), 1u);
  EXPECT_EQ(plan({-1.9895e6f, 0, -1.9895e6f}, {-1.9885e6f, 0, -1.9885e6f})->status, PathStatus::Ok);
  nav->removeGraph(edge);

  // A graph placed with values that are not finite, or at scale 0, is logged and has no nodes.
  struct Placement {
    const char* what;
    Vec3 offset, rotation;
    float scale;
  };
  const Placement placements[] = {{"offset NaN", {kNaN, 0, 0}, Vec3(0), 1},
                                  {"rotation inf", Vec3(0), {0, kInf, 0}, 1},
                                  {"scale NaN", Vec3(0), Vec3(0), kNaN},
                                  {"scale 0", Vec3(0), Vec3(0), 0}};
  for (const auto& c : placements) {
    SCOPED_TRACE(c.what);
    log.clear();
    NavMeshGraph* bad = nav->addNavMeshGraph(nav_fixtures::grid(2, 2, 1), c.offset, c.rotation, c.scale);
    EXPECT_TRUE(log.contains(LogKind::Error, "will have no nodes"));
    nav->scan();
    EXPECT_TRUE(bad->nodes().empty());
    EXPECT_FALSE(plan({0.5f, 0, 0.5f}, {1.5f, 0, 1.5f})->error);  // the good graph still answers
    nav->removeGraph(bad);
  }
}

}  // namespace
