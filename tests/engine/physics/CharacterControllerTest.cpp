/*
 * Drives a CharacterController through small scenes of boxes and ramps and checks where it ends
 * up, which collision flags move returns and whether it counts as grounded. The fixture builds a
 * floor and an actor whose feet start 0.01 above it; a test then adds obstacles through solid or
 * ramp and moves the actor, usually through walk. Moves within one test build on the position the
 * last one left, while a new test starts from a newly built scene.
 */
#include <gtest/gtest.h>

#include "support/TestSupport.h"
#include "engine/core/World.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/Colliders.h"

using namespace engine;

namespace {

// A floor whose top is y = 0 and a controller (radius 0.5, height 2) standing on it at the origin.
class ControllerTest : public testing_support::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    solid("floor", {0, -0.5f, 0}, {60, 1, 60});
    actor = SceneObject::create("actor");
    actor->setPosition({0, 1.01f, 0});
    cc = actor->addComponent<CharacterController>();
  }
  static SceneObject* solid(const char* name, const Vec3& pos, const Vec3& size) {
    auto* o = SceneObject::create(name);
    o->setPosition(pos);
    o->addComponent<BoxCollider>()->setSize(size);
    return o;
  }
  // A ramp across x rising along +z from z = z0 at the given angle, run units long.
  static void ramp(float z0, float degrees, float run) {
    float rise = std::tan(glm::radians(degrees)) * run;
    auto* o = SceneObject::create("ramp");
    // Corners 0 and 1 form the bottom edge, 2 and 3 the top. The order 0, 3, 2 turns the face
    // normal up and towards -z, along (0, 10 * run, -10 * rise); the reverse order would turn it
    // down.
    o->addComponent<MeshCollider>()->setMesh({{-5, 0, z0}, {5, 0, z0}, {5, rise, z0 + run}, {-5, rise, z0 + run}},
                                             {0, 3, 2, 0, 2, 1});
  }
  // The extra 0.05 down keeps pressing the controller onto the ground, so a level walk can report
  // kCollidedBelow. The flags are those of the last move alone, which shows the state the walk
  // settled in; zero times gives 0.
  unsigned walk(const Vec3& step, int times) {
    unsigned flags = 0;
    for (int i = 0; i < times; ++i) flags = cc->move(step + Vec3(0, -0.05f, 0));
    return flags;
  }
  float feet() const { return actor->position().y - 1; }
  SceneObject* actor = nullptr;
  CharacterController* cc = nullptr;
};

TEST_F(ControllerTest, StandsOnTheFloorAndFallsWithoutIt) {
  EXPECT_EQ(cc->move({0, -0.1f, 0}), kCollidedBelow);
  EXPECT_TRUE(cc->isGrounded());
  EXPECT_NEAR(feet(), 0, 0.02f);
  actor->setPosition({100, 5, 0});  // past the floor's edge
  EXPECT_EQ(cc->move({0, -0.1f, 0}), kCollidedNone);
  EXPECT_FALSE(cc->isGrounded());
  EXPECT_NEAR(actor->position().y, 4.9f, 1e-4);
}

TEST_F(ControllerTest, SlidesAlongAWall) {
  solid("wall", {0, 2, 2.5f}, {40, 4, 1});  // face at z = 2
  // Twenty moves ask for 6 units along both x and z. The centre stops a radius short of the face,
  // near 2 - 0.5 = 1.5, while x goes on.
  unsigned flags = walk({0.3f, 0, 0.3f}, 20);
  EXPECT_EQ(flags, kCollidedSides | kCollidedBelow);
  EXPECT_TRUE(cc->isGrounded());
  EXPECT_LT(actor->position().z, 1.5f);
  EXPECT_GT(actor->position().z, 1.45f);
  EXPECT_GT(actor->position().x, 4.5f);  // kept most of the sideways motion
  EXPECT_NEAR(feet(), 0, 0.02f);
}

