/*
 * Turns a source triangle mesh into a navigation graph and finds nearest points on it. A scan
 * places the vertices in the world, rounds them to whole thousandths, makes a node of each usable
 * triangle, links triangles that share an edge, and last merges flat convex groups into polygons.
 * Scans, changed links and the end of a graph raise one shared topology number, by which holders
 * of derived data can tell that it is out of date. References hold a slot, generation, index and
 * scan number instead of pointers, so an outdated one gives null.
 */
#include "engine/nav/NavGraph.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <queue>

#include "engine/core/Log.h"

namespace engine {

namespace {
int32_t thousandths(float v) {
  // The sign does not change the size of the result: 0.0625 gives 62.5 and then 63, and -0.0625
  // gives -63.
  double t = std::round(double(v * Int3::kPrecision));  // halves away from zero
  // NaN would pass through the clamp, and casting it to an integer is undefined.
  if (std::isnan(t)) return 0;
  return static_cast<int32_t>(std::clamp(t, double(std::numeric_limits<int32_t>::min()),
                                         double(std::numeric_limits<int32_t>::max())));
}
}  // namespace

Int3 Int3::fromWorld(const Vec3& v) { return Int3{thousandths(v.x), thousandths(v.y), thousandths(v.z)}; }

// The limit keeps coordinates clear of the clamp in thousandths(): 2,000,000 units are
// 2,000,000,000 thousandths, just under the 32-bit maximum of 2,147,483,647.
bool inNavRange(const Vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) &&
         glm::all(glm::lessThan(glm::abs(v), Vec3(2e6f)));
}

// Works in doubles because the difference of two 32-bit coordinates may not fit in 32 bits. A
// diagonal across the whole range is longer than a uint32_t can hold, so the result stops at its
// maximum.
uint32_t intDistance(const Int3& a, const Int3& b) {
  double dx = double(b.x) - a.x, dy = double(b.y) - a.y, dz = double(b.z) - a.z;
  double len = std::nearbyint(std::sqrt(dx * dx + dy * dy + dz * dz));  // default rounding: halves to even
  return len >= 4294967295.0 ? std::numeric_limits<uint32_t>::max() : static_cast<uint32_t>(len);
}

namespace {
uint64_t g_topology = 1;

// Graphs by slot; slot 0 stays empty so that a default reference is null. A slot's generation
// grows when its graph goes, so references to the old graph never see the next one.
struct GraphSlot {
  NavMeshGraph* graph = nullptr;
  uint32_t generation = 1;
};
std::vector<GraphSlot>& graphSlots() {
  static std::vector<GraphSlot> t(1);
  return t;
}
std::vector<uint32_t>& freeGraphSlots() {
  static std::vector<uint32_t> f;
  return f;
}
}  // namespace
uint64_t navTopologyVersion() { return g_topology; }
void bumpNavTopology() { ++g_topology; }

// Adds a one-way link; callers wanting both directions call it on both nodes. A target appears at
// most once: a second call updates its cost. The topology number moves only if something changed.
void NavNode::addConnection(NavNode* to, uint32_t cost) {
  if (!to || to == this) return;
  for (auto& c : connections)
    if (c.node == to) {
      if (c.cost != cost) bumpNavTopology();
      c.cost = cost;
      return;
    }
  connections.push_back({to, cost});
  bumpNavTopology();
}

bool NavNode::removeConnection(NavNode* to) {
  auto it = std::find_if(connections.begin(), connections.end(), [&](const NavConnection& c) { return c.node == to; });
  if (it == connections.end()) return false;
  connections.erase(it);
  bumpNavTopology();
  return true;
}

// The pointer leads into the connections vector, so adding or removing a connection can invalidate
// it.
const NavConnection* NavNode::connectionTo(const NavNode* to) const {
  for (auto& c : connections)
    if (c.node == to) return &c;
  return nullptr;
}

