#pragma once
// Navigation-mesh graphs: every triangle of the source mesh is a node; nodes whose triangles share
// an edge are connected. Positions are integers in thousandths of a world unit and connection
// costs are integer distances in the same unit. For searching, the scan also merges the triangles
// into convex polygons, so the searched graph follows the shape of the floor, not its triangles.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Math.h"

namespace engine {

struct Int3 {
  int32_t x = 0, y = 0, z = 0;
  static constexpr float kPrecision = 1000.f;
  // Rounded to the nearest thousandth, halves away from zero; saturates past the 32-bit range,
  // and NaN gives 0.
  static Int3 fromWorld(const Vec3& v);
  Vec3 toWorld() const { return Vec3(x, y, z) / kPrecision; }
  bool operator==(const Int3&) const = default;
  auto operator<=>(const Int3&) const = default;
};

// Finite and small enough that its thousandths fit 32 bits.
bool inNavRange(const Vec3& v);
// The squared distance from p to the box lo-hi; 0 inside.
inline float boxDistanceSq(const Vec3& lo, const Vec3& hi, const Vec3& p) {
  Vec3 d = glm::max(glm::max(lo - p, p - hi), Vec3(0));
  return glm::dot(d, d);
}

// The length of b - a rounded to the nearest integer, halves to even; the largest cost past the
// 32-bit range.
uint32_t intDistance(const Int3& a, const Int3& b);

// Changes whenever a connection, a scan or the set of graphs changes; searches cache what they
// derive from the links between graphs against it.
uint64_t navTopologyVersion();
void bumpNavTopology();

class NavMeshGraph;
struct NavNode;

struct NavConnection {
  NavNode* node = nullptr;
  uint32_t cost = 0;
};

struct NavNode {
  Int3 position;  // the triangle's centre
  NavMeshGraph* graph = nullptr;
  std::vector<NavConnection> connections;  // change through add/removeConnection only
  Int3 vertices[3];
  uint32_t index = 0;  // within its graph

  // Adds a one-way connection, or updates the cost of the existing one.
  void addConnection(NavNode* to, uint32_t cost);
  bool removeConnection(NavNode* to);
  const NavConnection* connectionTo(const NavNode* to) const;
  Vec3 worldPosition() const { return position.toWorld(); }
  Vec3 closestPoint(const Vec3& p) const;
};

// A convex piece of one graph's floor made of whole triangles that lie in one plane. The ring runs
// counter-clockwise seen from above and keeps the points where triangle edges meet along a side.
struct NavPolygon {
  std::vector<Int3> ring;
  std::vector<uint32_t> edgeTriangle;  // the triangle whose edge is ring side i (ring[i] to ring[i + 1])
  std::vector<uint8_t> edgeSide;       // which side of that triangle: vertices k and k + 1
  std::vector<uint32_t> triangles;
  std::vector<Int3> corners;  // the ring without points in the middle of a side
  Vec3 centre{0};             // world units
  // The plane n.p + d = 0 in thousandths; n.y is 0 for a polygon seen edge-on from above.
  double nx = 0, ny = 1, nz = 0, d = 0;
  double cx = 0, cz = 0, radius = 0;  // bounding circle seen from above, thousandths

  // The point of the polygon nearest to p (world units), and its squared distance.
  Vec3 closestPoint(const std::vector<NavNode>& nodes, const Vec3& p, float* distanceSq) const;
};

struct NavMeshSource {
  std::vector<Vec3> vertices;
  std::vector<int> triangles;  // three indices a triangle
};

class NavMeshGraph {
 public:
  NavMeshGraph(NavMeshSource source, const Vec3& offset, const Vec3& rotationDegrees, float scale, int sceneHandle);
  ~NavMeshGraph();
  NavMeshGraph(const NavMeshGraph&) = delete;
  NavMeshGraph& operator=(const NavMeshGraph&) = delete;

