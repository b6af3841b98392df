#include "engine/nav/NavGraph.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "engine/core/Log.h"

namespace engine {

Int3 Int3::fromWorld(const Vec3& v) {
  return Int3{static_cast<int32_t>(std::lround(v.x * kPrecision)), static_cast<int32_t>(std::lround(v.y * kPrecision)),
              static_cast<int32_t>(std::lround(v.z * kPrecision))};
}

uint32_t intDistance(const Int3& a, const Int3& b) {
  double dx = double(b.x) - a.x, dy = double(b.y) - a.y, dz = double(b.z) - a.z;
  double len = std::sqrt(dx * dx + dy * dy + dz * dz);
  return static_cast<uint32_t>(std::nearbyint(len));  // default rounding: halves to even
}

namespace {
uint64_t g_topology = 1;
}
uint64_t navTopologyVersion() { return g_topology; }
void bumpNavTopology() { ++g_topology; }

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
  if (d1 <= 0 && d2 <= 0) return a;
  Vec3 bp = p - b;
  float d3 = glm::dot(ab, bp), d4 = glm::dot(ac, bp);
  if (d3 >= 0 && d4 <= d3) return b;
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
      sceneHandle_(sceneHandle) {}

NavMeshGraph::~NavMeshGraph() { bumpNavTopology(); }

void NavMeshGraph::scan() {
  bumpNavTopology();
  nodes_.clear();
  scanned_ = true;
  Quat q = eulerToQuat(rotation_);
  std::vector<Int3> verts;
  std::vector<bool> usable;
  verts.reserve(source_.vertices.size());
  for (const Vec3& v : source_.vertices) {
    Vec3 w = offset_ + q * (v * scale_);
    bool ok = std::isfinite(w.x) && std::isfinite(w.y) && std::isfinite(w.z) &&
              glm::all(glm::lessThan(glm::abs(w), Vec3(2e6f)));  // thousandths must fit 32 bits
    usable.push_back(ok);
    verts.push_back(ok ? Int3::fromWorld(w) : Int3{});
  }

  const int n = static_cast<int>(verts.size());
  int bad = 0;
  nodes_.reserve(source_.triangles.size() / 3);
  for (size_t i = 0; i + 2 < source_.triangles.size(); i += 3) {
    int t[3] = {source_.triangles[i], source_.triangles[i + 1], source_.triangles[i + 2]};
    if (std::any_of(t, t + 3, [&](int k) { return k < 0 || k >= n || !usable[k]; })) {
      ++bad;
      continue;
    }
    NavNode node;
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
    node.index = static_cast<uint32_t>(nodes_.size());
    nodes_.push_back(std::move(node));
  }
  if (bad)
    logError("Navigation mesh graph '" + name + "': " + std::to_string(bad) +
             " triangles index past the vertices or use vertices out of range and were left out");

  // Triangles sharing an edge (by position, so split vertices still join) are neighbours.
  std::map<std::pair<Int3, Int3>, std::vector<uint32_t>> edges;
  for (auto& node : nodes_)
    for (int k = 0; k < 3; ++k) {
      Int3 a = node.vertices[k], b = node.vertices[(k + 1) % 3];
      if (a == b) continue;
      edges[a < b ? std::make_pair(a, b) : std::make_pair(b, a)].push_back(node.index);
    }
  for (auto& [edge, list] : edges)
    for (size_t i = 0; i < list.size(); ++i)
      for (size_t j = i + 1; j < list.size(); ++j) {
        NavNode& a = nodes_[list[i]];
        NavNode& b = nodes_[list[j]];
        uint32_t cost = intDistance(a.position, b.position);
        a.addConnection(&b, cost);
        b.addConnection(&a, cost);
      }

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
    nodeSpheres_.emplace_back(c, r + 1e-4f);
  }
}

float NavMeshGraph::boundsDistanceSq(const Vec3& p) const {
  if (nodes_.empty()) return std::numeric_limits<float>::infinity();
  Vec3 d = glm::max(glm::max(boundsMin_ - p, p - boundsMax_), Vec3(0));
  return glm::dot(d, d);
}

NavNode* NavMeshGraph::nearestNode(const Vec3& point, Vec3* closest, float* distance) {
  NavNode* best = nullptr;
  float bestSq = std::numeric_limits<float>::infinity();
  Vec3 bestPoint(0);
  for (size_t i = 0; i < nodes_.size(); ++i) {
    const Vec4& s = nodeSpheres_[i];
    float gap = glm::length(Vec3(s) - point) - s.w;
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