// Closest point on a triangle (after Ericson, Real-Time Collision Detection 5.1.5).
Vec3 NavNode::closestPoint(const Vec3& p) const {
  Vec3 a = vertices[0].toWorld(), b = vertices[1].toWorld(), c = vertices[2].toWorld();
  Vec3 ab = b - a, ac = c - a, ap = p - a;
  float d1 = glm::dot(ab, ap), d2 = glm::dot(ac, ap);
  // Corners are tested first: here p lies behind a along both sides that leave it. The tests for b
  // and c work the same way.
  if (d1 <= 0 && d2 <= 0) return a;
  Vec3 bp = p - b;
  float d3 = glm::dot(ab, bp), d4 = glm::dot(ac, bp);
  if (d3 >= 0 && d4 <= d3) return b;
  // vc, vb and va are the unscaled weights of c, b and a. One that is zero or negative puts p on
  // or beyond the side opposite that corner, and the answer is then p projected onto that side.
  float vc = d1 * d4 - d3 * d2;
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
  Vec3 cp = p - c;
  float d5 = glm::dot(ab, cp), d6 = glm::dot(ac, cp);
  if (d6 >= 0 && d5 <= d6) return c;
  float vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
  float va = d3 * d6 - d5 * d4;
  if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
  float denom = va + vb + vc;
  // Written as a negated comparison so that NaN also ends here instead of in the division.
  if (!(std::abs(denom) > 0)) return a;  // degenerate
  float v = vb / denom, w = vc / denom;
  return a + ab * v + ac * w;
}

NavMeshGraph::NavMeshGraph(NavMeshSource source, const Vec3& offset, const Vec3& rotationDegrees, float scale,
                           int sceneHandle)
    : source_(std::move(source)),
      offset_(offset),
      rotation_(rotationDegrees),
      scale_(scale),
      sceneHandle_(sceneHandle) {
  // Takes a freed slot if there is one and otherwise adds one. The slot's present generation is
  // copied, so references made from this graph match until it is destroyed.
  auto& t = graphSlots();
  if (freeGraphSlots().empty()) {
    refSlot_ = uint32_t(t.size());
    t.push_back({});
  } else {
    refSlot_ = freeGraphSlots().back();
    freeGraphSlots().pop_back();
  }
  t[refSlot_].graph = this;
  refGeneration_ = t[refSlot_].generation;
}

NavMeshGraph::~NavMeshGraph() {
  auto& slot = graphSlots()[refSlot_];
  slot.graph = nullptr;
  // Raised before the slot can be reused; otherwise old references would resolve to the next graph
  // placed there.
  ++slot.generation;
  freeGraphSlots().push_back(refSlot_);
  bumpNavTopology();
}

NavGraphRef::NavGraphRef(const NavMeshGraph* graph) {
  if (!graph) return;
  slot_ = graph->refSlot();
  generation_ = graph->refGeneration();
}

NavMeshGraph* NavGraphRef::get() const {
  if (slot_ == 0) return nullptr;
  const GraphSlot& s = graphSlots()[slot_];
  return s.generation == generation_ ? s.graph : nullptr;
}

// A null node, or one that belongs to no graph, gives a null reference.
NavNodeRef::NavNodeRef(const NavNode* node) {
  if (!node || !node->graph) return;
  graph_ = NavGraphRef(node->graph);
  index_ = node->index;
  scan_ = node->graph->scanNumber();
}

NavNode* NavNodeRef::get() const {
  NavMeshGraph* g = graph_.get();
  // A rescan makes earlier references null, even where the nodes are refilled in place. The index
  // test comes last because it only means something within the same scan.
  if (!g || g->scanNumber() != scan_ || index_ >= g->nodes().size()) return nullptr;
  return &g->nodes()[index_];
}

// A zero scale would collapse the mesh to one point, and a value that is not finite would spoil
// every vertex.
bool NavMeshGraph::placementValid() const {
  auto finite = [](const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); };
  return finite(offset_) && finite(rotation_) && std::isfinite(scale_) && scale_ != 0;
}

