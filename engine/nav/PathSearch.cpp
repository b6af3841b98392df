#include "engine/nav/PathSearch.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace engine {

const char* pathStatusName(PathStatus status) {
  switch (status) {
    case PathStatus::Ok: return "ok";
    case PathStatus::Pending: return "pending";
    case PathStatus::NotScanned: return "not scanned";
    case PathStatus::NoNodeNearStart: return "no node near the start";
    case PathStatus::NoNodeNearEnd: return "no node near the end";
    case PathStatus::Unreachable: return "unreachable";
    case PathStatus::BadInput: return "bad input";
  }
  return "?";
}

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr uint32_t kGoal = std::numeric_limits<uint32_t>::max();

NavPoint toPoint(const Int3& v) { return {double(v.x), double(v.y), double(v.z)}; }
NavPoint toPoint(const Vec3& v) {
  return {double(v.x) * Int3::kPrecision, double(v.y) * Int3::kPrecision, double(v.z) * Int3::kPrecision};
}
double dist(const NavPoint& a, const NavPoint& b) {
  double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}
// Twice the signed area of a, b, c seen from above, the sign the polygon rings turn by.
double cross2(const NavPoint& a, const NavPoint& b, const NavPoint& c) {
  return (b.x - a.x) * (c.z - a.z) - (b.z - a.z) * (c.x - a.x);
}

// The point of the side l-r where a walk from p towards aim crosses it, or the nearer end: the
// point of the side that makes p to it to aim shortest, so costs follow the straight path
// rather than side midpoints.
NavPoint crossing(const NavPoint& p, const NavPoint& aim, const NavPoint& l, const NavPoint& r) {
  double ex = r.x - l.x, ez = r.z - l.z;
  double len2 = ex * ex + ez * ez;
  if (len2 <= 0) return l;
  // Reflect aim over the side's line when it lies on p's side, then cut the line p-aim.
  double sp = ex * (p.z - l.z) - ez * (p.x - l.x);
  double sa = ex * (aim.z - l.z) - ez * (aim.x - l.x);
  double ax = aim.x, az = aim.z;
  if ((sp > 0) == (sa > 0) && sa != 0) {
    double k = 2 * sa / len2;
    ax += k * ez;
    az -= k * ex;
    sa = -sa;
  }
  double t;
  if (sp - sa == 0) {
    t = ((p.x - l.x) * ex + (p.z - l.z) * ez) / len2;
  } else {
    double c = sp / (sp - sa);  // along p to aim
    double cx = p.x + (ax - p.x) * c, cz = p.z + (az - p.z) * c;
    t = ((cx - l.x) * ex + (cz - l.z) * ez) / len2;
  }
  t = std::clamp(t, 0.0, 1.0);
  return {l.x + ex * t, l.y + (r.y - l.y) * t, l.z + ez * t};
}

// Twice the signed area of the triangle a, b, c seen from above, in the funnel's own sense.
float triarea2(const Vec3& a, const Vec3& b, const Vec3& c) {
  float ax = b.x - a.x, az = b.z - a.z;
  float bx = c.x - a.x, bz = c.z - a.z;
  return bx * az - ax * bz;
}
// Squared distance from p to the segment a-b, seen from above.
float distToSegSq2D(const Vec3& p, const Vec3& a, const Vec3& b) {
  float dx = b.x - a.x, dz = b.z - a.z;
  float d = dx * dx + dz * dz;
  float t = d > 0 ? std::clamp(((p.x - a.x) * dx + (p.z - a.z) * dz) / d, 0.f, 1.f) : 0.f;
  float ex = a.x + t * dx - p.x, ez = a.z + t * dz - p.z;
  return ex * ex + ez * ez;
}
bool same(const Vec3& a, const Vec3& b) {
  Vec3 d = a - b;
  return glm::dot(d, d) < 1e-12f;
}

// The simple stupid funnel: the shortest way through the portals, each a (left, right) pair.
void stringPull(const std::vector<std::pair<Vec3, Vec3>>& portals, std::vector<Vec3>& out) {
  auto push = [&](const Vec3& p) {
    if (out.empty() || !same(out.back(), p)) out.push_back(p);
  };
  Vec3 apex = portals[0].first, left = portals[0].first, right = portals[0].second;
  int apexIndex = 0, leftIndex = 0, rightIndex = 0;
  push(apex);
  const int n = static_cast<int>(portals.size());
  for (int i = 1; i < n; ++i) {
    const Vec3& l = portals[i].first;
    const Vec3& r = portals[i].second;
    // A start lying inside a portal edge would make every later test degenerate.
    if (i + 1 < n && !same(apex, l) && !same(apex, r) && distToSegSq2D(apex, l, r) < 1e-6f) continue;
    if (triarea2(apex, right, r) <= 0) {
      if (same(apex, right) || triarea2(apex, left, r) > 0) {
        right = r;
        rightIndex = i;
      } else {
        apex = left;
        apexIndex = leftIndex;
        push(apex);
        left = right = apex;
        leftIndex = rightIndex = apexIndex;
        i = apexIndex;
        continue;
      }
    }
    if (triarea2(apex, left, l) >= 0) {
      if (same(apex, left) || triarea2(apex, right, l) < 0) {
        left = l;
        leftIndex = i;
      } else {
        apex = right;
        apexIndex = rightIndex;
        push(apex);
        left = right = apex;
        leftIndex = rightIndex = apexIndex;
        i = apexIndex;
        continue;
      }
    }
  }
  push(portals[n - 1].first);
}

