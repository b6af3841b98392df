#pragma once
// Renderers draw nothing here; they hold what the system reads and writes: the enabled flag,
// shared materials and the renderer's own material copies, lightmap index and scale-offset, bounds.
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"

namespace engine {

class Renderer : public Component {
  ENGINE_CLASS(Renderer, Component)

 public:
  Renderer() = default;
  ~Renderer() override;
  static void describe(ClassBuilder<Renderer>& b);

  // Shared materials are assets used by many renderers; changing one changes them all.
  Material* sharedMaterial() const;
  void setSharedMaterial(Material* m);
  std::vector<Material*> sharedMaterials() const;
  void setSharedMaterials(const std::vector<Material*>& list);
  // The renderer's own copy of its first material, made from the shared one on first use
  // ("<name> (Instance)"); null when the renderer has no material.
  Material* material();
  void setMaterial(Material* m) { setSharedMaterial(m); }
  // Own copies of every material slot.
  std::vector<Material*> materials();
  void setMaterials(const std::vector<Material*>& list) { setSharedMaterials(list); }
  // Whether a slot holds a copy made by this renderer.
  bool isInstance(const Material* m) const;

  int lightmapIndex = -1;
  Vec4 lightmapScaleOffset{1, 1, 0, 0};

  // World-space box; renderers without geometry give a zero box at their position.
  virtual Bounds bounds() const;
  bool isVisibleOn(unsigned cullingMask) const;

 private:
  Material* instanceFor(size_t slot);
  std::vector<Handle<Material>> shared_;
  std::vector<std::unique_ptr<Material>> instances_;
};

// Holds the mesh a mesh renderer draws.
class MeshFilter : public Component {
  ENGINE_CLASS(MeshFilter, Component)

 public:
  static void describe(ClassBuilder<MeshFilter>& b);
  Handle<Mesh> sharedMesh;
  Mesh* mesh() const { return sharedMesh.get(); }
};

class MeshRenderer : public Renderer {
  ENGINE_CLASS(MeshRenderer, Renderer)

 public:
  Bounds bounds() const override;
};

class SkinnedMeshRenderer : public Renderer {
  ENGINE_CLASS(SkinnedMeshRenderer, Renderer)

 public:
  static void describe(ClassBuilder<SkinnedMeshRenderer>& b);
  Handle<Mesh> sharedMesh;
  std::vector<Handle<SceneObject>> bones;
  Handle<SceneObject> rootBone;
  Bounds localBounds;
  Bounds bounds() const override;
};

enum class ParticleRenderMode { Billboard = 0, Stretch = 1, HorizontalBillboard = 2, VerticalBillboard = 3, Mesh = 4 };

class ParticleSystemRenderer : public Renderer {
  ENGINE_CLASS(ParticleSystemRenderer, Renderer)

 public:
  static void describe(ClassBuilder<ParticleSystemRenderer>& b);
  ParticleRenderMode renderMode = ParticleRenderMode::Billboard;
  Handle<Mesh> mesh;
};

class LineRenderer : public Renderer {
  ENGINE_CLASS(LineRenderer, Renderer)

 public:
  static void describe(ClassBuilder<LineRenderer>& b);
  int positionCount() const { return static_cast<int>(positions_.size()); }
  void setPositionCount(int n);
  Vec3 position(int i) const;
  void setPosition(int i, const Vec3& p);
  const std::vector<Vec3>& positions() const { return positions_; }
  void setPositions(std::vector<Vec3> p) { positions_ = std::move(p); }
  float startWidth = 1;
  float endWidth = 1;
  Color startColor{1, 1, 1, 1};
  Color endColor{1, 1, 1, 1};
  bool useWorldSpace = true;
  bool loop = false;

 private:
  std::vector<Vec3> positions_;
};

// Records where its object has been for the last `time` seconds of game time.
class TrailRenderer : public Renderer {
  ENGINE_CLASS(TrailRenderer, Renderer)

 public:
  static void describe(ClassBuilder<TrailRenderer>& b);
  float time = 5;
  float startWidth = 1;
  float endWidth = 1;
  float minVertexDistance = 0.1f;
  bool emitting = true;
  bool autodestruct = false;
  int positionCount() const { return static_cast<int>(points_.size()); }
  Vec3 position(int i) const;
  void clear() { points_.clear(); }
  void lateUpdate() override;
  void onEnable() override;

 private:
  struct Point {
    Vec3 pos;
    float born;
  };
  std::vector<Point> points_;
};

}  // namespace engine