// Rebuilds nodes, links, bounds and polygons from the source. With an invalid placement the graph
// still counts as scanned but has no nodes.
void NavMeshGraph::scan() {
  bumpNavTopology();
  scanned_ = true;
  ++scanNumber_;
  Quat q = eulerToQuat(rotation_);
  std::vector<Int3> verts;
  std::vector<bool> usable;
  verts.reserve(source_.vertices.size());
  const bool placed = placementValid();
  for (const Vec3& v : source_.vertices) {
    Vec3 w = offset_ + q * (v * scale_);
    bool ok = inNavRange(w);
    usable.push_back(ok);
    // An unusable vertex keeps a placeholder, so that the source's triangle indices still match.
    verts.push_back(ok ? Int3::fromWorld(w) : Int3{});
  }

  const int n = static_cast<int>(verts.size());
  int bad = 0;
  std::vector<NavNode> fresh;
  fresh.reserve(source_.triangles.size() / 3);
  // One or two indices left over at the end do not make a triangle and are ignored.
  for (size_t i = 0; placed && i + 2 < source_.triangles.size(); i += 3) {
    int t[3] = {source_.triangles[i], source_.triangles[i + 1], source_.triangles[i + 2]};
    // The range tests come before usable[k], which they protect. A dropped triangle shifts the
    // later ones, so a node's index can differ from its triangle's place in the source.
    if (std::any_of(t, t + 3, [&](int k) { return k < 0 || k >= n || !usable[k]; })) {
      ++bad;
      continue;
    }
    NavNode node;
    // Summed in 64 bits, since three 32-bit coordinates can overflow 32.
    int64_t sx = 0, sy = 0, sz = 0;
    for (int k = 0; k < 3; ++k) {
      node.vertices[k] = verts[t[k]];
      sx += node.vertices[k].x;
      sy += node.vertices[k].y;
      sz += node.vertices[k].z;
    }
    node.position = Int3{static_cast<int32_t>(std::lround(sx / 3.0)), static_cast<int32_t>(std::lround(sy / 3.0)),
                         static_cast<int32_t>(std::lround(sz / 3.0))};
    node.graph = this;
    // The index equals the node's place in nodes_; references, neighbours_ and polygonOf_ depend
    // on that.
    node.index = static_cast<uint32_t>(fresh.size());
    fresh.push_back(std::move(node));
  }
  if (bad)
    logError("Navigation mesh graph '" + name + "': " + std::to_string(bad) +
             " triangles index past the vertices or use vertices out of range and were left out");
  // The source never changes, so a rescan fills the same nodes in place: node references held by
  // callers stay valid across it.
  if (fresh.size() == nodes_.size()) {
    // The whole node is replaced, so links added to it since the last scan are lost and must be
    // added again.
    for (size_t i = 0; i < fresh.size(); ++i) nodes_[i] = std::move(fresh[i]);
  } else {
    nodes_ = std::move(fresh);
  }

  // Triangles sharing an edge (by position, so split vertices still join) are neighbours.
  std::map<std::pair<Int3, Int3>, std::vector<std::pair<uint32_t, int>>> edges;
  for (auto& node : nodes_)
    for (int k = 0; k < 3; ++k) {
      Int3 a = node.vertices[k], b = node.vertices[(k + 1) % 3];
      // A side of no length is a single point and would join triangles that merely touch there.
      if (a == b) continue;
      // The smaller end goes first, so a side walked from a to b by one triangle and from b to a
      // by the other gets the same key.
      edges[a < b ? std::make_pair(a, b) : std::make_pair(b, a)].emplace_back(node.index, k);
    }
  neighbours_.assign(nodes_.size(), {-1, -1, -1});
  for (auto& [edge, list] : edges) {
    // Only a side shared by exactly two triangles has a definite neighbour. Three triangles on one
    // side are all connected in pairs below, but keep -1 here, so polygons do not merge across it.
    if (list.size() == 2) {
      neighbours_[list[0].first][list[0].second] = static_cast<int32_t>(list[1].first);
      neighbours_[list[1].first][list[1].second] = static_cast<int32_t>(list[0].first);
    }
    for (size_t i = 0; i < list.size(); ++i)
      for (size_t j = i + 1; j < list.size(); ++j) {
        NavNode& a = nodes_[list[i].first];
        NavNode& b = nodes_[list[j].first];
        uint32_t cost = intDistance(a.position, b.position);
        a.addConnection(&b, cost);
        b.addConnection(&a, cost);
      }
  }

  // The bounds start inside out, so the first vertex sets both. Without nodes they stay that way,
  // which is why boundsDistanceSq tests for that first.
  boundsMin_ = Vec3(std::numeric_limits<float>::max());
  boundsMax_ = Vec3(-std::numeric_limits<float>::max());
  nodeSpheres_.clear();
  for (auto& node : nodes_) {
    Vec3 c = node.worldPosition();
    float r = 0;
    for (auto& v : node.vertices) {
      boundsMin_ = glm::min(boundsMin_, v.toWorld());
      boundsMax_ = glm::max(boundsMax_, v.toWorld());
      r = std::max(r, glm::length(v.toWorld() - c));
    }
    // The small addition allows for float rounding, so that nearestNode does not skip a triangle
    // at the rim of its sphere.
    nodeSpheres_.emplace_back(c, r + 1e-4f);
  }
  // Comes last because it reads the nodes, neighbours and connections made above.
  buildPolygons();
}

