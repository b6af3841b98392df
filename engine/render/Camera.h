#pragma once
// A camera: perspective or orthographic projection of the world onto its viewport. Screen points
// are in pixels from the bottom-left corner of the screen (or of its target texture), with z the
// distance in front of the camera in world units. The camera looks along its object's forward axis.
#include <functional>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Ray.h"
#include "engine/render/Mesh.h"
#include "engine/render/Texture.h"

namespace engine {

class Material;

// A plane n.p + d = 0 with n pointing into the frustum.
struct Plane {
  Vec3 normal{0, 1, 0};
  float distance = 0;
  float signedDistance(const Vec3& p) const { return glm::dot(normal, p) + distance; }
};

// Whether a box lies inside or reaches into the space the planes enclose (planes taken earlier
// from a camera, for example).
bool testPlanesBox(const std::vector<Plane>& planes, const Bounds& box);

enum class CameraClearFlags { Skybox = 1, SolidColor = 2, Depth = 3, Nothing = 4 };

// Components on a camera's object that take part in its picture. A component derives from this
// as well as from Component.
class CameraListener {
 public:
  virtual ~CameraListener() = default;
  virtual void onPreRender() {}
  // A full-screen image effect: draw `source` into `destination`. Effects run in component order,
  // each one's output feeding the next.
  virtual bool hasImageEffect() const { return false; }
  virtual void onRenderImage(RenderTexture* source, RenderTexture* destination);
  virtual void onPostRender() {}
};

// A camera is the screen-ray source of the physics queries.
class Camera : public Component, public ScreenRaySource {
  ENGINE_CLASS(Camera, Component)

 public:
  Camera() = default;
  ~Camera() override;
  static void describe(ClassBuilder<Camera>& b);

  bool orthographic = false;
  float orthographicSize = 5;
  float fieldOfView = 60;  // vertical, degrees
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000;
  Vec4 rect{0, 0, 1, 1};  // viewport: x, y, width, height as fractions of the target
  float depth = 0;
  unsigned cullingMask = 0xffffffffu;
  Handle<RenderTexture> targetTexture;
  CameraClearFlags clearFlags = CameraClearFlags::Skybox;
  Color backgroundColor{0.19f, 0.3f, 0.47f, 0};

  // The size of what the camera draws into: its target texture, else the device screen.
  int targetWidth() const;
  int targetHeight() const;
  int pixelWidth() const;
  int pixelHeight() const;
  float aspect() const;

  Vec3 worldToScreenPoint(const Vec3& p) const;
  Vec3 screenToWorldPoint(const Vec3& p) const;
  Vec3 worldToViewportPoint(const Vec3& p) const;
  Vec3 viewportToWorldPoint(const Vec3& p) const;
  Vec3 screenToViewportPoint(const Vec3& p) const;
  Vec3 viewportToScreenPoint(const Vec3& p) const;
  // From the near plane through the screen point (x, y); z is ignored.
  Ray screenPointToRay(const Vec3& p) const;
  Ray screenPointToRay(const Vec2& p) const override { return screenPointToRay(Vec3(p, 0)); }
  Ray viewportPointToRay(const Vec3& p) const;

  // Matrices in the usual column-vector form: view maps world to the camera's space (x right,
  // y up, z forward); projection maps that to clip space with depth -1 (near) .. 1 (far).
  Mat4 worldToCameraMatrix() const;
  Mat4 projectionMatrix() const;
  // The six planes (left, right, bottom, top, near, far) in world space.
  std::vector<Plane> frustumPlanes() const;
  bool isPointInFrustum(const Vec3& p) const;
  bool isBoxInFrustum(const Bounds& box) const;

  // Draws one picture: pre-render notices, the image effects of the object's components in order
  // (or a plain copy when there are none), post-render notices. Every enabled camera draws once a
  // frame after the late update, by depth.
  void render();
  int renderCount() const { return renderCount_; }
  // The last picture that reached the camera's output (its target texture or the screen).
  RenderTexture* lastOutput() const { return lastOutput_.get(); }
  RenderTexture* lastSource() const { return source_.get(); }

  void onEnable() override;
  void onDisable() override;

  // The first enabled camera tagged "MainCamera".
  static Camera* main();
  static std::vector<Camera*> allCameras();  // enabled cameras by depth
  // Whether the device supports full-screen image effects (switchable for tests).
  static bool supportsImageEffects;

 private:
  Vec3 toLocal(const Vec3& world) const;
  Vec3 toWorld(const Vec3& local) const;
  Vec2 halfExtentAt(float z) const;  // half the view's width and height at depth z
  std::unique_ptr<RenderTexture> ownSource_;
  std::unique_ptr<RenderTexture> ownScreen_;
  std::vector<std::unique_ptr<RenderTexture>> scratch_;
  Handle<RenderTexture> source_;
  Handle<RenderTexture> lastOutput_;
  int renderCount_ = 0;
};

// A projector casts its material onto the layers it does not ignore.
class Projector : public Component {
  ENGINE_CLASS(Projector, Component)

 public:
  static void describe(ClassBuilder<Projector>& b);
  bool orthographic = false;
  float orthographicSize = 10;
  float fieldOfView = 60;
  float aspectRatio = 1;
  float nearClipPlane = 0.1f;
  float farClipPlane = 100;
  unsigned ignoreLayers = 0;
  Handle<Material> material;
};

// Drawing between pictures, recorded on the target.
class Graphics {
 public:
  // Copies `source` into `destination` (null: the screen), through `material` when given.
  static void blit(RenderTexture* source, RenderTexture* destination, Material* material = nullptr);
  static int blitCount();
  static void resetCounters();
  // The matrix as the device's drawing interface takes it. This device draws the same way the
  // matrices are written, so it comes back unchanged.
  static Mat4 gpuProjectionMatrix(const Mat4& proj, bool renderIntoTexture);
};

}  // namespace engine
