/*
 * Turns local sizes and an absolute world scale into Bullet shapes. The setters only store a
 * cleaned-up value and mark the shape dirty, so several changes in a row cost no building. The
 * shape itself comes from buildShape, which reads the stored values together with the scale it is
 * handed. Scale is baked into each shape, so a new scale needs a new shape.
 */
#include "engine/physics/Colliders.h"

#include <btBulletCollisionCommon.h>

#include <algorithm>

#include "engine/core/Log.h"

namespace engine {
namespace {
// Bullet keeps a pointer to the triangle data, so the shape owns it.
class OwnedMeshShape : public btBvhTriangleMeshShape {
 public:
  // The base takes the raw pointer before mesh_ takes ownership; bases are initialised ahead of
  // members, so the pointer is still there to read.
  explicit OwnedMeshShape(std::unique_ptr<btTriangleMesh> mesh)
      : btBvhTriangleMeshShape(mesh.get(), true), mesh_(std::move(mesh)) {}

 private:
  std::unique_ptr<btTriangleMesh> mesh_;
};
}  // namespace

void BoxCollider::describe(ClassBuilder<BoxCollider>& b) {
  b.property(
      "size", FieldKind::Vec3, [](BoxCollider* c) { return c->size(); },
      [](BoxCollider* c, const Value& v) { c->setSize(v.asVec3()); }, kDefault);
}
void BoxCollider::setSize(const Vec3& s) {
  if (refuseNonFinite("setSize", isFinite(s))) return;
  // A size of (-2, 1, 1) is kept as (2, 1, 1), so the half extents can't turn negative under an
  // absolute scale.
  size_ = glm::abs(s);
  markShapeDirty();
}
std::unique_ptr<btCollisionShape> BoxCollider::buildShape(const Vec3& scale) const {
  // Bullet takes half extents: size (1, 2, 1) at scale (2, 1, 1) gives (1, 1, 0.5).
  Vec3 h = size_ * scale * 0.5f;
  auto shape = std::make_unique<btBoxShape>(btVector3(h.x, h.y, h.z));
  // The margin lies inside the box; keep it smaller than thin boxes.
  float smallest = std::min({h.x, h.y, h.z});
  // A box 0.02 thick has a half extent of 0.01 and gets a margin of 0.005; from a half extent of
  // 0.08 up the margin stays 0.04.
  shape->setMargin(std::min(0.04f, smallest * 0.5f));
  return shape;
}

void SphereCollider::describe(ClassBuilder<SphereCollider>& b) {
  b.property(
      "radius", FieldKind::Float, [](SphereCollider* c) { return c->radius(); },
      [](SphereCollider* c, const Value& v) { c->setRadius(static_cast<float>(v.asNumber())); }, kDefault);
}
void SphereCollider::setRadius(float r) {
  if (refuseNonFinite("setRadius", isFinite(r))) return;
  radius_ = std::max(0.f, r);
  markShapeDirty();
}
std::unique_ptr<btCollisionShape> SphereCollider::buildShape(const Vec3& scale) const {
  // A sphere can't stretch, so the largest axis wins: radius 0.5 at scale (1, 3, 2) becomes 1.5.
  float s = std::max({scale.x, scale.y, scale.z});
  return std::make_unique<btSphereShape>(radius_ * s);
}

void CapsuleCollider::describe(ClassBuilder<CapsuleCollider>& b) {
  b.property(
      "radius", FieldKind::Float, [](CapsuleCollider* c) { return c->radius(); },
      [](CapsuleCollider* c, const Value& v) { c->setRadius(static_cast<float>(v.asNumber())); }, kDefault);
  b.property(
      "height", FieldKind::Float, [](CapsuleCollider* c) { return c->height(); },
      [](CapsuleCollider* c, const Value& v) { c->setHeight(static_cast<float>(v.asNumber())); }, kDefault);
}
void CapsuleCollider::setRadius(float r) {
  if (refuseNonFinite("setRadius", isFinite(r))) return;
  radius_ = std::max(0.f, r);
  markShapeDirty();
}
void CapsuleCollider::setHeight(float h) {
  if (refuseNonFinite("setHeight", isFinite(h))) return;
  height_ = std::max(0.f, h);
  markShapeDirty();
}
std::unique_ptr<btCollisionShape> CapsuleCollider::buildShape(const Vec3& scale) const {
  // Bullet's capsule height leaves out the caps, so both are taken off. Radius 0.5 and height 2 at
  // scale (1, 2, 1) give a cylinder of 4 - 1 = 3. A height below two radii leaves a cylinder of 0,
  // which is a sphere.
  float r = radius_ * std::max(scale.x, scale.z);
  float cylinder = std::max(0.f, height_ * scale.y - 2 * r);
  return std::make_unique<btCapsuleShape>(r, cylinder);
}

void MeshCollider::setMesh(std::vector<Vec3> vertices, std::vector<int> triangles) {
  vertices_ = std::move(vertices);
  triangles_ = std::move(triangles);
  markShapeDirty();
}
std::unique_ptr<btCollisionShape> MeshCollider::buildShape(const Vec3& scale) const {
  auto mesh = std::make_unique<btTriangleMesh>();
  const int n = static_cast<int>(vertices_.size());
  int bad = 0;
  // One or two indices left over at the end are ignored: 7 indices make two triangles.
  for (size_t i = 0; i + 2 < triangles_.size(); i += 3) {
    int a = triangles_[i], b = triangles_[i + 1], c = triangles_[i + 2];
    // setMesh stores indices unchecked, so this test must come before the lambda reads vertices_.
    if (a < 0 || b < 0 || c < 0 || a >= n || b >= n || c >= n) {
      ++bad;
      continue;
    }
    auto v = [&](int k) {
      Vec3 p = vertices_[k] * scale;
      return btVector3(p.x, p.y, p.z);
    };
    mesh->addTriangle(v(a), v(b), v(c));
  }
  if (bad) logError("MeshCollider '" + (sceneObject() ? sceneObject()->name() : std::string()) + "': " +
                    std::to_string(bad) + " triangles index past the vertices and were left out");
  // With no usable triangle there is no shape, and the caller gets null.
  if (mesh->getNumTriangles() == 0) return nullptr;
  return std::make_unique<OwnedMeshShape>(std::move(mesh));
}

}  // namespace engine