namespace {
// Twice the signed area of a, b, c seen from above; positive for the turn every ring takes.
// In doubles: exact for any floor of sensible size, and no overflow at the far ends of the range.
double cross2(const Int3& a, const Int3& b, const Int3& c) {
  // With (x, z) points a = (0, 0), b = (1000, 0) and c = (0, 1000) this gives 1000 * 1000 =
  // 1,000,000; swapping b and c gives the negative.
  return (double(b.x) - a.x) * (double(c.z) - a.z) - (double(b.z) - a.z) * (double(c.x) - a.x);
}
double edgeLength(const Int3& a, const Int3& b) {
  double dx = double(b.x) - a.x, dz = double(b.z) - a.z;
  return std::sqrt(dx * dx + dz * dz);
}
constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();
// Thousandths: vertices are rounded to whole thousandths, so points of one plane or one straight
// side may stray from it by this much.
constexpr double kTolerance = 1.0;
// A turn at b of at most the rounding counts as straight (or, for convexity, as no turn back).
bool turnsBack(const Int3& a, const Int3& b, const Int3& c) {
  // Twice the area divided by the length of a-c is b's distance from that line, so the test allows
  // one thousandth. For a = (0, 0) and c = (2000, 0), b = (1000, 1) gives -2000, which passes as
  // straight; b = (1000, 2) gives -4000 and turns back.
  return cross2(a, b, c) < -kTolerance * edgeLength(a, c);
}
bool straight(const Int3& a, const Int3& b, const Int3& c) {
  return std::abs(cross2(a, b, c)) <= kTolerance * edgeLength(a, c);
}
// The plane of a ring by Newell's method, which stays true over large rings of rounded points.
bool fitPlane(const std::vector<Int3>& ring, NavPolygon& p) {
  double nx = 0, ny = 0, nz = 0, cx = 0, cy = 0, cz = 0;
  const size_t m = ring.size();
  for (size_t i = 0; i < m; ++i) {
    const Int3& a = ring[i];
    const Int3& b = ring[(i + 1) % m];
    nx += (double(a.y) - b.y) * (double(a.z) + b.z);
    ny += (double(a.z) - b.z) * (double(a.x) + b.x);
    nz += (double(a.x) - b.x) * (double(a.y) + b.y);
    cx += a.x;
    cy += a.y;
    cz += a.z;
  }
  double len = std::sqrt(nx * nx + ny * ny + nz * nz);
  // A ring without area has no normal; p is then left unchanged.
  if (!(len > 0)) return false;
  p.nx = nx / len;
  p.ny = ny / len;
  p.nz = nz / len;
  // Puts the plane through the mean of the ring's points, which spreads the rounding error over
  // them.
  p.d = -(p.nx * cx + p.ny * cy + p.nz * cz) / double(m);
  return true;
}
}  // namespace