// Where the line runs through a corner of the floor's triangles, rounding can leave the walk on
// the wrong side of it: stopped at a border or in a triangle it has no side to leave by, short of
// b. It then goes round the corner of t nearest the line, the shorter way, to the triangle that
// holds the line's way on, listing the triangles passed; false when neither way gets there.
bool roundCorner(const NavSearchGraph::WalkTriangle* tris, uint32_t t, const NavPoint& a, const NavPoint& b,
                 std::vector<uint32_t>& route) {
  const NavSearchGraph::WalkTriangle& n = tris[t];
  int k = 0;
  double least = kInf;
  for (int j = 0; j < 3; ++j)
    if (double o = std::abs(cross2(a, b, toPoint(n.v[j]))); o < least) {
      least = o;
      k = j;
    }
  const Int3 corner = n.v[k];
  std::vector<uint32_t> ways[2];
  bool reached[2] = {false, false};
  for (int dir = 0; dir < 2; ++dir) {
    uint32_t cur = t;
    int side = dir == 0 ? k : (k + 2) % 3;  // the side of cur to cross, one of the two at the corner
    for (int step = 0; step < 64 && !reached[dir]; ++step) {
      const int32_t next = tris[cur].next[side];
      if (next < 0 || static_cast<uint32_t>(next) == t) break;
      const NavSearchGraph::WalkTriangle& m = tris[next];
      int j = 0;
      while (j < 3 && !(m.v[j] == corner)) ++j;
      if (j == 3) break;
      const int before = (j + 2) % 3;  // m's sides at the corner: j (from it) and before (into it)
      const int in = m.next[j] == static_cast<int32_t>(cur) ? j : m.next[before] == static_cast<int32_t>(cur) ? before : -1;
      if (in < 0) break;
      ways[dir].push_back(static_cast<uint32_t>(next));
      const double s = m.turn;
      reached[dir] = m.turn != 0 && s * cross2(toPoint(m.v[j]), toPoint(m.v[(j + 1) % 3]), b) >= -1e-6 &&
                     s * cross2(toPoint(m.v[before]), toPoint(m.v[j]), b) >= -1e-6;
      cur = static_cast<uint32_t>(next);
      side = in == j ? before : j;
    }
  }
  if (!reached[0] && !reached[1]) return false;
  const int pick = !reached[1] || (reached[0] && ways[0].size() <= ways[1].size()) ? 0 : 1;
  route = std::move(ways[pick]);
  return true;
}

// Walks the triangles from t (holding a) along the straight line to b, adding each one entered.
uint32_t walk(const NavSearchGraph::WalkTriangle* tris, std::vector<NavNode>& nodes, uint32_t t, const NavPoint& a,
              const NavPoint& b, std::vector<NavNode*>* out) {
  int64_t came = -1;
  int rounded = 0;
  std::vector<uint32_t> route;
  for (size_t step = 0; step <= nodes.size(); ++step) {
    const NavSearchGraph::WalkTriangle& n = tris[t];
    if (n.turn == 0) return t;
    const double s = n.turn;
    NavPoint v[3] = {toPoint(n.v[0]), toPoint(n.v[1]), toPoint(n.v[2])};
    int exit = -1;
    for (int k = 0; k < 3; ++k) {
      const NavPoint& p = v[k];
      const NavPoint& q = v[(k + 1) % 3];
      if (s * cross2(p, q, b) >= -1e-6) continue;  // b is on the inner side
      if (n.next[k] == came) continue;
      double o1 = cross2(a, b, p), o2 = cross2(a, b, q);
      if ((o1 > 0 && o2 > 0) || (o1 < 0 && o2 < 0)) continue;
      exit = k;
      break;
    }
    int32_t next = exit < 0 ? -1 : n.next[exit];
    if (next < 0) {
      bool holds = true;
      for (int k = 0; k < 3 && holds; ++k) holds = s * cross2(v[k], v[(k + 1) % 3], b) >= -1e-6;
      if (holds || ++rounded > 4 || !roundCorner(tris, t, a, b, route)) return t;
      if (out)
        for (uint32_t u : route) out->push_back(&nodes[u]);
      came = route.size() > 1 ? route[route.size() - 2] : t;
      t = route.back();
      continue;
    }
    came = t;
    t = static_cast<uint32_t>(next);
    if (out) out->push_back(&nodes[t]);
  }
  return t;
}
// True when p lies inside the triangle by more than the walk's tolerance on every side, so no
// other triangle of a floor can hold it.
bool holdsWell(const NavSearchGraph::WalkTriangle& n, const NavPoint& p) {
  if (n.turn == 0) return false;
  const double s = n.turn;
  for (int k = 0; k < 3; ++k)
    if (!(s * cross2(toPoint(n.v[k]), toPoint(n.v[(k + 1) % 3]), p) > 1.0)) return false;
  return true;
}
}  // namespace

