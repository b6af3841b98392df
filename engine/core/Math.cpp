/*
 * Builds and takes apart rotations and transforms on top of glm, with angles in degrees at the
 * interface. eulerToQuat and quatToEuler share one order of axes and must change together. The
 * functions keep no state; several guard against short vectors or rounding that would otherwise
 * give NaN.
 */
#include "engine/core/Math.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

namespace engine {

Quat quatIdentity() { return Quat(1, 0, 0, 0); }

Quat angleAxis(float degrees, const Vec3& axis) { return glm::angleAxis(glm::radians(degrees), glm::normalize(axis)); }

Quat eulerToQuat(const Vec3& d) {
  // z first, then x, then y: q = qy * qx * qz
  return angleAxis(d.y, {0, 1, 0}) * angleAxis(d.x, {1, 0, 0}) * angleAxis(d.z, {0, 0, 1});
}

Vec3 quatToEuler(const Quat& qIn) {
  Quat q = glm::normalize(qIn);
  // Inverse of qy*qx*qz, angles in [0, 360).
  float sinx = 2.f * (q.w * q.x - q.y * q.z);
  // Rounding can push the sine just past 1, where asin gives NaN.
  sinx = std::fmax(-1.f, std::fmin(1.f, sinx));
  float x = std::asin(sinx);
  float y, z;
  if (std::fabs(sinx) < 0.9999f) {
    y = std::atan2(2.f * (q.w * q.y + q.x * q.z), 1.f - 2.f * (q.x * q.x + q.y * q.y));
    z = std::atan2(2.f * (q.w * q.z + q.x * q.y), 1.f - 2.f * (q.x * q.x + q.z * q.z));
  } else {
    // Near x = 90 or -90, y and z turn about the same axis, so z is set to 0 and y takes the whole
    // turn: (90, 30, 10) comes back as about (90, 20, 0).
    y = std::atan2(-2.f * (q.x * q.z - q.w * q.y), 1.f - 2.f * (q.y * q.y + q.z * q.z));
    z = 0;
  }
  auto wrap = [](float r) {
    float d = glm::degrees(r);
    d = std::fmod(d, 360.f);
    if (d < 0) d += 360.f;
    // A tiny negative angle would otherwise read as almost 360 instead of 0.
    if (d >= 359.9995f) d = 0;
    return d;
  };
  return {wrap(x), wrap(y), wrap(z)};
}

Quat lookRotation(const Vec3& forward, const Vec3& up) {
  Vec3 f = glm::normalize(forward);
  if (glm::length(forward) < 1e-6f) return quatIdentity();
  Vec3 r = glm::cross(up, f);
  // With up parallel to forward the cross product vanishes, so another axis stands in: forward
  // (0,1,0) with the default up uses (0,0,1).
  if (glm::length(r) < 1e-6f) r = glm::cross(Vec3(0, 0, 1) == f ? Vec3(0, 1, 0) : Vec3(0, 0, 1), f);
  r = glm::normalize(r);
  Vec3 u = glm::cross(f, r);
  glm::mat3 m(r, u, f);  // columns: right, up, forward
  return glm::normalize(glm::quat_cast(m));
}

Mat4 trs(const Vec3& t, const Quat& r, const Vec3& s) {
  Mat4 m = glm::translate(Mat4(1.f), t) * glm::mat4_cast(r);
  return glm::scale(m, s);
}

float vecDistance(const Vec3& a, const Vec3& b) { return glm::length(a - b); }
Vec3 lerpVec(const Vec3& a, const Vec3& b, float t) { return a + (b - a) * t; }

Vec3 safeNormalize(const Vec3& v, const Vec3& fallback) {
  if (!isFinite(v)) return fallback;
  // Finite components can still overflow to an infinite length, hence the second test below.
  float len = glm::length(v);
  // Below this the direction is rounding noise (and glm would divide by zero at 0).
  if (!(len > 1e-6f) || !std::isfinite(len)) return fallback;
  return v / len;
}

Vec3 moveTowards(const Vec3& from, const Vec3& to, float maxStep) {
  Vec3 d = to - from;
  float len = glm::length(d);
  // Written as a negation so that a NaN step also moves nothing.
  if (!(maxStep > 0) || len == 0) return from;
  if (len <= maxStep) return to;
  return from + d * (maxStep / len);
}

float angleBetween(const Quat& a, const Quat& b) {
  // q and -q are the same rotation, so the sign of the dot product is dropped.
  float dot = std::fabs(glm::dot(glm::normalize(a), glm::normalize(b)));
  dot = std::min(dot, 1.f);
  return glm::degrees(2.f * std::acos(dot));
}

}  // namespace engine
