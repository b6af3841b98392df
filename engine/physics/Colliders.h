#pragma once
// The collider shapes: box, sphere, capsule and triangle mesh. Sizes are in the object's local
// units; the object's scale applies on top. A NaN or infinite size, radius or height is refused
// (logged, the old value stays); a negative box size counts by its magnitude and a negative
// radius or height is clamped to 0 (the character controller's radius to 0.01).
#include <vector>

#include "engine/physics/Collider.h"

namespace engine {

class BoxCollider : public Collider {
  ENGINE_CLASS(BoxCollider, Collider)

 public:
  static void describe(ClassBuilder<BoxCollider>& b);
  Vec3 size() const { return size_; }
  void setSize(const Vec3& s);

 protected:
  std::unique_ptr<btCollisionShape> buildShape(const Vec3& scale) const override;

 private:
  Vec3 size_{1};
};

class SphereCollider : public Collider {
  ENGINE_CLASS(SphereCollider, Collider)

 public:
  static void describe(ClassBuilder<SphereCollider>& b);
  float radius() const { return radius_; }
  void setRadius(float r);

 protected:
  std::unique_ptr<btCollisionShape> buildShape(const Vec3& scale) const override;

 private:
  float radius_ = 0.5f;
};

// Upright along the object's local y axis; height includes both caps.
class CapsuleCollider : public Collider {
  ENGINE_CLASS(CapsuleCollider, Collider)

 public:
  static void describe(ClassBuilder<CapsuleCollider>& b);
  float radius() const { return radius_; }
  void setRadius(float r);
  float height() const { return height_; }
  void setHeight(float h);

 protected:
  std::unique_ptr<btCollisionShape> buildShape(const Vec3& scale) const override;

 private:
  float radius_ = 0.5f;
  float height_ = 2.f;
};

// A static triangle mesh (walls, floors, ramps). Triangles index into the vertices, three a triangle.
class MeshCollider : public Collider {
  ENGINE_CLASS(MeshCollider, Collider)

 public:
  void setMesh(std::vector<Vec3> vertices, std::vector<int> triangles);
  const std::vector<Vec3>& vertices() const { return vertices_; }
  const std::vector<int>& triangles() const { return triangles_; }

 protected:
  std::unique_ptr<btCollisionShape> buildShape(const Vec3& scale) const override;

 private:
  std::vector<Vec3> vertices_;
  std::vector<int> triangles_;
};

}  // namespace engine