// Tells whether a link inside a merged polygon has been removed since the polygons were built.
// Each shared side is seen from both of its triangles, so losing one direction is enough. Added
// links do not count.
bool NavMeshGraph::polygonsStale() const {
  for (uint32_t t = 0; t < nodes_.size(); ++t)
    for (int k = 0; k < 3; ++k) {
      int32_t nb = neighbours_[t][k];
      if (nb >= 0 && polygonOf_[nb] == polygonOf_[t] && !nodes_[t].connectionTo(&nodes_[nb])) return true;
    }
  return false;
}

// Starts from one polygon per triangle and merges neighbours whose union stays convex and flat,
// the pair with the longest shared border first (so strips join into whole rooms), across
// borders whose triangles are connected both ways only.
void NavMeshGraph::buildPolygons() {
  const uint32_t count = static_cast<uint32_t>(nodes_.size());
  std::vector<NavPolygon> polys(count);
  // A polygon's version grows when it absorbs another, which marks queued candidates measured on
  // its old shape as outdated.
  std::vector<uint32_t> version(count, 0);
  std::vector<bool> alive(count, true), mergeable(count, false);
  polygonOf_.assign(count, 0);
  for (uint32_t t = 0; t < count; ++t) {
    const NavNode& node = nodes_[t];
    NavPolygon& p = polys[t];
    polygonOf_[t] = t;
    p.triangles = {t};
    const Int3* v = node.vertices;
    double turn = cross2(v[0], v[1], v[2]);
    if (turn >= 0) {
      p.ring = {v[0], v[1], v[2]};
      p.edgeSide = {0, 1, 2};
    } else {
      // Reversed to give all rings the same turn. The sides are renumbered to match: v0-v2 is the
      // triangle's side 2, v2-v1 its side 1 and v1-v0 its side 0.
      p.ring = {v[0], v[2], v[1]};
      p.edgeSide = {2, 1, 0};
    }
    p.edgeTriangle = {t, t, t};
    mergeable[t] = turn != 0 && fitPlane(p.ring, p);  // edge-on triangles stay alone
  }

  // Gives the polygon now lying beyond side i. It goes through polygonOf_, so it follows merges
  // without any change to neighbours_.
  auto across = [&](const NavPolygon& p, size_t i) -> uint32_t {
    int32_t nb = neighbours_[p.edgeTriangle[i]][p.edgeSide[i]];
    return nb < 0 ? kNone : polygonOf_[nb];
  };
  struct Candidate {
    double shared;
    uint32_t a, b, va, vb;
    // The queue hands out the greatest element: the longest border, and on a tie the lower a, then
    // the lower b, which makes the result repeatable.
    bool operator<(const Candidate& o) const {
      if (shared != o.shared) return shared < o.shared;
      if (a != o.a) return a > o.a;
      return b > o.b;
    }
  };
  std::priority_queue<Candidate> queue;
  // Candidates for polygon a against each neighbour, stamped with the current versions.
  auto offer = [&](uint32_t a) {
    if (!mergeable[a]) return;
    const NavPolygon& p = polys[a];
    // One border can consist of several sides, so lengths are summed per neighbour.
    std::vector<std::pair<uint32_t, double>> lengths;
    for (size_t i = 0; i < p.ring.size(); ++i) {
      uint32_t b = across(p, i);
      if (b == kNone || b == a || !mergeable[b]) continue;
      double len = edgeLength(p.ring[i], p.ring[(i + 1) % p.ring.size()]);
      auto it = std::find_if(lengths.begin(), lengths.end(), [&](auto& e) { return e.first == b; });
      if (it == lengths.end()) lengths.emplace_back(b, len);
      else it->second += len;
    }
    for (auto& [b, len] : lengths) {
      // The lower number goes first and is the one that survives a merge.
      uint32_t lo = std::min(a, b), hi = std::max(a, b);
      queue.push({len, lo, hi, version[lo], version[hi]});
    }
  };
  for (uint32_t a = 0; a < count; ++a) offer(a);

  auto connected = [&](uint32_t t, uint32_t u) {
    return nodes_[t].connectionTo(&nodes_[u]) && nodes_[u].connectionTo(&nodes_[t]);
  };
  // Joins b into a if the union keeps every rule. All tests come before the first change, so a
  // refusal leaves both polygons as they were.
  auto tryMerge = [&](uint32_t a, uint32_t b) -> bool {
    NavPolygon& A = polys[a];
    NavPolygon& B = polys[b];
    const size_t na = A.ring.size(), nb = B.ring.size();
    // The run of A's sides that face B must be one piece, and every side of it connected.
    std::vector<bool> sharedA(na);
    size_t sharedCount = 0;
    for (size_t i = 0; i < na; ++i) {
      if (across(A, i) != b) continue;
      int32_t other = neighbours_[A.edgeTriangle[i]][A.edgeSide[i]];
      if (!connected(A.edgeTriangle[i], static_cast<uint32_t>(other))) return false;
      sharedA[i] = true;
      ++sharedCount;
    }
    // The search for the run's start below ends only if A has both shared and unshared sides.
    if (sharedCount == 0 || sharedCount >= na) return false;
    size_t first = 0;  // the first shared side after an unshared one
    while (!(sharedA[first] && !sharedA[(first + na - 1) % na])) ++first;
    // Shared sides in separate pieces would enclose a hole between the polygons.
    for (size_t k = 0; k < sharedCount; ++k)
      if (!sharedA[(first + k) % na]) return false;
    const Int3 u = A.ring[first];                      // where the shared run starts on A
    const Int3 w = A.ring[(first + sharedCount) % na];  // and ends
    // On B the same run goes from w to u.
    size_t bw = nb, bu = nb;
    for (size_t i = 0; i < nb; ++i) {
      if (B.ring[i] == w) bw = i;
      if (B.ring[i] == u) bu = i;
    }
    if (bw == nb || bu == nb) return false;
    // Counts B's sides from w round to u: with four sides, w at 3 and u at 1, that is (1 + 4 - 3)
    // % 4 = 2.
    size_t bShared = (bu + nb - bw) % nb;
    if (bShared != sharedCount) return false;
    for (size_t k = 0; k < bShared; ++k)
      if (across(B, (bw + k) % nb) != a) return false;
    const Int3& beforeU = A.ring[(first + na - 1) % na];
    const Int3& afterU = B.ring[(bu + 1) % nb];
    const Int3& beforeW = B.ring[(bw + nb - 1) % nb];
    const Int3& afterW = A.ring[(first + sharedCount + 1) % na];
    // Only the two joints get a new angle; the other corners keep the one they had in a convex
    // ring.
    if (turnsBack(beforeU, u, afterU) || turnsBack(beforeW, w, afterW)) return false;
    NavPolygon merged;
    auto take = [&](const NavPolygon& P, size_t from, size_t sides) {
      for (size_t k = 0; k < sides; ++k) {
        size_t i = (from + k) % P.ring.size();
        merged.ring.push_back(P.ring[i]);
        merged.edgeTriangle.push_back(P.edgeTriangle[i]);
        merged.edgeSide.push_back(P.edgeSide[i]);
      }
    };
    // The shared sides drop out: two triangles with one side in common give 2 + 2 = 4 sides.
    take(A, first + sharedCount, na - sharedCount);  // w around A to u
    take(B, bu, nb - bShared);                        // u around B to w
    // A ring point met twice would pinch the polygon.
    std::vector<Int3> sorted = merged.ring;
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) return false;
    // One plane: every point of both rings lies on the plane of the union.
    if (!fitPlane(merged.ring, merged)) return false;
    // The old rings are tested rather than the merged one, because they still hold the border
    // points that the merge drops.
    for (const NavPolygon* P : {&A, &B})
      for (const Int3& v : P->ring)
        if (std::abs(merged.nx * v.x + merged.ny * v.y + merged.nz * v.z + merged.d) > kTolerance) return false;
    merged.triangles = std::move(A.triangles);
    merged.triangles.insert(merged.triangles.end(), B.triangles.begin(), B.triangles.end());
    // From here across() reports a for B's triangles, so their former sides towards A no longer
    // look like a border.
    for (uint32_t t : B.triangles) polygonOf_[t] = a;
    A = std::move(merged);
    B = NavPolygon{};
    alive[b] = false;
    return true;
  };

  while (!queue.empty()) {
    Candidate c = queue.top();
    queue.pop();
    // Outdated candidates are not searched for in the queue but dropped when they come up.
    if (!alive[c.a] || !alive[c.b] || version[c.a] != c.va || version[c.b] != c.vb) continue;
    if (!tryMerge(c.a, c.b)) continue;
    ++version[c.a];
    // Only a needs new offers: b is gone, and a's offers cover its new neighbours too. A refused
    // pair is tried again only after one of the two has grown.
    offer(c.a);
  }

  // Number the survivors in triangle order.
  polygons_.clear();
  std::vector<uint32_t> renumber(count, kNone);
  for (uint32_t t = 0; t < count; ++t) {
    if (!alive[t]) continue;
    renumber[t] = static_cast<uint32_t>(polygons_.size());
    polygons_.push_back(std::move(polys[t]));
  }
  // Entries still name the surviving triangle's number; renumber turns that into a place in
  // polygons_.
  for (uint32_t t = 0; t < count; ++t) polygonOf_[t] = renumber[polygonOf_[t]];
  for (NavPolygon& p : polygons_) {
    const size_t m = p.ring.size();
    p.corners.clear();
    // Drops points in the middle of straight sides. The ring keeps them, as each of its sides
    // belongs to a particular triangle. A lone triangle keeps all three.
    for (size_t i = 0; i < m; ++i)
      if (m <= 3 || !straight(p.ring[(i + m - 1) % m], p.ring[i], p.ring[(i + 1) % m])) p.corners.push_back(p.ring[i]);
    double sx = 0, sy = 0, sz = 0;
    for (const Int3& v : p.corners) {
      sx += v.x;
      sy += v.y;
      sz += v.z;
    }
    double k = p.corners.empty() ? 1 : double(p.corners.size());
    // cx, cz and radius are in thousandths and seen from above, while centre is in world units.
    p.cx = sx / k;
    p.cz = sz / k;
    p.centre = Vec3(float(sx / k), float(sy / k), float(sz / k)) / Int3::kPrecision;
    p.radius = 0;
    for (const Int3& v : p.corners) p.radius = std::max(p.radius, std::hypot(v.x - p.cx, v.z - p.cz));
  }
}

