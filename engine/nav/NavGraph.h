#pragma once
// Navigation-mesh graphs: every triangle of the source mesh is a node; nodes whose triangles share
// an edge are connected. Positions are integers in thousandths of a world unit and connection
// costs are integer distances in the same unit.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Math.h"

namespace engine {

struct Int3 {
  int32_t x = 0, y = 0, z = 0;
  static constexpr float kPrecision = 1000.f;
  static Int3 fromWorld(const Vec3& v);
  Vec3 toWorld() const { return Vec3(x, y, z) / kPrecision; }
  bool operator==(const Int3&) const = default;
  auto operator<=>(const Int3&) const = default;
};

// The length of b - a rounded to the nearest integer, halves to even.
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
  // Search scratch first, next to what the search reads, so a visit touches one cache line or two.
  // Valid while searchId matches the running search.
  uint32_t searchId = 0;
  bool closed = false;
  uint64_t g = 0;
  uint64_t h = 0;  // estimate to the goal
  NavNode* parent = nullptr;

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
  std::string name;
  int searchSlot = -1;  // the graph's place in the last search's graph list

  bool scanned() const { return scanned_; }
  std::vector<NavNode>& nodes() { return nodes_; }
  const std::vector<NavNode>& nodes() const { return nodes_; }

  // The node whose triangle lies closest to the point; null while unscanned or empty.
  NavNode* nearestNode(const Vec3& point, Vec3* closest = nullptr, float* distance = nullptr);
  // Squared distance from the point to the graph's bounding box.
  float boundsDistanceSq(const Vec3& point) const;

  // Removes the connections other graphs' nodes hold to this graph's nodes.
  void detachFrom(const std::vector<std::unique_ptr<NavMeshGraph>>& graphs);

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
  std::vector<NavNode> nodes_;
  Vec3 boundsMin_{0}, boundsMax_{0};
  std::vector<Vec4> nodeSpheres_;  // centre and radius of each triangle, for a quick reject
};

}  // namespace engine