  const NavMeshSource& source() const { return source_; }
  Vec3 offset() const { return offset_; }
  Vec3 rotation() const { return rotation_; }
  float scale() const { return scale_; }
  int sceneHandle() const { return sceneHandle_; }
  // False for an offset, rotation or scale that is not finite, or a scale of 0: such a graph
  // scans to no nodes.
  bool placementValid() const;
  std::string name;

  bool scanned() const { return scanned_; }
  // Counts the scans of this graph; node references of an earlier scan read null.
  uint32_t scanNumber() const { return scanNumber_; }
  // This graph's slot in the reference table and the slot's generation.
  uint32_t refSlot() const { return refSlot_; }
  uint32_t refGeneration() const { return refGeneration_; }
  std::vector<NavNode>& nodes() { return nodes_; }
  const std::vector<NavNode>& nodes() const { return nodes_; }

  // The node whose triangle lies closest to the point; null while unscanned or empty.
  NavNode* nearestNode(const Vec3& point, Vec3* closest = nullptr, float* distance = nullptr);
  // Squared distance from the point to the graph's bounding box.
  float boundsDistanceSq(const Vec3& point) const;
  Vec3 boundsMin() const { return boundsMin_; }
  Vec3 boundsMax() const { return boundsMax_; }

  // Removes the connections other graphs' nodes hold to this graph's nodes.
  void detachFrom(const std::vector<std::unique_ptr<NavMeshGraph>>& graphs);

  // The convex polygons the triangles were merged into, and each triangle's polygon.
  const std::vector<NavPolygon>& polygons() const { return polygons_; }
  uint32_t polygonOf(uint32_t triangle) const { return polygonOf_[triangle]; }
  // The triangle across side k of a triangle (vertices k and k + 1), or -1 at a border or where
  // more than two triangles meet.
  int32_t neighbour(uint32_t triangle, int side) const { return neighbours_[triangle][side]; }
  // True when a connection inside a polygon was removed since the polygons were made.
  bool polygonsStale() const;
  // Merges the triangles into polygons again, across connected shared edges only.
  void buildPolygons();

 private:
  friend class NavWorld;
  // Rebuilds the nodes from the source; the world scans every graph at once so that no connection
  // outlives the nodes it joins.
  void scan();

  NavMeshSource source_;
  Vec3 offset_;
  Vec3 rotation_;
  float scale_;
  int sceneHandle_;
  bool scanned_ = false;
  uint32_t scanNumber_ = 0;
  uint32_t refSlot_ = 0;
  uint32_t refGeneration_ = 0;
  std::vector<NavNode> nodes_;
  std::vector<std::array<int32_t, 3>> neighbours_;
  std::vector<NavPolygon> polygons_;
  std::vector<uint32_t> polygonOf_;
  Vec3 boundsMin_{0}, boundsMax_{0};
  std::vector<Vec4> nodeSpheres_;  // centre and radius of each triangle, for a quick reject
};

// A weak reference to a graph: null once the graph is gone (removed, or its scene unloaded), also
// when its slot in the table was taken by a later graph.
class NavGraphRef {
 public:
  NavGraphRef() = default;
  NavGraphRef(const NavMeshGraph* graph);
  NavMeshGraph* get() const;
  NavMeshGraph* operator->() const { return get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const NavGraphRef&) const = default;

 private:
  uint32_t slot_ = 0;  // 0: none
  uint32_t generation_ = 0;
};

// A node by its graph, index and the graph's scan: null once the graph is gone or rescanned.
class NavNodeRef {
 public:
  NavNodeRef() = default;
  NavNodeRef(const NavNode* node);
  NavNode* get() const;
  NavNode* operator->() const { return get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const NavNodeRef&) const = default;
  NavGraphRef graph() const { return graph_; }

 private:
  NavGraphRef graph_;
  uint32_t index_ = 0;
  uint32_t scan_ = 0;
};

}  // namespace engine