Vec3 NavPolygon::closestPoint(const std::vector<NavNode>& nodes, const Vec3& p, float* distanceSq) const {
  Vec3 best(0);
  float bestSq = std::numeric_limits<float>::infinity();
  auto consider = [&](const Vec3& c) {
    Vec3 d = c - p;
    float sq = glm::dot(d, d);
    if (sq < bestSq) {
      bestSq = sq;
      best = c;
    }
  };
  // A lone triangle may be edge-on and have no fitted plane, so it uses the triangle test instead.
  if (triangles.size() == 1) {
    consider(nodes[triangles[0]].closestPoint(p));
  } else {
    // Onto the plane; inside the corners seen from above, that is the answer.
    double px = double(p.x) * Int3::kPrecision, py = double(p.y) * Int3::kPrecision,
           pz = double(p.z) * Int3::kPrecision;
    // The normal has length one, so this is the signed distance to the plane, and stepping back by
    // it along the normal gives the projection q.
    double dist = nx * px + ny * py + nz * pz + d;
    double qx = px - nx * dist, qy = py - ny * dist, qz = pz - nz * dist;
    bool inside = true;
    const size_t m = corners.size();
    for (size_t i = 0; i < m && inside; ++i) {
      const Int3& a = corners[i];
      const Int3& b = corners[(i + 1) % m];
      // The same sum as cross2, with q kept unrounded. A point exactly on a side counts as inside.
      inside = (double(b.x) - a.x) * (qz - a.z) - (double(b.z) - a.z) * (qx - a.x) >= 0;
    }
    if (inside) {
      consider(Vec3(float(qx), float(qy), float(qz)) / Int3::kPrecision);
    } else {
      for (size_t i = 0; i < m; ++i) {
        Vec3 a = corners[i].toWorld(), b = corners[(i + 1) % m].toWorld();
        Vec3 ab = b - a;
        float len = glm::dot(ab, ab);
        // A side of no length would divide by zero; its start point is used instead.
        float t = len > 0 ? std::clamp(glm::dot(p - a, ab) / len, 0.f, 1.f) : 0.f;
        consider(a + ab * t);
      }
    }
  }
  if (distanceSq) *distanceSq = bestSq;
  return best;
}