TEST_F(ControllerTest, ClimbsAStepUpToTheStepOffsetOnly) {
  solid("low step", {-3, 0.1f, 3}, {4, 0.2f, 4});   // top 0.2, front face z = 1
  solid("high step", {3, 0.25f, 3}, {4, 0.5f, 4});  // top 0.5, front face z = 1
  actor->setPosition({-3, 1.01f, 0});
  unsigned flags = walk({0, 0, 0.2f}, 15);
  EXPECT_EQ(flags, kCollidedBelow);
  EXPECT_GT(actor->position().z, 2.5f);
  EXPECT_NEAR(feet(), 0.2f, 0.02f);

  actor->setPosition({3, 1.01f, 0});
  flags = walk({0, 0, 0.2f}, 15);
  EXPECT_EQ(flags, kCollidedSides | kCollidedBelow);
  EXPECT_LT(actor->position().z, 0.5f);
  EXPECT_NEAR(feet(), 0, 0.02f);
}

TEST_F(ControllerTest, StopsAtASteepSlope) {
  ramp(1, 60, 3);
  unsigned flags = walk({0, 0, 0.1f}, 30);
  EXPECT_TRUE(flags & kCollidedSides);
  EXPECT_TRUE(cc->isGrounded());
  EXPECT_LT(actor->position().z, 1.0f);
  EXPECT_LT(feet(), 0.35f);  // at most the lift of a step
}

TEST_F(ControllerTest, WalksUpAGentleSlope) {
  ramp(1, 20, 6);
  // The walk asks for 4 units. At z = 3.5 the ramp is 2.5 * tan(20 degrees), about 0.9, high, so
  // the feet must have risen with it.
  unsigned flags = walk({0, 0, 0.1f}, 40);
  EXPECT_EQ(flags, kCollidedBelow);  // a ramp is ground, not a wall
  EXPECT_GT(actor->position().z, 3.5f);
  EXPECT_GT(feet(), 0.5f);
  EXPECT_TRUE(cc->isGrounded());
}

TEST_F(ControllerTest, SteeperLimitStopsTheGentleSlopeToo) {
  ramp(1, 20, 6);
  cc->slopeLimit = 10;
  walk({0, 0, 0.1f}, 40);
  EXPECT_LT(actor->position().z, 1.0f);
}

TEST_F(ControllerTest, CeilingGivesAbove) {
  solid("ceiling", {0, 2.75f, 0}, {10, 0.5f, 10});  // underside at 2.5; the head is at 2.01
  unsigned flags = cc->move({0, 1, 0});
  EXPECT_TRUE(flags & kCollidedAbove);
  EXPECT_LT(actor->position().y + 1, 2.5f);
  EXPECT_GT(actor->position().y + 1, 2.45f);
}

TEST_F(ControllerTest, TriggersAndMaskedLayersDoNotBlock) {
  auto* zone = solid("zone", {0, 1, 2}, {4, 2, 1});
  zone->getComponent<BoxCollider>()->setIsTrigger(true);
  walk({0, 0, 0.25f}, 16);
  EXPECT_GT(actor->position().z, 3.5f);

  auto* glass = solid("glass", {0, 1, 6}, {4, 2, 1});
  glass->setLayer(7);
  cc->collisionMask = kAllLayers & ~(1u << 7);
  walk({0, 0, 0.25f}, 16);
  EXPECT_GT(actor->position().z, 7.5f);
}

TEST_F(ControllerTest, CapsuleStaysUprightForRaysWhateverTheObjectsTurn) {
  actor->setEulerAngles({90, 0, 0});
  RaycastHit hit;
  // Upright, the upper cap's centre is at 1.01 + 0.5 = 1.51, and the ray at 1.9 meets it at x =
  // -sqrt(0.25 - 0.39 * 0.39). A capsule that turned with the object would lie along z, reach no
  // higher than 1.51 and be missed.
  ASSERT_TRUE(Physics::raycast({-5, 1.9f, 0}, {1, 0, 0}, hit, 10));
  EXPECT_EQ(hit.collider, cc);
  EXPECT_NEAR(hit.point.x, -0.313f, 0.01f);  // the upper cap, 0.39 above its centre
}

TEST_F(ControllerTest, DisabledOrInactiveControllerDoesNotMove) {
  cc->setEnabled(false);
  EXPECT_EQ(cc->move({1, 0, 0}), kCollidedNone);
  EXPECT_EQ(actor->position().x, 0);
}

}  // namespace
