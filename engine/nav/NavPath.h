#pragma once
// The answer to a path request: an error flag with its cause and log text, and the points to
// walk, start to end.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Math.h"

namespace engine {

struct NavNode;

enum class PathStatus {
  Ok,
  Pending,          // not searched yet
  NotScanned,       // no graph has been scanned
  NoNodeNearStart,  // the scanned graphs have no node at all
  NoNodeNearEnd,
  Unreachable,      // no connections lead from the start to the end
  BadInput,         // start or end not finite, or too far out for positions in thousandths
};
const char* pathStatusName(PathStatus status);

struct NavPath {
  Vec3 start{0};
  Vec3 end{0};
  bool error = false;
  PathStatus status = PathStatus::Pending;
  std::string errorLog;
  std::vector<NavNode*> nodes;  // the triangles the path crosses; only valid until the graphs change
  std::vector<Vec3> vectorPath;
};

using NavPathPtr = std::shared_ptr<NavPath>;

}  // namespace engine
