// Stepping toward a point and the angle between two rotations.
#include <gtest/gtest.h>

#include "engine/core/Math.h"

using engine::Vec3;

TEST(MathTest, MoveTowardsStepsWithoutOvershoot) {
  struct Case {
    Vec3 from, to;
    float step;
    Vec3 want;
  } cases[] = {
      {{0, 0, 0}, {10, 0, 0}, 3, {3, 0, 0}},
      {{0, 0, 0}, {1, 0, 0}, 3, {1, 0, 0}},     // closer than a step: lands on the point
      {{0, 0, 0}, {0, 3, 4}, 5, {0, 3, 4}},     // exactly a step
      {{1, 1, 1}, {1, 1, 1}, 2, {1, 1, 1}},     // already there
      {{0, 0, 0}, {10, 0, 0}, 0, {0, 0, 0}},
      {{0, 0, 0}, {10, 0, 0}, -1, {0, 0, 0}},   // a negative step does not back away
  };
  for (auto& c : cases) {
    Vec3 got = engine::moveTowards(c.from, c.to, c.step);
    EXPECT_NEAR(glm::length(got - c.want), 0, 1e-5f) << c.step;
  }
}

TEST(MathTest, AngleBetweenRotationsInDegrees) {
  using engine::eulerToQuat;
  struct Case {
    Vec3 a, b;
    float want;
  } cases[] = {
      {{0, 0, 0}, {0, 0, 0}, 0}, {{0, 0, 0}, {0, 90, 0}, 90}, {{0, 30, 0}, {0, -30, 0}, 60},
      {{0, 0, 0}, {0, 180, 0}, 180}, {{0, 10, 0}, {0, 350, 0}, 20},  // the short way round
  };
  for (auto& c : cases) EXPECT_NEAR(engine::angleBetween(eulerToQuat(c.a), eulerToQuat(c.b)), c.want, 0.01f);
  // The same rotation written as q and -q is no turn at all.
  engine::Quat q = eulerToQuat({0, 40, 0});
  EXPECT_NEAR(engine::angleBetween(q, -q), 0, 0.01f);
}
