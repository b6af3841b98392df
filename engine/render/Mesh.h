#pragma once
// A mesh: vertices, normals, texture coordinates and triangle lists (one per sub-mesh), with bounds.
#include <vector>

#include "engine/core/ClassDesc.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace engine {

struct Bounds {
  Vec3 center{0};
  Vec3 size{0};
  Vec3 min() const { return center - size * 0.5f; }
  Vec3 max() const { return center + size * 0.5f; }
  void encapsulate(const Vec3& p);
  static Bounds fromMinMax(const Vec3& mn, const Vec3& mx) { return {(mn + mx) * 0.5f, mx - mn}; }
  bool operator==(const Bounds&) const = default;
};

class Mesh;

struct CombineInstance {
  const Mesh* mesh = nullptr;
  int subMeshIndex = 0;
  Mat4 transform{1.f};
};

class Mesh : public Object {
  ENGINE_CLASS(Mesh, Object)

 public:
  Mesh() = default;
  static void describe(ClassBuilder<Mesh>& b);

  std::vector<Vec3> vertices;
  std::vector<Vec3> normals;
  std::vector<Vec2> uv;
  std::vector<Color> colors;

  int subMeshCount() const { return static_cast<int>(subMeshes_.size()); }
  void setSubMeshCount(int n);
  // Triangles of every sub-mesh in order, or of one.
  std::vector<int> triangles() const;
  const std::vector<int>& triangles(int subMesh) const;
  // Sets sub-mesh 0 only (one sub-mesh after the call).
  void setTriangles(std::vector<int> tris);
  // False (and logged) when an index is out of range of the vertices or the count is not a multiple of 3.
  bool setTriangles(std::vector<int> tris, int subMesh);

  const Bounds& bounds() const { return bounds_; }
  void recalculateBounds();
  void clear();

  // Appends the given meshes' vertices taken through their matrices. With mergeSubMeshes every
  // instance goes into one sub-mesh; otherwise each instance becomes a sub-mesh of its own.
  void combineMeshes(const std::vector<CombineInstance>& parts, bool mergeSubMeshes = true);

 private:
  std::vector<std::vector<int>> subMeshes_{{}};
  Bounds bounds_;
};

}  // namespace engine
