#pragma once
// A* over the nodes of every graph through their connections, then a funnel over the shared edges
// for straight lines.
#include <memory>
#include <vector>

#include "engine/nav/NavGraph.h"
#include "engine/nav/NavPath.h"

namespace engine {

class PathSearch {
 public:
  // Fills path.error/errorLog, path.nodes and path.vectorPath from path.start to path.end.
  static void run(const std::vector<std::unique_ptr<NavMeshGraph>>& graphs, NavPath& path);

  // The node and the point on it closest to p over all graphs; null when no graph has nodes.
  static NavNode* nearest(const std::vector<std::unique_ptr<NavMeshGraph>>& graphs, const Vec3& p, Vec3* snapped);
  // The straight path through the node corridor from start (on nodes.front()) to end (on nodes.back()).
  static std::vector<Vec3> funnel(const std::vector<NavNode*>& nodes, const Vec3& start, const Vec3& end);
};

}  // namespace engine