void NavSearchGraph::refresh(const std::vector<std::unique_ptr<NavMeshGraph>>& graphs) {
  uint64_t v = navTopologyVersion();
  if (v == version_ && graphs.size() == graphs_.size()) return;
  for (auto& g : graphs)
    if (g->scanned() && g->polygonsStale()) g->buildPolygons();
  version_ = navTopologyVersion();
  graphs_.clear();
  graphFirst_.clear();
  polys_.clear();
  edges_.clear();
  gatePos_.clear();
  searchable_.clear();
  std::vector<std::vector<uint32_t>> gatesBySlot(graphs.size());
  std::vector<std::vector<GateEdge>> gateReverse;
  anyScanned_ = false;
  std::unordered_map<const NavMeshGraph*, uint32_t> slotOf;
  for (auto& g : graphs) {
    slotOf.emplace(g.get(), static_cast<uint32_t>(graphs_.size()));
    graphFirst_.push_back(static_cast<uint32_t>(polys_.size()));
    graphs_.push_back(g.get());
    anyScanned_ |= g->scanned();
    for (const NavPolygon& shape : g->polygons())
      polys_.push_back({g.get(), &shape, static_cast<uint32_t>(graphs_.size() - 1), 0, 0});
  }
  graphFirst_.push_back(static_cast<uint32_t>(polys_.size()));

  std::unordered_map<const NavNode*, uint32_t> gateOf;
  gateNode_.clear();
  gateSlot_.clear();
  auto gate = [&](NavNode* n) {
    auto [it, added] = gateOf.emplace(n, static_cast<uint32_t>(gatePos_.size()));
    if (added) {
      gatePos_.push_back(toPoint(n->position));
      gateNode_.push_back(n);
      gateSlot_.push_back(slotOf.at(n->graph));
      gateReverse.emplace_back();
      gatesBySlot[slotOf.at(n->graph)].push_back(it->second);
    }
    return it->second;
  };
  for (uint32_t pi = 0; pi < polys_.size(); ++pi) {
    Poly& poly = polys_[pi];
    NavMeshGraph& g = *poly.graph;
    const NavPolygon& shape = *poly.shape;
    const uint32_t first = graphFirst_[poly.slot];
    poly.firstEdge = static_cast<uint32_t>(edges_.size());
    // Sides into other polygons: runs of ring sides facing the same polygon, connected.
    const size_t m = shape.ring.size();
    auto facing = [&](size_t i) -> int64_t {
      uint32_t t = shape.edgeTriangle[i];
      int32_t nb = g.neighbour(t, shape.edgeSide[i]);
      if (nb < 0 || !g.nodes()[t].connectionTo(&g.nodes()[nb])) return -1;
      return first + g.polygonOf(static_cast<uint32_t>(nb));
    };
    size_t start = 0;  // a side that begins a run
    while (start < m && m > 1 && facing(start) == facing((start + m - 1) % m)) ++start;
    if (start == m) start = 0;
    for (size_t k = 0; k < m;) {
      size_t i = (start + k) % m;
      int64_t to = facing(i);
      size_t run = 1;
      while (k + run < m && facing((start + k + run) % m) == to) ++run;
      if (to >= 0 && to != pi) {
        Edge e;
        e.to = static_cast<uint32_t>(to);
        NavPoint p = toPoint(shape.ring[i]), q = toPoint(shape.ring[(i + run) % m]);
        // Left and right as the funnel wants them for someone leaving this polygon.
        Vec3 pw = shape.ring[i].toWorld(), qw = shape.ring[(i + run) % m].toWorld();
        if (triarea2(pw, qw, shape.centre) <= 0) {
          std::swap(p, q);
          std::swap(pw, qw);
        }
        e.left = p;
        e.right = q;
        e.leftWorld = pw;
        e.rightWorld = qw;
        edges_.push_back(e);
      }
      k += run;
    }
    // Connections without a shared side.
    for (uint32_t t : shape.triangles) {
      NavNode& node = g.nodes()[t];
      for (const NavConnection& c : node.connections) {
        bool side = false;
        for (int k = 0; k < 3; ++k)
          if (c.node->graph == &g && g.neighbour(t, k) == static_cast<int32_t>(c.node->index)) side = true;
        if (side) continue;
        auto slot = slotOf.find(c.node->graph);
        if (slot == slotOf.end() || !c.node->graph->scanned()) continue;
        Edge e;
        e.link = true;
        e.cost = c.cost;
        e.to = graphFirst_[slot->second] + c.node->graph->polygonOf(c.node->index);
        e.from = &node;
        e.into = c.node;
        e.left = toPoint(node.position);
        e.right = toPoint(c.node->position);
        e.leftWorld = node.worldPosition();
        e.rightWorld = c.node->worldPosition();
        uint32_t a = gate(&node), b = gate(c.node);
        e.fromGate = a;
        e.intoGate = b;
        edges_.push_back(e);
        gateReverse[b].push_back({a, double(c.cost)});
      }
    }
    poly.endEdge = static_cast<uint32_t>(edges_.size());
  }
  // Within a graph no walk between two gates is shorter than the straight line.
  for (auto& list : gatesBySlot)
    for (size_t i = 0; i < list.size(); ++i)
      for (size_t j = i + 1; j < list.size(); ++j) {
        double d = dist(gatePos_[list[i]], gatePos_[list[j]]);
        gateReverse[list[i]].push_back({list[j], d});
        gateReverse[list[j]].push_back({list[i], d});
      }
  auto flatten = [](const auto& lists, auto& flat, std::vector<uint32_t>& starts) {
    flat.clear();
    starts.clear();
    for (const auto& list : lists) {
      starts.push_back(static_cast<uint32_t>(flat.size()));
      flat.insert(flat.end(), list.begin(), list.end());
    }
    starts.push_back(static_cast<uint32_t>(flat.size()));
  };
  flatten(gatesBySlot, slotGates_, slotGateStart_);
  flatten(gateReverse, gateEdges_, gateEdgeStart_);
  buildGateTable();
  walkTris_.clear();
  walkFirst_.clear();
  for (NavMeshGraph* g : graphs_) {
    walkFirst_.push_back(static_cast<uint32_t>(walkTris_.size()));
    if (!g->scanned()) continue;
    const auto& nodes = g->nodes();
    for (uint32_t t = 0; t < nodes.size(); ++t) {
      WalkTriangle w;
      for (int k = 0; k < 3; ++k) {
        w.v[k] = nodes[t].vertices[k];
        w.next[k] = g->neighbour(t, k);
      }
      double turn = cross2(toPoint(w.v[0]), toPoint(w.v[1]), toPoint(w.v[2]));
      w.turn = turn > 0 ? 1 : turn < 0 ? -1 : 0;
      walkTris_.push_back(w);
    }
  }
  for (uint32_t s = 0; s < graphs_.size(); ++s)
    if (graphs_[s]->scanned() && polyCount(s) && !graphs_[s]->nodes().empty())
      searchable_.push_back({graphs_[s]->boundsMin(), graphs_[s]->boundsMax(), s});
  buildCrossings();
  buildLocateGrids();
}

