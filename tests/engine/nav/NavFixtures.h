#pragma once
// Small walkable meshes for the path-finding tests and benchmarks.
#include <set>
#include <utility>

#include "engine/nav/NavGraph.h"

namespace nav_fixtures {

// A cols x rows grid of square cells on y = 0 from (0, 0, 0), two triangles a cell, vertices
// shared; cells listed in `holes` (col, row) are left out.
inline engine::NavMeshSource grid(int cols, int rows, float cell, const std::set<std::pair<int, int>>& holes = {}) {
  engine::NavMeshSource s;
  for (int r = 0; r <= rows; ++r)
    for (int c = 0; c <= cols; ++c) s.vertices.push_back({c * cell, 0, r * cell});
  auto at = [&](int c, int r) { return r * (cols + 1) + c; };
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      if (holes.count({c, r})) continue;
      s.triangles.insert(s.triangles.end(), {at(c, r), at(c, r + 1), at(c + 1, r + 1)});
      s.triangles.insert(s.triangles.end(), {at(c, r), at(c + 1, r + 1), at(c + 1, r)});
    }
  return s;
}

// One triangle whose centre is the origin.
inline engine::NavMeshSource triangle() {
  engine::NavMeshSource s;
  s.vertices = {{-1, 0, -1}, {1, 0, -1}, {0, 0, 2}};
  s.triangles = {0, 1, 2};
  return s;
}

}  // namespace nav_fixtures
