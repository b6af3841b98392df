#pragma once
// Vectors, quaternions and colours. Left-handed, y up; Euler angles in degrees apply z, then x, then y.
#include <cmath>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace engine {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  bool operator==(const Color&) const = default;
};

Quat quatIdentity();
Quat eulerToQuat(const Vec3& degrees);
Vec3 quatToEuler(const Quat& q);
Quat angleAxis(float degrees, const Vec3& axis);
Quat lookRotation(const Vec3& forward, const Vec3& up = Vec3(0, 1, 0));
Mat4 trs(const Vec3& t, const Quat& r, const Vec3& s);
float vecDistance(const Vec3& a, const Vec3& b);
Vec3 lerpVec(const Vec3& a, const Vec3& b, float t);
// `v` scaled to length 1; `fallback` for a vector too short to have a direction or not finite.
Vec3 safeNormalize(const Vec3& v, const Vec3& fallback = Vec3(0));
// `from` moved toward `to` by at most maxStep; never past `to` (a negative step moves nothing).
Vec3 moveTowards(const Vec3& from, const Vec3& to, float maxStep);
// The angle in degrees of the rotation that takes `a` to `b`, 0 to 180.
float angleBetween(const Quat& a, const Quat& b);

// Whether every component is a finite number (no NaN, no infinity).
inline bool isFinite(float v) { return std::isfinite(v); }
inline bool isFinite(const Vec2& v) { return std::isfinite(v.x) && std::isfinite(v.y); }
inline bool isFinite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
inline bool isFinite(const Quat& q) {
  return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

}  // namespace engine