namespace {
using GateHeap = std::vector<std::pair<double, uint32_t>>;

// Lowers cost[] to the least cost from each gate to the gates the heap starts with (each at its
// own cost), over the gate edges walked backwards from them.
void settleGates(const NavSearchGraph& graph, GateHeap& heap, double* cost) {
  auto later = [](const std::pair<double, uint32_t>& a, const std::pair<double, uint32_t>& b) {
    return a.first > b.first || (a.first == b.first && a.second > b.second);
  };
  std::make_heap(heap.begin(), heap.end(), later);
  while (!heap.empty()) {
    std::pop_heap(heap.begin(), heap.end(), later);
    auto [d, v] = heap.back();
    heap.pop_back();
    if (d > cost[v]) continue;
    for (const auto& e : graph.gateEdgesInto(v))
      if (d + e.cost < cost[e.from]) {
        cost[e.from] = d + e.cost;
        heap.emplace_back(cost[e.from], e.from);
        std::push_heap(heap.begin(), heap.end(), later);
      }
  }
}
}  // namespace

// Every gate's least cost to every other, so a request only adds its goal's distance to the few
// gates of the goal's graph instead of searching the gate edges again. Past a few hundred gates
// the table would outgrow what it saves, and searches go over the edges themselves.
void NavSearchGraph::buildGateTable() {
  constexpr size_t kMaxTableGates = 1024;
  const size_t n = gatePos_.size();
  gateTable_.clear();
  if (n == 0 || n > kMaxTableGates) return;
  gateTable_.assign(n * n, kInf);
  GateHeap heap;
  for (uint32_t to = 0; to < n; ++to) {
    double* cost = gateTable_.data() + size_t(to) * n;
    cost[to] = 0;
    heap.assign(1, {0.0, to});
    settleGates(*this, heap, cost);
  }
}

namespace {
constexpr uint32_t kNoCrossings = std::numeric_limits<uint32_t>::max();
}

