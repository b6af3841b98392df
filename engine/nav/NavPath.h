#pragma once
// The answer to a path request: an error flag and the points to walk, start to end.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Math.h"

namespace engine {

struct NavNode;

struct NavPath {
  Vec3 start{0};
  Vec3 end{0};
  bool error = false;
  std::string errorLog;
  std::vector<NavNode*> nodes;  // the nodes crossed; only valid until the graphs change
  std::vector<Vec3> vectorPath;
};

using NavPathPtr = std::shared_ptr<NavPath>;

}  // namespace engine
