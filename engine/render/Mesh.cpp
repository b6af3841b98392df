/*
 * Stores geometry as shared vertex arrays plus one index list per sub-mesh, and keeps at least one
 * sub-mesh at all times. Index lists are checked against the current vertices when they are set,
 * so vertices must be filled in first. Bounds are a stored value: editing the vertices or calling
 * setTriangles leaves them as they were until recalculateBounds runs, which loading triangles from
 * data and combineMeshes do themselves.
 */
#include "engine/render/Mesh.h"

#include <algorithm>
#include <string>

#include "engine/core/Log.h"

namespace engine {

// Goes through corners because the box is stored as centre and size. A box from -1 to 1 grown to
// (3, 0, 0) gets centre (1, 0, 0) and size (4, 2, 2).
void Bounds::encapsulate(const Vec3& p) {
  Vec3 mn = glm::min(min(), p), mx = glm::max(max(), p);
  *this = fromMinMax(mn, mx);
}

void Mesh::describe(ClassBuilder<Mesh>& b) {
  b.field("vertices", &Mesh::vertices);
  b.field("normals", &Mesh::normals);
  b.field("uv", &Mesh::uv);
  b.property("triangles", FieldKind::Array,
             [](Mesh* m) {
               ValueArray a;
               for (int i : m->triangles()) a.push_back(i);
               return Value(std::move(a));
             },
             [](Mesh* m, const Value& v) {
               std::vector<int> t;
               for (auto& x : v.asArray()) t.push_back(static_cast<int>(x.asInt()));
               m->setTriangles(std::move(t));
               m->recalculateBounds();
             },
             kDefault);
}

void Mesh::setSubMeshCount(int n) { subMeshes_.resize(static_cast<size_t>(std::max(1, n))); }

std::vector<int> Mesh::triangles() const {
  std::vector<int> out;
  for (auto& s : subMeshes_) out.insert(out.end(), s.begin(), s.end());
  return out;
}

// An index out of range gives a shared empty list, so the returned reference is valid either way.
const std::vector<int>& Mesh::triangles(int subMesh) const {
  static const std::vector<int> none;
  if (subMesh < 0 || subMesh >= subMeshCount()) return none;
  return subMeshes_[static_cast<size_t>(subMesh)];
}

// The old sub-meshes are dropped before the check, so a rejected list leaves one empty sub-mesh.
void Mesh::setTriangles(std::vector<int> tris) {
  subMeshes_.assign(1, {});
  setTriangles(std::move(tris), 0);
}

bool Mesh::setTriangles(std::vector<int> tris, int subMesh) {
  if (subMesh < 0 || subMesh >= subMeshCount()) {
    logError("Mesh.SetTriangles: sub-mesh index " + std::to_string(subMesh) + " out of range");
    return false;
  }
  if (tris.size() % 3 != 0) {
    logError("Mesh.SetTriangles: the number of indices must be a multiple of 3");
    return false;
  }
  // Every index is checked before anything is stored, so a failed call leaves this sub-mesh's old
  // list in place.
  for (int i : tris) {
    if (i < 0 || i >= static_cast<int>(vertices.size())) {
      logError("Mesh.SetTriangles: index " + std::to_string(i) + " out of bounds");
      return false;
    }
  }
  subMeshes_[static_cast<size_t>(subMesh)] = std::move(tris);
  return true;
}

void Mesh::recalculateBounds() {
  if (vertices.empty()) {
    bounds_ = {};
    return;
  }
  Vec3 mn = vertices[0], mx = vertices[0];
  for (auto& v : vertices) {
    mn = glm::min(mn, v);
    mx = glm::max(mx, v);
  }
  bounds_ = Bounds::fromMinMax(mn, mx);
}

void Mesh::clear() {
  vertices.clear();
  normals.clear();
  uv.clear();
  colors.clear();
  subMeshes_.assign(1, {});
  bounds_ = {};
}

// Builds everything in local arrays and moves them in at the end, so this mesh may itself be one
// of the parts. The result replaces the old contents.
void Mesh::combineMeshes(const std::vector<CombineInstance>& parts, bool mergeSubMeshes) {
  std::vector<Vec3> verts, norms;
  std::vector<Vec2> uvs;
  std::vector<std::vector<int>> subs;
  if (mergeSubMeshes) subs.emplace_back();
  for (auto& p : parts) {
    if (!p.mesh) {
      logError("Mesh.CombineMeshes: a combine instance has no mesh");
      continue;
    }
    // Indices count from the part's own first vertex, so they are shifted by the vertices already
    // gathered: after a part of 4, index 2 becomes 6.
    const int base = static_cast<int>(verts.size());
    // The inverse transpose keeps normals perpendicular to their surface under non-uniform scale;
    // w = 0 below keeps translation out.
    const Mat4 nm = glm::transpose(glm::inverse(p.transform));
    for (size_t i = 0; i < p.mesh->vertices.size(); ++i) {
      verts.push_back(Vec3(p.transform * Vec4(p.mesh->vertices[i], 1)));
      if (i < p.mesh->normals.size()) norms.push_back(glm::normalize(Vec3(nm * Vec4(p.mesh->normals[i], 0))));
      if (i < p.mesh->uv.size()) uvs.push_back(p.mesh->uv[i]);
    }
    if (!mergeSubMeshes) subs.emplace_back();
    for (int idx : p.mesh->triangles(p.subMeshIndex)) subs.back().push_back(base + idx);
  }
  vertices = std::move(verts);
  // Normals and uv must match the vertices one to one, so a single part lacking them drops the
  // whole array.
  normals = norms.size() == vertices.size() ? std::move(norms) : std::vector<Vec3>{};
  uv = uvs.size() == vertices.size() ? std::move(uvs) : std::vector<Vec2>{};
  colors.clear();
  if (subs.empty()) subs.emplace_back();
  subMeshes_ = std::move(subs);
  recalculateBounds();
}

}  // namespace engine