// Each door-to-door walk and distance in a graph with few gates, done once here.
void NavSearchGraph::buildCrossings() {
  constexpr size_t kMaxCrossingGates = 16;
  gateRank_.assign(gatePos_.size(), 0);
  slotCrossStart_.assign(graphs_.size(), kNoCrossings);
  crossings_.clear();
  crossDistances_.clear();
  crossNodes_.clear();
  std::vector<NavNode*> walked;
  for (uint32_t s = 0; s < graphs_.size(); ++s) {
    const Span<uint32_t> list = gatesOf(s);
    const size_t k = size_t(list.end() - list.begin());
    if (k == 0 || k > kMaxCrossingGates || !graphs_[s]->scanned()) continue;
    for (size_t i = 0; i < k; ++i) gateRank_[list.first[i]] = static_cast<uint32_t>(i);
    slotCrossStart_[s] = static_cast<uint32_t>(crossings_.size());
    auto& nodes = graphs_[s]->nodes();
    for (uint32_t from : list)
      for (uint32_t to : list) {
        const NavNode* a = gateNode_[from];
        walked.clear();
        uint32_t last = walk(walkTriangles(s), nodes, a->index, toPoint(a->worldPosition()),
                             toPoint(gateNode_[to]->worldPosition()), &walked);
        crossings_.push_back({static_cast<uint32_t>(crossNodes_.size()), static_cast<uint32_t>(walked.size()), last});
        crossDistances_.push_back(dist(gatePos_[from], gatePos_[to]));
        crossNodes_.insert(crossNodes_.end(), walked.begin(), walked.end());
      }
  }
}

const NavSearchGraph::Crossing* NavSearchGraph::crossing(uint32_t from, uint32_t to) const {
  const uint32_t s = gateSlot_[from];
  if (gateSlot_[to] != s || slotCrossStart_[s] == kNoCrossings) return nullptr;
  const size_t k = slotGateStart_[s + 1] - slotGateStart_[s];
  return &crossings_[slotCrossStart_[s] + gateRank_[from] * k + gateRank_[to]];
}

void NavSearchGraph::buildLocateGrids() {
  constexpr int n = kLocateCells;
  locate_.assign(polys_.size(), {0, 0, 0, 0, kNoGrid});
  locateCells_.clear();
  for (uint32_t pi = 0; pi < polys_.size(); ++pi) {
    const NavPolygon& shape = *polys_[pi].shape;
    if (shape.triangles.size() < 2 || shape.corners.empty()) continue;
    double x0 = shape.corners[0].x, x1 = x0, z0 = shape.corners[0].z, z1 = z0;
    for (const Int3& c : shape.corners) {
      x0 = std::min(x0, double(c.x));
      x1 = std::max(x1, double(c.x));
      z0 = std::min(z0, double(c.z));
      z1 = std::max(z1, double(c.z));
    }
    if (!(x1 > x0 && z1 > z0)) continue;
    LocateGrid& grid = locate_[pi];
    grid = {x0, z0, (x1 - x0) / n, (z1 - z0) / n, static_cast<uint32_t>(locateCells_.size())};
    // Each cell's triangle is walked to from the one before it, rows back and forth, so the grid
    // costs a few walks across the polygon rather than a look at every triangle per cell. A walk
    // that leaves the polygon (a cell off its corners) keeps the last triangle inside it: any
    // triangle near the cell serves, since a start is only kept where it lies well inside the
    // triangle its walk ends in.
    const WalkTriangle* tris = walkTriangles(polys_[pi].slot);
    NavMeshGraph& g = *polys_[pi].graph;
    const uint32_t local = pi - graphFirst_[polys_[pi].slot];
    uint32_t at = shape.triangles[0];
    locateCells_.resize(grid.first + n * n);
    for (int r = 0; r < n; ++r)
      for (int i = 0; i < n; ++i) {
        const int c = r % 2 == 0 ? i : n - 1 - i;
        const NavPoint middle{x0 + (c + 0.5) * grid.cellX, 0, z0 + (r + 0.5) * grid.cellZ};
        const WalkTriangle& w = tris[at];
        const NavPoint from{(double(w.v[0].x) + w.v[1].x + w.v[2].x) / 3, 0,
                            (double(w.v[0].z) + w.v[1].z + w.v[2].z) / 3};
        const uint32_t t = walk(tris, g.nodes(), at, from, middle, nullptr);
        if (g.polygonOf(t) == local) at = t;
        locateCells_[grid.first + r * n + c] = at;
      }
  }
}

const double* NavSearchGraph::gateDistances(uint32_t gate) const {
  const uint32_t s = gateSlot_[gate];
  if (slotCrossStart_[s] == kNoCrossings) return nullptr;
  const size_t k = slotGateStart_[s + 1] - slotGateStart_[s];
  return crossDistances_.data() + slotCrossStart_[s] + gateRank_[gate] * k;
}

