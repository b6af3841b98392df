/*
 * Projects points between world, viewport and screen space, builds view frustums and runs each
 * camera's picture through its listeners and image effects. Conversions pass through the camera's
 * local space and share one half-extent calculation, so the forward and backward mappings agree.
 * Enabled cameras sit in one process-wide list; the first to enter installs a late-update hook
 * that renders them by depth, and disabling the last removes it. Blits update a counter and notes
 * on the destination texture, which show what was last drawn there.
 */
#include "engine/render/Camera.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/Barrier.h"
#include "engine/core/Device.h"
#include "engine/core/Runtime.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Material.h"

namespace engine {
namespace {
// Kept in the order of enabling, which decides Camera::main() and ties in depth.
std::vector<Handle<Camera>>& enabledCameras() {
  static std::vector<Handle<Camera>> list;
  return list;
}
// Nonzero while the shared render hook is installed; 0 means there is none.
int g_renderHook = 0;
int g_blits = 0;

void renderAll() {
  for (Camera* c : Camera::allCameras()) guarded("Camera.Render", [&] { c->render(); });
}

// Keeps the perspective divide away from zero while preserving the sign, so a point just behind
// the camera still counts as behind: 0 becomes 1e-6, and -1e-9 becomes -1e-6.
float safeDepth(float z) { return std::fabs(z) < 1e-6f ? (z < 0 ? -1e-6f : 1e-6f) : z; }
}  // namespace

bool Camera::supportsImageEffects = true;

// Passes the picture on unchanged, so an effect that does not override this still feeds the next
// one.
void CameraListener::onRenderImage(RenderTexture* source, RenderTexture* destination) {
  Graphics::blit(source, destination);
}

Camera::~Camera() {
  // Removes this camera if it is still listed, along with handles whose camera is gone.
  std::erase_if(enabledCameras(), [&](const Handle<Camera>& h) { return h.id() == id() || !h; });
}

void Camera::describe(ClassBuilder<Camera>& b) {
  b.field("orthographic", &Camera::orthographic);
  b.field("orthographicSize", &Camera::orthographicSize);
  b.field("fieldOfView", &Camera::fieldOfView);
  b.field("nearClipPlane", &Camera::nearClipPlane);
  b.field("farClipPlane", &Camera::farClipPlane);
  b.field("rect", &Camera::rect);
  b.field("depth", &Camera::depth);
  b.field("cullingMask", &Camera::cullingMask);
  b.asset("targetTexture", &Camera::targetTexture);
  b.field("clearFlags", &Camera::clearFlags);
  b.field("backgroundColor", &Camera::backgroundColor);
}

int Camera::targetWidth() const { return targetTexture ? targetTexture->width() : device().screenWidth; }
int Camera::targetHeight() const { return targetTexture ? targetTexture->height() : device().screenHeight; }
// Rounded to the nearest pixel: a width fraction of 0.5 on a 1001-pixel target gives 501. aspect()
// uses the unrounded sizes.
int Camera::pixelWidth() const { return static_cast<int>(std::lround(rect.z * targetWidth())); }
int Camera::pixelHeight() const { return static_cast<int>(std::lround(rect.w * targetHeight())); }

float Camera::aspect() const {
  const float w = rect.z * targetWidth(), h = rect.w * targetHeight();
  // A viewport without height reports 1, avoiding a division by zero.
  return h > 0 ? w / h : 1.f;
}

Vec3 Camera::toLocal(const Vec3& world) const {
  const SceneObject* o = sceneObject();
  // For a unit quaternion the conjugate is the inverse rotation. The object's scale plays no part,
  // here or in toWorld.
  return glm::conjugate(o->rotation()) * (world - o->position());
}

Vec3 Camera::toWorld(const Vec3& local) const {
  const SceneObject* o = sceneObject();
  return o->position() + o->rotation() * local;
}

// An orthographic view is equally large at every depth, so z is ignored there. In perspective it
// grows with z: a 60 degree field of view at depth 10 gives a half height of 10 * tan(30°), about
// 5.77.
Vec2 Camera::halfExtentAt(float z) const {
  if (orthographic) return Vec2(orthographicSize * aspect(), orthographicSize);
  const float h = z * std::tan(glm::radians(fieldOfView) * 0.5f);
  return Vec2(h * aspect(), h);
}

Vec3 Camera::worldToViewportPoint(const Vec3& p) const {
  Vec3 l = toLocal(p);
  Vec2 half = halfExtentAt(orthographic ? 1.f : safeDepth(l.z));
  // Local x from -half to +half maps to 0..1. With a 90 degree view and aspect 1, local (5, 0, 10)
  // has a half extent of 10, so x is 0.5 * 0.5 + 0.5 = 0.75. z stays the distance in front of the
  // camera.
  return Vec3(l.x / half.x * 0.5f + 0.5f, l.y / half.y * 0.5f + 0.5f, l.z);
}

// v.z must carry the depth. In perspective, a depth of 0 collapses the view to the camera's own
// position, whatever x and y are.
Vec3 Camera::viewportToWorldPoint(const Vec3& v) const {
  Vec2 half = halfExtentAt(v.z);
  return toWorld(Vec3((v.x * 2 - 1) * half.x, (v.y * 2 - 1) * half.y, v.z));
}

Vec3 Camera::viewportToScreenPoint(const Vec3& v) const {
  // With rect (0.5, 0, 0.5, 1) on a target 1000 pixels wide, viewport x 0.5 lands at (0.5 + 0.25)
  // * 1000 = 750.
  return Vec3((rect.x + v.x * rect.z) * targetWidth(), (rect.y + v.y * rect.w) * targetHeight(), v.z);
}

Vec3 Camera::screenToViewportPoint(const Vec3& s) const {
  // A zero target size or zero viewport fraction is replaced by 1, so the divisions below stay
  // finite.
  const float w = std::max(1, targetWidth()), h = std::max(1, targetHeight());
  const float rw = rect.z != 0 ? rect.z : 1, rh = rect.w != 0 ? rect.w : 1;
  return Vec3((s.x / w - rect.x) / rw, (s.y / h - rect.y) / rh, s.z);
}

Vec3 Camera::worldToScreenPoint(const Vec3& p) const { return viewportToScreenPoint(worldToViewportPoint(p)); }
Vec3 Camera::screenToWorldPoint(const Vec3& s) const { return viewportToWorldPoint(screenToViewportPoint(s)); }

Ray Camera::viewportPointToRay(const Vec3& v) const {
  Vec3 onNear = viewportToWorldPoint(Vec3(v.x, v.y, nearClipPlane));
  Ray r;
  r.origin = onNear;
  // Orthographic rays run parallel to the forward axis. Perspective rays fan out from the camera's
  // position, so the near plane must lie away from it for the direction to have a length.
  r.direction = orthographic ? sceneObject()->forward() : glm::normalize(onNear - sceneObject()->position());
  return r;
}

Ray Camera::screenPointToRay(const Vec3& s) const { return viewportPointToRay(screenToViewportPoint(s)); }

Mat4 Camera::worldToCameraMatrix() const {
  const SceneObject* o = sceneObject();
  // Built with scale 1, so scaling the camera's object does not stretch the view and the result
  // matches toLocal.
  return glm::inverse(trs(o->position(), o->rotation(), Vec3(1)));
}

Mat4 Camera::projectionMatrix() const {
  if (orthographic) {
    Vec2 half = halfExtentAt(1);
    return glm::orthoLH_NO(-half.x, half.x, -half.y, half.y, nearClipPlane, farClipPlane);
  }
  return glm::perspectiveLH_NO(glm::radians(fieldOfView), aspect(), nearClipPlane, farClipPlane);
}

// The planes are set up in camera space and then moved to world space.
std::vector<Plane> Camera::frustumPlanes() const {
  std::vector<Plane> local;
  if (orthographic) {
    Vec2 h = halfExtentAt(1);
    local = {{{1, 0, 0}, h.x}, {{-1, 0, 0}, h.x}, {{0, 1, 0}, h.y}, {{0, -1, 0}, h.y}};
  } else {
    Vec2 t = halfExtentAt(1);  // tangents of the half angles
    // The side planes pass through the camera's position, hence distance 0. For the left one, x +
    // t.x * z >= 0 holds exactly where x is no further left than the half width at depth z.
    local = {{glm::normalize(Vec3(1, 0, t.x)), 0},
             {glm::normalize(Vec3(-1, 0, t.x)), 0},
             {glm::normalize(Vec3(0, 1, t.y)), 0},
             {glm::normalize(Vec3(0, -1, t.y)), 0}};
  }
  local.push_back({{0, 0, 1}, -nearClipPlane});
  local.push_back({{0, 0, -1}, farClipPlane});
  const SceneObject* o = sceneObject();
  std::vector<Plane> out;
  for (auto& p : local) {
    Vec3 n = o->rotation() * p.normal;
    // Rewrites n.(p - o) + d as n.p + (d - n.o), so the planes can be tested against world points
    // directly.
    out.push_back({n, p.distance - glm::dot(n, o->position())});
  }
  return out;
}

bool Camera::isPointInFrustum(const Vec3& p) const {
  // A point exactly on a plane has distance 0 and counts as inside.
  for (auto& pl : frustumPlanes())
    if (pl.signedDistance(p) < 0) return false;
  return true;
}

// A box is rejected only when a single plane has it entirely outside, so one lying beyond a corner
// of the frustum can still pass. Callers may treat false as certain and true as possibly visible.
bool testPlanesBox(const std::vector<Plane>& planes, const Bounds& box) {
  const Vec3 ext = box.size * 0.5f;
  for (auto& pl : planes) {
    // The corner furthest along the plane's normal; when even it is outside, the whole box is.
    Vec3 far = box.center + Vec3(pl.normal.x >= 0 ? ext.x : -ext.x, pl.normal.y >= 0 ? ext.y : -ext.y,
                                 pl.normal.z >= 0 ? ext.z : -ext.z);
    if (pl.signedDistance(far) < 0) return false;
  }
  return true;
}

bool Camera::isBoxInFrustum(const Bounds& box) const { return testPlanesBox(frustumPlanes(), box); }

void Camera::render() {
  if (!sceneObject()) return;
  // Listeners are gathered up front, so callbacks that add or remove components do not disturb the
  // loops below. The raw pointer beside each handle may be used only after the handle is checked,
  // since a callback can destroy the component.
  std::vector<std::pair<Handle<Component>, CameraListener*>> listeners;
  for (auto& c : sceneObject()->components())
    if (auto* l = dynamic_cast<CameraListener*>(c.get())) listeners.push_back({Handle<Component>(c.get()), l});
  auto live = [](const std::pair<Handle<Component>, CameraListener*>& e) { return e.first && e.first->isActiveAndEnabled(); };
  for (auto& e : listeners)
    if (live(e)) guarded("OnPreRender", [&] { e.second->onPreRender(); });

  // Kept at 1 pixel or more, so a tiny viewport still gets a valid picture. The texture is reused
  // until the size changes.
  const int w = std::max(1, pixelWidth()), h = std::max(1, pixelHeight());
  if (!ownSource_ || ownSource_->width() != w || ownSource_->height() != h) {
    ownSource_ = std::make_unique<RenderTexture>(w, h, 24);
    ownSource_->setName("Camera picture");
  }
  ownSource_->clear(backgroundColor);
  source_ = ownSource_.get();
  RenderTexture* output = targetTexture.get();
  if (!output) {
    if (!ownScreen_ || ownScreen_->width() != targetWidth() || ownScreen_->height() != targetHeight()) {
      ownScreen_ = std::make_unique<RenderTexture>(targetWidth(), targetHeight(), 0);
      ownScreen_->setName("Screen");
    }
    output = ownScreen_.get();
  }

  // Chosen after the pre-render calls, so an effect switched on or off there already counts in
  // this picture.
  std::vector<std::pair<Handle<Component>, CameraListener*>> effects;
  if (supportsImageEffects)
    for (auto& e : listeners)
      if (live(e) && e.second->hasImageEffect()) effects.push_back(e);
  if (effects.empty()) {
    Graphics::blit(ownSource_.get(), output);
  } else {
    while (scratch_.size() + 1 < effects.size()) scratch_.push_back(std::make_unique<RenderTexture>(w, h, 0));
    RenderTexture* cur = ownSource_.get();
    for (size_t i = 0; i < effects.size(); ++i) {
      // The last effect writes to the output, the others to scratch pictures. Three effects run
      // source to scratch 0, scratch 0 to scratch 1, scratch 1 to output.
      RenderTexture* dst = i + 1 == effects.size() ? output : scratch_[i].get();
      if (effects[i].first) guarded("OnRenderImage", [&] { effects[i].second->onRenderImage(cur, dst); });
      cur = dst;
    }
  }
  // Set before the post-render calls, so listeners see this picture's output and the new count.
  lastOutput_ = output;
  ++renderCount_;
  for (auto& e : listeners)
    if (live(e)) guarded("OnPostRender", [&] { e.second->onPostRender(); });
}

void Camera::onEnable() {
  enabledCameras().push_back(this);
  // One hook serves all cameras; later ones find it set and only join the list.
  if (!g_renderHook) g_renderHook = Runtime::addHook(Phase::LateUpdate, renderAll);
}

void Camera::onDisable() {
  std::erase_if(enabledCameras(), [&](const Handle<Camera>& h) { return h.id() == id() || !h; });
  // Checked after the removal above, so the last camera to leave takes the hook with it.
  if (enabledCameras().empty() && g_renderHook) {
    Runtime::removeHook(g_renderHook);
    g_renderHook = 0;
  }
}

// Goes by order of enabling, not depth, and returns null when no enabled camera carries the tag.
Camera* Camera::main() {
  for (auto& h : enabledCameras())
    if (h && h->sceneObject() && h->sceneObject()->compareTag("MainCamera")) return h.get();
  return nullptr;
}

std::vector<Camera*> Camera::allCameras() {
  std::vector<Camera*> out;
  for (auto& h : enabledCameras())
    if (h) out.push_back(h.get());
  // The stable sort keeps cameras of equal depth in the order they were enabled.
  std::stable_sort(out.begin(), out.end(), [](Camera* a, Camera* b) { return a->depth < b->depth; });
  return out;
}

void Projector::describe(ClassBuilder<Projector>& b) {
  b.field("orthographic", &Projector::orthographic);
  b.field("orthographicSize", &Projector::orthographicSize);
  b.field("fieldOfView", &Projector::fieldOfView);
  b.field("aspectRatio", &Projector::aspectRatio);
  b.field("nearClipPlane", &Projector::nearClipPlane);
  b.field("farClipPlane", &Projector::farClipPlane);
  b.field("ignoreLayers", &Projector::ignoreLayers);
  b.asset("material", &Projector::material);
}

// Counts the call even when `destination` is null. Otherwise it records the ids of the source and
// material on the destination, with an empty id for a null one; no pixels are copied here.
void Graphics::blit(RenderTexture* source, RenderTexture* destination, Material* material) {
  ++g_blits;
  if (!destination) return;
  destination->lastSource_ = source ? source->id() : ObjectId{};
  destination->lastMaterial_ = material ? material->id() : ObjectId{};
}

int Graphics::blitCount() { return g_blits; }
void Graphics::resetCounters() { g_blits = 0; }
Mat4 Graphics::gpuProjectionMatrix(const Mat4& proj, bool) { return proj; }

}  // namespace engine
