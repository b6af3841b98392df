#include "engine/nav/PathSearch.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_map>

namespace engine {
namespace {
uint32_t g_searchId = 0;
// Centre-to-centre costs over a triangle mesh run about a fifth above the straight line; scaling
// the estimate by as much keeps the search in a narrow band instead of flooding every room. The
// node path may then be up to that much dearer than the cheapest one; the funnel straightens it.
constexpr double kHeuristicScale = 1.25;

double euclid(const Int3& a, const Int3& b) {
  float dx = float(b.x - a.x), dy = float(b.y - a.y), dz = float(b.z - a.z);
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The nodes with connections into other graphs ("gates") and a small graph over them: the real
// cross-graph connections, plus straight-line distances between the gates of one graph. Distances
// over it from the goal are lower bounds of the true cost, so they give an estimate that steers the
// search through the right doors and skips rooms the goal cannot be reached from.
class Gates {
 public:
  void refresh(const std::vector<std::unique_ptr<NavMeshGraph>>& graphs) {
    uint64_t v = navTopologyVersion();
    if (v == version_ && graphs.size() == graphCount_ && (graphs.empty() || graphs.front().get() == first_)) return;
    version_ = v;
    graphCount_ = graphs.size();
    first_ = graphs.empty() ? nullptr : graphs.front().get();
    gates_.clear();
    reverse_.clear();
    byGraph_.assign(graphs.size(), {});
    for (size_t i = 0; i < graphs.size(); ++i) graphs[i]->searchSlot = static_cast<int>(i);
    std::unordered_map<const NavNode*, int> index;
    auto gateOf = [&](NavNode* n) {
      auto [it, added] = index.emplace(n, static_cast<int>(gates_.size()));
      if (added) {
        gates_.push_back(n);
        reverse_.emplace_back();
        byGraph_[n->graph->searchSlot].push_back(it->second);
      }
      return it->second;
    };
    for (auto& g : graphs)
      for (auto& n : g->nodes())
        for (auto& c : n.connections)
          if (c.node->graph != n.graph) {
            int from = gateOf(&n), to = gateOf(c.node);
            reverse_[to].push_back({from, double(c.cost)});
          }
    for (auto& list : byGraph_)
      for (size_t i = 0; i < list.size(); ++i)
        for (size_t j = i + 1; j < list.size(); ++j) {
          double d = euclid(gates_[list[i]]->position, gates_[list[j]]->position);
          reverse_[list[i]].push_back({list[j], d});
          reverse_[list[j]].push_back({list[i], d});
        }
    toGoal_.assign(gates_.size(), kUnreachable);
  }

  // Lower bounds from every gate to the goal node.
  void aim(const NavNode* goal) {
    goalGraph_ = goal->graph;
    goal_ = goal->position;
    std::fill(toGoal_.begin(), toGoal_.end(), kUnreachable);
    heap_.clear();
    for (int k : byGraph_[goalGraph_->searchSlot]) {
      toGoal_[k] = euclid(gates_[k]->position, goal_);
      heap_.emplace_back(toGoal_[k], k);
    }
    auto later = [](const std::pair<double, int>& a, const std::pair<double, int>& b) { return a.first > b.first; };
    std::make_heap(heap_.begin(), heap_.end(), later);
    while (!heap_.empty()) {
      std::pop_heap(heap_.begin(), heap_.end(), later);
      auto [d, v] = heap_.back();
      heap_.pop_back();
      if (d > toGoal_[v]) continue;
      for (auto& e : reverse_[v])
        if (d + e.cost < toGoal_[e.to]) {
          toGoal_[e.to] = d + e.cost;
          heap_.emplace_back(toGoal_[e.to], e.to);
          std::push_heap(heap_.begin(), heap_.end(), later);
        }
    }
  }

  // A lower bound of the cost from n to the goal; kUnreachable when no way leads there.
  double estimate(const NavNode* n) const {
    if (n->graph == goalGraph_) return euclid(n->position, goal_);
    double best = kUnreachable;
    for (int k : byGraph_[n->graph->searchSlot])
      if (toGoal_[k] < best) best = std::min(best, toGoal_[k] + euclid(n->position, gates_[k]->position));
    return best;
  }

  static constexpr double kUnreachable = 1e300;

 private:
  struct Edge {
    int to;
    double cost;
  };
  uint64_t version_ = 0;
  size_t graphCount_ = 0;
  const NavMeshGraph* first_ = nullptr;
  std::vector<NavNode*> gates_;
  std::vector<std::vector<Edge>> reverse_;
  std::vector<std::vector<int>> byGraph_;  // gates by graph slot
  std::vector<double> toGoal_;
  std::vector<std::pair<double, int>> heap_;
  const NavMeshGraph* goalGraph_ = nullptr;
  Int3 goal_;
};

// Open list entries by value; a node improved after being queued is queued again and the stale
// entry skipped when it comes up. The key packs the estimated total above the cost so far, so
// that among equal totals the deeper node comes first, in one integer comparison.
struct Open {
  uint64_t key;
  uint64_t g;
  NavNode* node;
};
uint64_t openKey(uint64_t g, uint64_t h) {
  constexpr uint64_t kDepthBits = 24, kDepthMask = (uint64_t(1) << kDepthBits) - 1;
  return ((g + h) << kDepthBits) | (kDepthMask - std::min(g, kDepthMask));
}

// Twice the signed area of the triangle a, b, c seen from above.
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

// The edge a and b share, oriented left/right for someone crossing from a into b.
bool portal(const NavNode* a, const NavNode* b, Vec3& left, Vec3& right) {
  Int3 shared[2];
  int n = 0;
  for (auto& va : a->vertices)
    for (auto& vb : b->vertices)
      if (va == vb && n < 2 && (n == 0 || !(shared[0] == va))) shared[n++] = va;
  if (n < 2) return false;
  Vec3 p = shared[0].toWorld(), q = shared[1].toWorld();
  if (triarea2(p, q, a->worldPosition()) > 0) {
    left = p;
    right = q;
  } else {
    left = q;
    right = p;
  }
  return true;
}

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
}  // namespace

NavNode* PathSearch::nearest(const std::vector<std::unique_ptr<NavMeshGraph>>& graphs, const Vec3& p, Vec3* snapped) {
  // Graphs by the distance to their bounds, so the first one searched is almost always the answer
  // and the rest are passed over on their bounds alone.
  if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return nullptr;
  static std::vector<std::pair<float, NavMeshGraph*>> order;
  order.clear();
  for (auto& g : graphs)
    if (g->scanned()) order.emplace_back(g->boundsDistanceSq(p), g.get());
  std::sort(order.begin(), order.end(), [](auto& a, auto& b) { return a.first < b.first; });
  NavNode* best = nullptr;
  float bestDist = std::numeric_limits<float>::infinity();
  Vec3 bestPoint(0);
  for (auto& [boundsSq, g] : order) {
    if (boundsSq >= bestDist * bestDist) break;
    Vec3 c;
    float d;
    if (NavNode* n = g->nearestNode(p, &c, &d); n && d < bestDist) {
      best = n;
      bestDist = d;
      bestPoint = c;
    }
  }
  if (best && snapped) *snapped = bestPoint;
  return best;
}

std::vector<Vec3> PathSearch::funnel(const std::vector<NavNode*>& nodes, const Vec3& start, const Vec3& end) {
  std::vector<Vec3> out;
  if (nodes.empty()) return out;
  // Nodes joined by a connection without a shared edge (door links) split the corridor; the path
  // crosses such a link from node centre to node centre.
  std::vector<std::pair<Vec3, Vec3>> portals;
  Vec3 partStart = start;
  portals.emplace_back(partStart, partStart);
  for (size_t i = 0; i + 1 < nodes.size(); ++i) {
    Vec3 l, r;
    if (portal(nodes[i], nodes[i + 1], l, r)) {
      portals.emplace_back(l, r);
      continue;
    }
    Vec3 exit = nodes[i]->worldPosition();
    portals.emplace_back(exit, exit);
    stringPull(portals, out);
    partStart = nodes[i + 1]->worldPosition();
    portals.clear();
    portals.emplace_back(partStart, partStart);
  }
  portals.emplace_back(end, end);
  stringPull(portals, out);
  return out;
}

void PathSearch::run(const std::vector<std::unique_ptr<NavMeshGraph>>& graphs, NavPath& path) {
  path.nodes.clear();
  path.vectorPath.clear();
  Vec3 from, to;
  NavNode* startNode = nearest(graphs, path.start, &from);
  NavNode* endNode = startNode ? nearest(graphs, path.end, &to) : nullptr;
  if (!startNode || !endNode) {
    path.error = true;
    path.errorLog = "No navigation graph node near the start or end point";
    return;
  }

  static Gates gates;
  gates.refresh(graphs);
  gates.aim(endNode);

  const uint32_t id = ++g_searchId;
  static std::vector<Open> open;
  open.clear();
  auto later = [](const Open& a, const Open& b) { return a.key > b.key; };
  startNode->searchId = id;
  startNode->g = 0;
  startNode->parent = nullptr;
  startNode->closed = false;
  double startEstimate = gates.estimate(startNode);
  if (startEstimate < Gates::kUnreachable)
    open.push_back({openKey(0, static_cast<uint64_t>(startEstimate * kHeuristicScale)), 0, startNode});
  bool found = false;
  while (!open.empty()) {
    std::pop_heap(open.begin(), open.end(), later);
    Open top = open.back();
    open.pop_back();
    NavNode* cur = top.node;
    if (cur->closed || top.g != cur->g) continue;
    if (cur == endNode) {
      found = true;
      break;
    }
    cur->closed = true;
    for (const NavConnection& c : cur->connections) {
      NavNode* next = c.node;
      uint64_t g = cur->g + c.cost;
      if (next->searchId != id) {
        next->searchId = id;
        next->closed = false;
        double h = gates.estimate(next) * kHeuristicScale;
        next->h = h >= Gates::kUnreachable ? UINT64_MAX : static_cast<uint64_t>(h);
        if (next->h == UINT64_MAX) {
          next->closed = true;  // the goal cannot be reached from its graph
          continue;
        }
        next->g = g;
        next->parent = cur;
        open.push_back({openKey(g, next->h), g, next});
        std::push_heap(open.begin(), open.end(), later);
      } else if (!next->closed && g < next->g) {
        next->g = g;
        next->parent = cur;
        open.push_back({openKey(g, next->h), g, next});
        std::push_heap(open.begin(), open.end(), later);
      }
    }
  }
  open.clear();
  if (!found) {
    path.error = true;
    path.errorLog = "The end point cannot be reached from the start point";
    return;
  }
  for (NavNode* n = endNode; n; n = n->parent) path.nodes.push_back(n);
  std::reverse(path.nodes.begin(), path.nodes.end());
  path.vectorPath = funnel(path.nodes, from, to);
  path.error = false;
}

}  // namespace engine