void PathSearch::reset() {
  states_.clear();
  stamp_ = 0;
  open_.clear();
  toGoal_.clear();
  slotAimed_.clear();
  aimStamp_ = 0;
  allAimed_ = false;
  goalGates_.clear();
  gateHeap_.clear();
  order_.clear();
  corridor_.clear();
  portals_.clear();
  part_.clear();
}

int32_t PathSearch::nearestPoly(const NavSearchGraph& graph, const Vec3& p, Vec3* snapped) {
  if (!inNavRange(p)) return -1;
  // Graphs by the distance to their bounds (then by slot), so the first one searched is almost
  // always the answer and the rest are passed over on their bounds alone. Only the first one or
  // two are ever taken: each is picked by a pass over the list rather than by ordering it all.
  order_.clear();
  const auto& graphs = graph.graphs();
  for (const auto& g : graph.searchable()) order_.emplace_back(boxDistanceSq(g.lo, g.hi, p), g.slot);
  int32_t best = -1;
  float bestSq = std::numeric_limits<float>::infinity();
  Vec3 bestPoint(0);
  const double px = double(p.x) * Int3::kPrecision, pz = double(p.z) * Int3::kPrecision;
  for (size_t left = order_.size(); left > 0; --left) {
    size_t next = 0;  // the nearest box still untaken; the list is in slot order
    for (size_t i = 1; i < order_.size(); ++i)
      if (order_[i].first < order_[next].first) next = i;
    const auto [boundsSq, s] = order_[next];
    order_[next].first = std::numeric_limits<float>::infinity();
    if (boundsSq >= bestSq) break;
    const uint32_t first = graph.firstPoly(s), end = first + graph.polyCount(s);
    for (uint32_t i = first; i < end; ++i) {
      const NavPolygon& shape = *graph.polys()[i].shape;
      double gap = (std::hypot(px - shape.cx, pz - shape.cz) - shape.radius) / Int3::kPrecision;
      if (gap > 0 && gap * gap >= bestSq) continue;
      float sq;
      Vec3 c = shape.closestPoint(graphs[s]->nodes(), p, &sq);
      if (sq < bestSq) {
        bestSq = sq;
        best = static_cast<int32_t>(i);
        bestPoint = c;
      }
    }
  }
  if (best >= 0 && snapped) *snapped = bestPoint;
  return best;
}

void PathSearch::aimAt(const NavSearchGraph& graph, const NavPoint& goal, uint32_t goalSlot) {
  goal_ = goal;
  goalSlot_ = goalSlot;
  const auto& gates = graph.gates();
  if (graph.hasGateTable()) {
    // Each graph's gates are filled from the table when the search first looks at that graph.
    allAimed_ = false;
    toGoal_.resize(gates.size());
    if (slotAimed_.size() != graph.graphs().size()) slotAimed_.assign(graph.graphs().size(), 0);
    if (++aimStamp_ == 0) {  // wrapped: no old stamp may match
      std::fill(slotAimed_.begin(), slotAimed_.end(), 0);
      aimStamp_ = 1;
    }
    goalGates_.clear();
    for (uint32_t k : graph.gatesOf(goalSlot)) goalGates_.emplace_back(dist(gates[k], goal), k);
    return;
  }
  allAimed_ = true;
  toGoal_.assign(gates.size(), kInf);
  if (gates.empty()) return;
  gateHeap_.clear();
  for (uint32_t k : graph.gatesOf(goalSlot)) {
    toGoal_[k] = dist(gates[k], goal);
    gateHeap_.emplace_back(toGoal_[k], k);
  }
  settleGates(graph, gateHeap_, toGoal_.data());
}

void PathSearch::fillGoalCosts(const NavSearchGraph& graph, uint32_t slot) {
  slotAimed_[slot] = aimStamp_;
  for (uint32_t k : graph.gatesOf(slot)) {
    double best = kInf;
    for (const auto& [d, g] : goalGates_) best = std::min(best, d + graph.gateCostsTo(g)[k]);
    toGoal_[k] = best;
  }
}

double PathSearch::estimate(const NavSearchGraph& graph, const NavPoint& p, uint32_t slot, uint32_t atGate,
                            NavPoint* aim) {
  if (!allAimed_ && slotAimed_[slot] != aimStamp_) fillGoalCosts(graph, slot);
  double best = kInf;
  if (slot == goalSlot_) {
    best = dist(p, goal_);
    *aim = goal_;
  }
  const double* known =
      atGate != NavSearchGraph::kNoGate && graph.gateSlot(atGate) == slot ? graph.gateDistances(atGate) : nullptr;
  const auto list = graph.gatesOf(slot);
  for (const uint32_t* it = list.begin(); it != list.end(); ++it) {
    const uint32_t k = *it;
    if (toGoal_[k] >= best) continue;
    double d = toGoal_[k] + (known ? known[it - list.begin()] : dist(p, graph.gates()[k]));
    if (d < best) {
      best = d;
      *aim = graph.gates()[k];
    }
  }
  return best;
}

