/*
 * Implements the renderers' material slots, their world bounds, and the point lists of lines and
 * trails. Materials are shared until material() or materials() is called, which swaps a slot's
 * material for a copy this renderer owns. Mesh and skinned renderers compute bounds on each call
 * by taking a local box through a matrix, so there is no cached box to refresh when an object
 * moves. Trails run on game time, dropping old points before adding a new one in lateUpdate.
 */
#include "engine/render/Renderer.h"

#include <algorithm>

#include "engine/core/Time.h"

namespace engine {
namespace {
// Takes all eight corners through the matrix and boxes the results, since a rotated box is no
// longer axis-aligned: a cube of side 2 turned 45 degrees about y becomes about 2.83 wide in x and
// z. The bits of i pick the corner, so i = 5 is max x, min y, max z.
Bounds transformBounds(const Bounds& local, const Mat4& m) {
  Vec3 mn = local.min(), mx = local.max();
  Vec3 wmn(1e30f), wmx(-1e30f);
  for (int i = 0; i < 8; ++i) {
    Vec3 c((i & 1) ? mx.x : mn.x, (i & 2) ? mx.y : mn.y, (i & 4) ? mx.z : mn.z);
    Vec3 w = Vec3(m * Vec4(c, 1));
    wmn = glm::min(wmn, w);
    wmx = glm::max(wmx, w);
  }
  return Bounds::fromMinMax(wmn, wmx);
}

// Acts on the field added last, so it must be called straight after that field is registered.
void markAssetArray(ClassDesc& d) { d.fields.back().elementKind = FieldKind::AssetRef; }
}  // namespace

Renderer::~Renderer() = default;

void Renderer::describe(ClassBuilder<Renderer>& b) {
  b.field("sharedMaterials", &Renderer::shared_);
  markAssetArray(b.desc());
  b.field("lightmapIndex", &Renderer::lightmapIndex);
  b.field("lightmapScaleOffset", &Renderer::lightmapScaleOffset);
}

Material* Renderer::sharedMaterial() const { return shared_.empty() ? nullptr : shared_[0].get(); }

// Sets slot 0 only, making it if there is none; further slots keep their materials.
void Renderer::setSharedMaterial(Material* m) {
  if (shared_.empty()) shared_.resize(1);
  shared_[0] = m;
}

std::vector<Material*> Renderer::sharedMaterials() const {
  std::vector<Material*> out;
  for (auto& h : shared_) out.push_back(h.get());
  return out;
}

void Renderer::setSharedMaterials(const std::vector<Material*>& list) {
  shared_.clear();
  for (auto* m : list) shared_.push_back(m);
}

bool Renderer::isInstance(const Material* m) const {
  return m && std::any_of(instances_.begin(), instances_.end(), [&](auto& i) { return i.get() == m; });
}

// The slot must exist; both callers check that. An empty slot or one already holding this
// renderer's copy is returned as it is, so repeated calls do not pile up copies. Two slots with
// the same shared material each get a copy of their own.
Material* Renderer::instanceFor(size_t slot) {
  Material* cur = shared_[slot].get();
  if (!cur || isInstance(cur)) return cur;
  auto copy = std::make_unique<Material>(*cur);
  copy->setName(cur->name() + " (Instance)");
  Material* out = copy.get();
  instances_.push_back(std::move(copy));
  // The slot now points at the copy, so sharedMaterial() returns it too from here on, while
  // instances_ keeps it alive.
  shared_[slot] = out;
  return out;
}

Material* Renderer::material() { return shared_.empty() ? nullptr : instanceFor(0); }

std::vector<Material*> Renderer::materials() {
  std::vector<Material*> out;
  for (size_t i = 0; i < shared_.size(); ++i) out.push_back(instanceFor(i));
  return out;
}

// A box of zero size at the object's position, or at the origin without an object; MeshRenderer
// falls back to it when it has no mesh.
Bounds Renderer::bounds() const {
  return {sceneObject() ? sceneObject()->position() : Vec3(0), Vec3(0)};
}

// Each layer is one bit of the mask: layer 5 tests the bit of value 32. The & 31 keeps the shift
// within the mask's 32 bits.
bool Renderer::isVisibleOn(unsigned cullingMask) const {
  return isActiveAndEnabled() && (cullingMask & (1u << (sceneObject()->layer() & 31)));
}

void MeshFilter::describe(ClassBuilder<MeshFilter>& b) { b.asset("sharedMesh", &MeshFilter::sharedMesh); }

Bounds MeshRenderer::bounds() const {
  auto* f = getComponent<MeshFilter>();
  if (!f || !f->mesh()) return Renderer::bounds();
  return transformBounds(f->mesh()->bounds(), sceneObject()->localToWorld());
}

void SkinnedMeshRenderer::describe(ClassBuilder<SkinnedMeshRenderer>& b) {
  b.asset("sharedMesh", &SkinnedMeshRenderer::sharedMesh);
  b.field("bones", &SkinnedMeshRenderer::bones);
  b.ref("rootBone", &SkinnedMeshRenderer::rootBone);
  b.property("localBoundsCenter", FieldKind::Vec3, [](SkinnedMeshRenderer* r) { return r->localBounds.center; },
             [](SkinnedMeshRenderer* r, const Value& v) { r->localBounds.center = v.asVec3(); }, kDefault);
  b.property("localBoundsSize", FieldKind::Vec3, [](SkinnedMeshRenderer* r) { return r->localBounds.size; },
             [](SkinnedMeshRenderer* r, const Value& v) { r->localBounds.size = v.asVec3(); }, kDefault);
}

Bounds SkinnedMeshRenderer::bounds() const {
  Bounds local = localBounds;
  // A zero size means no local box was set, so the mesh's own bounds stand in. The box is then
  // placed by the root bone if there is one, otherwise by this object.
  if (local.size == Vec3(0) && sharedMesh) local = sharedMesh->bounds();
  SceneObject* space = rootBone ? rootBone.get() : sceneObject();
  return transformBounds(local, space->localToWorld());
}

void ParticleSystemRenderer::describe(ClassBuilder<ParticleSystemRenderer>& b) {
  b.field("renderMode", &ParticleSystemRenderer::renderMode);
  b.asset("mesh", &ParticleSystemRenderer::mesh);
}

void LineRenderer::describe(ClassBuilder<LineRenderer>& b) {
  b.property("positions", FieldKind::Array, [](LineRenderer* r) { return ValueTraits<std::vector<Vec3>>::to(r->positions()); },
             [](LineRenderer* r, const Value& v) { r->setPositions(ValueTraits<std::vector<Vec3>>::from(v)); }, kDefault);
  // Marks the element type of the positions property just added, so it has to stay directly after
  // it.
  b.desc().fields.back().elementKind = FieldKind::Vec3;
  b.field("startWidth", &LineRenderer::startWidth);
  b.field("endWidth", &LineRenderer::endWidth);
  b.field("startColor", &LineRenderer::startColor);
  b.field("endColor", &LineRenderer::endColor);
  b.field("useWorldSpace", &LineRenderer::useWorldSpace);
  b.field("loop", &LineRenderer::loop);
}

// A negative count becomes 0. Growing adds points at the origin, and shrinking drops them from the
// end.
void LineRenderer::setPositionCount(int n) { positions_.resize(static_cast<size_t>(std::max(0, n)), Vec3(0)); }

Vec3 LineRenderer::position(int i) const {
  return i >= 0 && i < positionCount() ? positions_[static_cast<size_t>(i)] : Vec3(0);
}

// An index out of range is ignored, so setPositionCount must make room first.
void LineRenderer::setPosition(int i, const Vec3& p) {
  if (i >= 0 && i < positionCount()) positions_[static_cast<size_t>(i)] = p;
}

void TrailRenderer::describe(ClassBuilder<TrailRenderer>& b) {
  b.field("time", &TrailRenderer::time);
  b.field("startWidth", &TrailRenderer::startWidth);
  b.field("endWidth", &TrailRenderer::endWidth);
  b.field("minVertexDistance", &TrailRenderer::minVertexDistance);
  b.field("emitting", &TrailRenderer::emitting);
  b.field("autodestruct", &TrailRenderer::autodestruct);
}

Vec3 TrailRenderer::position(int i) const {
  return i >= 0 && i < positionCount() ? points_[static_cast<size_t>(i)].pos : Vec3(0);
}

// Starts afresh so that the trail does not join up with where the object was before it was
// disabled.
void TrailRenderer::onEnable() { points_.clear(); }

void TrailRenderer::lateUpdate() {
  const float now = Time::time();
  // Removal keeps the order, so the last point is still the newest for the distance test below.
  std::erase_if(points_, [&](const Point& p) { return now - p.born > time; });
  if (emitting) {
    Vec3 pos = sceneObject()->position();
    // Distance is measured from the last stored point, not the last frame: with a minimum of 0.1
    // and moves of 0.04 along a line, the third move adds a point. An empty trail takes one at
    // once.
    if (points_.empty() || vecDistance(points_.back().pos, pos) >= minVertexDistance) points_.push_back({pos, now});
  }
  // Waits until emission is off and the last point has expired, then destroys the whole object,
  // not just this component.
  if (autodestruct && points_.empty() && !emitting) destroy(sceneObject());
}

}  // namespace engine
