#pragma once
// Queries against the collision world: ray casts, a ray through a screen point, sphere overlaps.
// Layer masks select by the scene object's layer (bit n for layer n). A query given a NaN or
// infinite origin, direction, screen point, centre or radius, a zero direction, a negative radius
// or a maximum distance that is not above 0 finds nothing; an infinite maximum distance reaches
// the world's far limit.
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Ray.h"

namespace engine {

class Collider;
class SceneObject;

constexpr uint32_t kAllLayers = 0xffffffffu;

enum class TriggerQuery { Hit, Ignore };

struct RaycastHit {
  Collider* collider = nullptr;
  SceneObject* object = nullptr;
  Vec3 point{0};
  Vec3 normal{0};
  float distance = 0;
};

class Physics {
 public:
  static constexpr float kInfinity = std::numeric_limits<float>::infinity();

  // The closest hit along the ray within maxDistance. A zero direction hits nothing.
  static bool raycast(const Vec3& origin, const Vec3& direction, RaycastHit& hit, float maxDistance = kInfinity,
                      uint32_t layerMask = kAllLayers, TriggerQuery triggers = TriggerQuery::Hit);
  static bool raycast(const Ray& ray, RaycastHit& hit, float maxDistance = kInfinity, uint32_t layerMask = kAllLayers,
                      TriggerQuery triggers = TriggerQuery::Hit) {
    return raycast(ray.origin, ray.direction, hit, maxDistance, layerMask, triggers);
  }
  // Every collider the ray crosses, one hit each (its first), nearest first.
  static std::vector<RaycastHit> raycastAll(const Vec3& origin, const Vec3& direction, float maxDistance = kInfinity,
                                            uint32_t layerMask = kAllLayers, TriggerQuery triggers = TriggerQuery::Hit);
  static bool raycastFromScreen(const ScreenRaySource& camera, const Vec2& screenPoint, RaycastHit& hit,
                                float maxDistance = kInfinity, uint32_t layerMask = kAllLayers,
                                TriggerQuery triggers = TriggerQuery::Hit);

  // Colliders touching or inside the sphere, in creation order of the colliders.
  static std::vector<Collider*> overlapSphere(const Vec3& center, float radius, uint32_t layerMask = kAllLayers,
                                              TriggerQuery triggers = TriggerQuery::Hit);

  // Brings the collision world up to date with moved objects; queries and steps do it themselves.
  static void syncTransforms();
  // Runs the trigger contacts once; the physics step hook calls it.
  static void stepTriggers();
};

}  // namespace engine