// Lowest estimated total first; among equals the one that got further, then the lower index,
// so the order never depends on anything but the numbers.
void PathSearch::push(const Open& o) {
  open_.push_back(o);
  std::push_heap(open_.begin(), open_.end(), [](const Open& a, const Open& b) {
    if (a.f != b.f) return a.f > b.f;
    if (a.g != b.g) return a.g < b.g;
    return a.poly > b.poly;
  });
}

PathSearch::Open PathSearch::pop() {
  std::pop_heap(open_.begin(), open_.end(), [](const Open& a, const Open& b) {
    if (a.f != b.f) return a.f > b.f;
    if (a.g != b.g) return a.g < b.g;
    return a.poly > b.poly;
  });
  Open o = open_.back();
  open_.pop_back();
  return o;
}

void PathSearch::fail(NavPath& path, PathStatus status, const char* text) {
  path.error = true;
  path.status = status;
  path.errorLog = text;
}

void PathSearch::run(const NavSearchGraph& graph, NavPath& path) {
  path.nodes.clear();
  path.vectorPath.clear();
  path.errorLog.clear();
  path.error = false;
  path.status = PathStatus::Ok;
  if (!inNavRange(path.start) || !inNavRange(path.end))
    return fail(path, PathStatus::BadInput, "The start or end point is not a finite point within range");
  if (!graph.anyScanned()) return fail(path, PathStatus::NotScanned, "No navigation graph has been scanned");
  Vec3 from, to;
  int32_t sp = nearestPoly(graph, path.start, &from);
  if (sp < 0) return fail(path, PathStatus::NoNodeNearStart, "No navigation graph node near the start point");
  int32_t ep = nearestPoly(graph, path.end, &to);
  if (ep < 0) return fail(path, PathStatus::NoNodeNearEnd, "No navigation graph node near the end point");

  const auto& polys = graph.polys();
  const auto& edges = graph.edges();
  const NavPoint goal = toPoint(to);
  aimAt(graph, goal, polys[ep].slot);
  if (states_.size() < polys.size()) states_.resize(polys.size());
  if (++stamp_ == 0) {  // wrapped: no old stamp may match
    for (State& s : states_) s.stamp = 0;
    stamp_ = 1;
  }
  open_.clear();
  const uint32_t start = static_cast<uint32_t>(sp), end = static_cast<uint32_t>(ep);
  State& s0 = states_[start];
  s0 = State{stamp_, false, kGoal, 0, NavSearchGraph::kNoGate, 0, 0, toPoint(from), {}};
  double h0 = estimate(graph, s0.pos, polys[start].slot, NavSearchGraph::kNoGate, &s0.aim);
  s0.f = h0;
  if (h0 == kInf) return fail(path, PathStatus::Unreachable, "The end point cannot be reached from the start point");
  push({h0, 0, start});
  double bestGoal = kInf;
  bool found = false;
  while (!open_.empty()) {
    Open top = pop();
    if (top.poly == kGoal) {
      if (top.g == bestGoal) {
        found = true;
        break;
      }
      continue;
    }
    State& cur = states_[top.poly];
    if (cur.closed || top.g != cur.g) continue;
    cur.closed = true;
    if (top.poly == end) {
      double total = cur.g + dist(cur.pos, goal);
      if (total < bestGoal) {
        bestGoal = total;
        push({total, total, kGoal});
      }
    }
    const uint32_t slot = polys[top.poly].slot;
    for (uint32_t ei = polys[top.poly].firstEdge; ei < polys[top.poly].endEdge; ++ei) {
      const auto& e = edges[ei];
      NavPoint q;
      double g;
      uint32_t at = NavSearchGraph::kNoGate;
      if (e.link) {
        q = e.right;
        at = e.intoGate;
        // Entered at a gate of this graph: the way to the link's gate is in the table.
        const double* known = cur.gate != NavSearchGraph::kNoGate ? graph.gateDistances(cur.gate) : nullptr;
        const double walked =
            known ? known[graph.gateRank(e.fromGate)] : dist(cur.pos, e.left);
        g = cur.g + walked + e.cost;
      } else {
        q = crossing(cur.pos, cur.aim, e.left, e.right);
        g = cur.g + dist(cur.pos, q);
      }
      State& next = states_[e.to];
      if (next.stamp != stamp_) {
        next.stamp = stamp_;
        next.g = kInf;
        next.f = kInf;
        next.closed = false;
      }
      NavPoint aim;
      uint32_t nextSlot = e.link ? polys[e.to].slot : slot;
      double h = estimate(graph, q, nextSlot, at, &aim);
      if (h == kInf) continue;  // the goal cannot be reached from its graph
      // Where a polygon is entered differs from way to way, so ways in are compared by their
      // estimated totals, not by their costs so far alone.
      if (e.to == start || g + h >= next.f - 1e-6) continue;
      next.g = g;
      next.f = g + h;
      next.closed = false;
      next.parent = top.poly;
      next.edge = ei;
      next.pos = q;
      next.gate = at;
      next.aim = aim;
      push({g + h, g, e.to});
    }
  }
  open_.clear();
  if (!found) return fail(path, PathStatus::Unreachable, "The end point cannot be reached from the start point");
  buildPath(graph, start, end, from, to, path);
}

