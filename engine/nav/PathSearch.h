#pragma once
// Path search over the convex polygons of every graph: A* with an estimate that never overstates
// what is left, then a funnel over the whole route.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/nav/NavGraph.h"
#include "engine/nav/NavPath.h"

namespace engine {

// A point in thousandths of a world unit.
struct NavPoint {
  double x = 0, y = 0, z = 0;
};

// What the search walks: the polygons of the scanned graphs, joined across sides whose triangles
// are connected, and by every connection without a shared side (door links), which is crossed
// from one triangle centre to the other at its cost. Derived from the graphs and rebuilt when
// their connections change, so it never needs anything from callers.
class NavSearchGraph {
 public:
  struct Edge {
    uint32_t to = 0;  // polygon
    bool link = false;
    uint32_t cost = 0;        // links only
    NavPoint left, right;     // a side: its ends, seen leaving this polygon; a link: its two centres
    Vec3 leftWorld{0}, rightWorld{0};
    NavNode* from = nullptr;  // links: the connected triangles
    NavNode* into = nullptr;
    uint32_t fromGate = 0, intoGate = 0;  // links: their gates
  };
  struct Poly {
    NavMeshGraph* graph = nullptr;
    const NavPolygon* shape = nullptr;
    uint32_t slot = 0;  // the graph's place in the graph list
    uint32_t firstEdge = 0, endEdge = 0;
  };
  // A triangle as the walk along a straight path reads it, every graph's one after another.
  struct WalkTriangle {
    Int3 v[3];
    int32_t next[3];  // the neighbour across side k (vertices k and k + 1), -1 for none
    int8_t turn;      // the sign of the turn its vertices take seen from above, 0 when flat
  };
  // Triangles with links, and lower bounds between them: link costs and straight lines within
  // a graph. The search's estimate runs over them.
  struct GateEdge {
    uint32_t from;
    double cost;
  };

  // Brings the graph up to date with the graphs' polygons and connections; cheap when unchanged.
  void refresh(const std::vector<std::unique_ptr<NavMeshGraph>>& graphs);

  bool anyScanned() const { return anyScanned_; }
  const std::vector<Poly>& polys() const { return polys_; }
  const std::vector<Edge>& edges() const { return edges_; }
  uint32_t firstPoly(uint32_t slot) const { return graphFirst_[slot]; }
  uint32_t polyCount(uint32_t slot) const { return graphFirst_[slot + 1] - graphFirst_[slot]; }
  const std::vector<NavMeshGraph*>& graphs() const { return graphs_; }
  // Graphs with polygons, each with its bounds, in graph order: what the nearest-polygon query
  // looks at first, kept together so it reads no graph it passes over.
  struct Searchable {
    Vec3 lo, hi;
    uint32_t slot;
  };
  const std::vector<Searchable>& searchable() const { return searchable_; }
  const WalkTriangle* walkTriangles(uint32_t slot) const { return walkTris_.data() + walkFirst_[slot]; }
  const std::vector<NavPoint>& gates() const { return gatePos_; }
  // Where a start's triangle is looked for first: a polygon of several triangles is cut into
  // kLocateCells x kLocateCells cells over its corners' box, each naming the triangle holding its
  // middle (or the nearest); null for a polygon of one triangle.
  static constexpr int kLocateCells = 8;
  struct LocateGrid {
    double x0, z0, cellX, cellZ;  // thousandths
    uint32_t first;               // its cells in locateCells(), row after row
  };
  const LocateGrid* locateGrid(uint32_t poly) const {
    return locate_[poly].first == kNoGrid ? nullptr : &locate_[poly];
  }
  const std::vector<uint32_t>& locateCells() const { return locateCells_; }
  template <class T>
  struct Span {
    const T* first;
    const T* last;
    const T* begin() const { return first; }
    const T* end() const { return last; }
  };
  Span<uint32_t> gatesOf(uint32_t slot) const {
    return {slotGates_.data() + slotGateStart_[slot], slotGates_.data() + slotGateStart_[slot + 1]};
  }
  Span<GateEdge> gateEdgesInto(uint32_t gate) const {
    return {gateEdges_.data() + gateEdgeStart_[gate], gateEdges_.data() + gateEdgeStart_[gate + 1]};
  }
  // The least cost from every gate to gate `to` over the gate edges (infinite where none leads
  // there), one row per gate; null when the graph has too many gates for a table, and a search
  // then runs over the gate edges itself.
  const double* gateCostsTo(uint32_t to) const {
    return gateTable_.empty() ? nullptr : gateTable_.data() + size_t(to) * gatePos_.size();
  }
  bool hasGateTable() const { return !gateTable_.empty(); }
  static constexpr uint32_t kNoGate = 0xffffffffu;
  // The triangles a straight walk from gate `from`'s centre to gate `to`'s in the same graph
  // enters, in order, and the one it ends in: a path through a room from door to door reads them
  // instead of walking. Null for gates of different graphs, or of a graph with many gates.
  struct Crossing {
    uint32_t first, count, last;
  };
  const Crossing* crossing(uint32_t from, uint32_t to) const;
  // The straight distances from a gate to each gate of its graph, in the order gatesOf gives
  // them; null for a graph with many gates.
  const double* gateDistances(uint32_t gate) const;
  uint32_t gateSlot(uint32_t gate) const { return gateSlot_[gate]; }
  uint32_t gateRank(uint32_t gate) const { return gateRank_[gate]; }
  const std::vector<NavNode*>& crossingNodes() const { return crossNodes_; }