float NavMeshGraph::boundsDistanceSq(const Vec3& p) const {
  if (nodes_.empty()) return std::numeric_limits<float>::infinity();
  return boxDistanceSq(boundsMin_, boundsMax_, p);
}

// Gives null for a point out of range or a graph without nodes, and then leaves closest and
// distance unwritten. On equal distances the lower index wins.
NavNode* NavMeshGraph::nearestNode(const Vec3& point, Vec3* closest, float* distance) {
  if (!inNavRange(point)) return nullptr;
  NavNode* best = nullptr;
  float bestSq = std::numeric_limits<float>::infinity();
  Vec3 bestPoint(0);
  for (size_t i = 0; i < nodes_.size(); ++i) {
    const Vec4& s = nodeSpheres_[i];
    float gap = glm::length(Vec3(s) - point) - s.w;
    // The gap to the sphere is the least distance the triangle can have. With a best distance of
    // 2, a sphere of radius 1.5 centred 5 away has a gap of 3.5, and 12.25 >= 4 skips it. Inside
    // the sphere the gap says nothing, so the triangle is measured.
    if (gap > 0 && gap * gap >= bestSq) continue;
    NavNode& node = nodes_[i];
    Vec3 c = node.closestPoint(point);
    Vec3 d = c - point;
    float sq = glm::dot(d, d);
    if (sq < bestSq) {
      bestSq = sq;
      best = &node;
      bestPoint = c;
    }
  }
  if (best && closest) *closest = bestPoint;
  if (best && distance) *distance = std::sqrt(bestSq);
  return best;
}

// Removes the links that other graphs hold into this one; its own outgoing links stay. It reads
// the graph of each linked node, so it has to run while this graph's nodes still exist.
void NavMeshGraph::detachFrom(const std::vector<std::unique_ptr<NavMeshGraph>>& graphs) {
  bumpNavTopology();
  for (auto& g : graphs) {
    if (g.get() == this) continue;
    for (auto& node : g->nodes_)
      node.connections.erase(std::remove_if(node.connections.begin(), node.connections.end(),
                                            [&](const NavConnection& c) { return c.node && c.node->graph == this; }),
                             node.connections.end());
  }
}

}  // namespace engine