// A short walk from the triangle the polygon's grid names for p's cell; when that does not end
// well inside a triangle (p on a side or a corner, where the way in decides), the walk from the
// polygon's first triangle, as the answer has always been made.
uint32_t PathSearch::locate(const NavSearchGraph& graph, uint32_t poly, const Vec3& p) const {
  const NavSearchGraph::Poly& P = graph.polys()[poly];
  const NavSearchGraph::WalkTriangle* tris = graph.walkTriangles(P.slot);
  std::vector<NavNode>& nodes = P.graph->nodes();
  const NavPoint b = toPoint(p);
  if (const NavSearchGraph::LocateGrid* grid = graph.locateGrid(poly)) {
    constexpr int n = NavSearchGraph::kLocateCells;
    const int c = int(std::clamp(std::floor((b.x - grid->x0) / grid->cellX), 0.0, double(n - 1)));
    const int r = int(std::clamp(std::floor((b.z - grid->z0) / grid->cellZ), 0.0, double(n - 1)));
    const uint32_t t0 = graph.locateCells()[grid->first + r * n + c];
    const NavSearchGraph::WalkTriangle& w = tris[t0];
    const NavPoint middle{(double(w.v[0].x) + w.v[1].x + w.v[2].x) / 3, 0, (double(w.v[0].z) + w.v[1].z + w.v[2].z) / 3};
    const uint32_t t = walk(tris, nodes, t0, middle, b, nullptr);
    if (holdsWell(tris[t], b) && P.graph->polygonOf(t) == poly - graph.firstPoly(P.slot)) return t;
  }
  const uint32_t first = P.shape->triangles[0];
  return walk(tris, nodes, first, toPoint(nodes[first].position), b, nullptr);
}

void PathSearch::buildPath(const NavSearchGraph& graph, uint32_t startPoly, uint32_t endPoly, const Vec3& from,
                           const Vec3& to, NavPath& path) {
  const auto& polys = graph.polys();
  const auto& edges = graph.edges();
  corridor_.clear();  // the edges taken, end to start
  for (uint32_t p = endPoly; p != startPoly && corridor_.size() <= polys.size(); p = states_[p].parent)
    corridor_.push_back(states_[p].edge);
  std::reverse(corridor_.begin(), corridor_.end());

  // The straight path, in parts split at links; the triangles crossed are walked along it.
  NavMeshGraph* g = polys[startPoly].graph;
  const NavSearchGraph::WalkTriangle* tris = graph.walkTriangles(polys[startPoly].slot);
  uint32_t tri = locate(graph, startPoly, from);
  path.nodes.push_back(&g->nodes()[tri]);
  // A part from door to door that is one straight line reads the walk made at refresh.
  uint32_t entryGate = NavSearchGraph::kNoGate;
  auto finishPart = [&](const Vec3& exit, uint32_t exitGate) {
    portals_.emplace_back(exit, exit);
    part_.clear();
    stringPull(portals_, part_);
    const NavSearchGraph::Crossing* straightThrough =
        part_.size() == 2 && entryGate != NavSearchGraph::kNoGate && exitGate != NavSearchGraph::kNoGate
            ? graph.crossing(entryGate, exitGate)
            : nullptr;
    for (size_t i = 0; i < part_.size(); ++i) {
      if (i > 0 && straightThrough) {
        const auto& walked = graph.crossingNodes();
        path.nodes.insert(path.nodes.end(), walked.begin() + straightThrough->first,
                          walked.begin() + straightThrough->first + straightThrough->count);
        tri = straightThrough->last;
      } else if (i > 0) {
        tri = walk(tris, g->nodes(), tri, toPoint(part_[i - 1]), toPoint(part_[i]), &path.nodes);
      }
      if (path.vectorPath.empty() || !same(path.vectorPath.back(), part_[i])) path.vectorPath.push_back(part_[i]);
    }
    portals_.clear();
  };
  portals_.clear();
  portals_.emplace_back(from, from);
  for (uint32_t ei : corridor_) {
    const auto& e = edges[ei];
    if (!e.link) {
      portals_.emplace_back(e.leftWorld, e.rightWorld);
      continue;
    }
    finishPart(e.leftWorld, e.fromGate);
    if (path.nodes.back() != e.from) path.nodes.push_back(e.from);
    path.nodes.push_back(e.into);
    g = e.into->graph;
    tris = graph.walkTriangles(polys[e.to].slot);
    tri = e.into->index;
    entryGate = e.intoGate;
    portals_.emplace_back(e.rightWorld, e.rightWorld);
  }
  finishPart(to, NavSearchGraph::kNoGate);
}

}  // namespace engine