 private:
  static constexpr uint32_t kNoGrid = 0xffffffffu;
  void buildGateTable();
  void buildLocateGrids();
  void buildCrossings();

  uint64_t version_ = 0;
  bool anyScanned_ = false;
  std::vector<NavMeshGraph*> graphs_;
  std::vector<uint32_t> graphFirst_;
  std::vector<Poly> polys_;
  std::vector<Edge> edges_;
  std::vector<Searchable> searchable_;
  std::vector<WalkTriangle> walkTris_;
  std::vector<uint32_t> walkFirst_;
  std::vector<NavPoint> gatePos_;
  // Each slot's gates and each gate's edges in, laid out one list after another.
  std::vector<uint32_t> slotGates_, slotGateStart_;
  std::vector<GateEdge> gateEdges_;
  std::vector<uint32_t> gateEdgeStart_;
  std::vector<double> gateTable_;
  std::vector<NavNode*> gateNode_;
  std::vector<uint32_t> gateSlot_, gateRank_;  // a gate's graph slot and place among that slot's gates
  std::vector<uint32_t> slotCrossStart_;        // a slot's first crossing, kNoCrossings for none
  std::vector<Crossing> crossings_;              // per slot, from gate rank * gates + to gate rank
  std::vector<double> crossDistances_;           // the same way, the straight distance
  std::vector<NavNode*> crossNodes_;
  std::vector<LocateGrid> locate_;  // per polygon
  std::vector<uint32_t> locateCells_;
};

// One search's scratch: a search object can be reset, and two never share state. Reading the
// graph is all they share.
class PathSearch {
 public:
  // Fills path.status, error, errorLog, nodes and vectorPath from path.start to path.end.
  void run(const NavSearchGraph& graph, NavPath& path);
  // Forgets all scratch.
  void reset();

  // The polygon and the point on it closest to p over all graphs; -1 when no graph has nodes.
  int32_t nearestPoly(const NavSearchGraph& graph, const Vec3& p, Vec3* snapped);

 private:
  struct State {
    uint32_t stamp = 0;
    bool closed = false;
    uint32_t parent = 0, edge = 0;
    uint32_t gate = NavSearchGraph::kNoGate;  // the gate pos is at, if any
    double g = 0, f = 0;
    NavPoint pos, aim;
  };
  struct Open {
    double f, g;
    uint32_t poly;
  };
  void aimAt(const NavSearchGraph& graph, const NavPoint& goal, uint32_t goalSlot);
  // The gates' distances to the goal in one graph slot, filled from the gate table the first time
  // a search looks at that slot.
  void fillGoalCosts(const NavSearchGraph& graph, uint32_t slot);
  // A lower bound of the cost from p in graph slot to the goal, and the point it heads for; p
  // may be a gate of that graph (otherwise no gate), whose distances are then read, not measured.
  double estimate(const NavSearchGraph& graph, const NavPoint& p, uint32_t slot, uint32_t atGate, NavPoint* aim);
  void push(const Open& o);
  Open pop();
  void fail(NavPath& path, PathStatus status, const char* text);
  void buildPath(const NavSearchGraph& graph, uint32_t startPoly, uint32_t endPoly, const Vec3& from, const Vec3& to,
                 NavPath& path);
  // The triangle of polygon poly that holds p.
  uint32_t locate(const NavSearchGraph& graph, uint32_t poly, const Vec3& p) const;

  std::vector<State> states_;
  uint32_t stamp_ = 0;
  std::vector<Open> open_;
  std::vector<double> toGoal_;
  std::vector<uint32_t> slotAimed_;  // the aim stamp each slot's gate distances were filled for
  uint32_t aimStamp_ = 0;
  bool allAimed_ = false;  // every gate's distance filled at once (no gate table)
  std::vector<std::pair<double, uint32_t>> goalGates_;  // the goal graph's gates: distance, gate
  std::vector<std::pair<double, uint32_t>> gateHeap_;
  std::vector<std::pair<float, uint32_t>> order_;
  std::vector<uint32_t> corridor_;
  std::vector<std::pair<Vec3, Vec3>> portals_;
  std::vector<Vec3> part_;
  NavPoint goal_;
  uint32_t goalSlot_ = 0;
};

}  // namespace engine
