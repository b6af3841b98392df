#pragma once
// A world ray and what turns a screen point into one (a camera); shared by rendering and the
// collision queries so that neither needs the other.
#include "engine/core/Math.h"

namespace engine {

struct Ray {
  Vec3 origin{0};
  Vec3 direction{0, 0, 1};
  Vec3 pointAt(float distance) const { return origin + direction * distance; }
};

// Anything that turns a screen point (pixels, origin bottom left) into a world ray: a camera.
class ScreenRaySource {
 public:
  virtual ~ScreenRaySource() = default;
  virtual Ray screenPointToRay(const Vec2& screenPoint) const = 0;
};

}  // namespace engine
