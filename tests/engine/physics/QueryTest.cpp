/*
 * Checks the physics queries: single and collecting raycasts, rays from a screen point, and sphere
 * overlaps. RayScene lines up three colliders along +z, so the expected distances are plain
 * subtraction, and OverlapScene places colliders around the origin. Most tests change one thing,
 * such as the layer mask, trigger handling, range or an object's state, and query again straight
 * away. The last tests feed NaN, infinite, zero and negative values to queries and to shape
 * setters, which must leave results and shapes as they were or bring them into range.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/TestSupport.h"
#include "engine/core/World.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/Colliders.h"
#include "engine/physics/Physics.h"

using namespace engine;

namespace {

// The object's scale is left alone, so size is in world units: a unit box at z = 5 shows a ray
// from the origin its face at 4.5.
SceneObject* box(const char* name, const Vec3& pos, const Vec3& size, int layer, bool trigger = false) {
  auto* o = SceneObject::create(name);
  o->setPosition(pos);
  o->setLayer(layer);
  auto* c = o->addComponent<BoxCollider>();
  c->setSize(size);
  c->setIsTrigger(trigger);
  return o;
}

SceneObject* sphere(const char* name, const Vec3& pos, float r, int layer, bool trigger = false) {
  auto* o = SceneObject::create(name);
  o->setPosition(pos);
  o->setLayer(layer);
  auto* c = o->addComponent<SphereCollider>();
  c->setRadius(r);
  c->setIsTrigger(trigger);
  return o;
}

class PhysicsTest : public testing_support::WorldTest {};

// Along +z: a trigger sphere (layer 9) at 3, a box (layer 8) at 5, a box (layer 10) at 8.
class RayScene : public testing_support::WorldTest {
 protected:
  // Seen from the origin the surfaces lie at 2.5, 4.5 and 7.5, each centre less half a unit. The
  // objects have different layers so that a mask can single out one of them.
  void SetUp() override {
    WorldTest::SetUp();
    trigger = sphere("trigger", {0, 0, 3}, 0.5f, 9, true);
    near = box("near", {0, 0, 5}, Vec3(1), 8);
    far = box("far", {0, 0, 8}, Vec3(1), 10);
  }
  SceneObject* trigger = nullptr;
  SceneObject* near = nullptr;
  SceneObject* far = nullptr;
};

// One query and its outcome. The distance counts only when a hit is expected; it is compared with
// hit.point.z as well, since the rays start at the origin and run along +z.
struct RayCase {
  const char* what;
  uint32_t mask;
  TriggerQuery triggers;
  float maxDistance;
  const char* expected;  // null: no hit
  float distance;
};

TEST_F(RayScene, ClosestHitHonoursMaskTriggersAndDistance) {
  const RayCase cases[] = {
      {"everything", kAllLayers, TriggerQuery::Hit, 100, "trigger", 2.5f},
      {"triggers ignored", kAllLayers, TriggerQuery::Ignore, 100, "near", 4.5f},
      {"only layer 10", 1u << 10, TriggerQuery::Hit, 100, "far", 7.5f},
      {"layers 8 and 9", (1u << 8) | (1u << 9), TriggerQuery::Ignore, 100, "near", 4.5f},
      {"too short", kAllLayers, TriggerQuery::Ignore, 4.f, nullptr, 0},
      {"unlimited", 1u << 10, TriggerQuery::Hit, Physics::kInfinity, "far", 7.5f},
      {"empty mask", 0, TriggerQuery::Hit, 100, nullptr, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RaycastHit hit;
    bool got = Physics::raycast({0, 0, 0}, {0, 0, 1}, hit, c.maxDistance, c.mask, c.triggers);
    if (!c.expected) {
      EXPECT_FALSE(got);
      continue;
    }
    // A failed ASSERT leaves the test function, so the lines below never read a hit that was not
    // filled in, and the rows after it do not run.
    ASSERT_TRUE(got);
    ASSERT_NE(hit.object, nullptr);
    EXPECT_EQ(hit.object->name(), c.expected);
    EXPECT_EQ(hit.collider->sceneObject(), hit.object);
    EXPECT_NEAR(hit.distance, c.distance, 1e-3);
    EXPECT_NEAR(hit.point.z, c.distance, 1e-3);
    EXPECT_NEAR(hit.normal.z, -1, 1e-3);
  }
}

TEST_F(RayScene, DirectionNeedNotBeUnitAndZeroDirectionHitsNothing) {
  RaycastHit hit;
  // Distances are in world units, not in multiples of the direction: with a direction of length 10
  // the hit is still at 4.5, not 0.45.
  ASSERT_TRUE(Physics::raycast({0, 0, 0}, {0, 0, 10}, hit, 100, kAllLayers, TriggerQuery::Ignore));
  EXPECT_NEAR(hit.distance, 4.5f, 1e-3);
  EXPECT_FALSE(Physics::raycast({0, 0, 0}, {0, 0, 0}, hit));
  EXPECT_FALSE(Physics::raycast({std::nanf(""), 0, 0}, {0, 0, 1}, hit));
  EXPECT_FALSE(Physics::raycast({0, 0, 0}, {0, 0, 1}, hit, -1));
  EXPECT_TRUE(Physics::raycastAll({0, 0, 0}, {0, std::nanf(""), 1}).empty());
  EXPECT_TRUE(Physics::overlapSphere({0, std::nanf(""), 0}, 10).empty());
}

TEST_F(RayScene, AllHitsNearestFirstOncePerCollider) {
  auto hits = Physics::raycastAll({0, 0, 0}, {0, 0, 1}, 100);
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_EQ(hits[0].object, trigger);
  EXPECT_EQ(hits[1].object, near);
  EXPECT_EQ(hits[2].object, far);
  EXPECT_NEAR(hits[1].distance, 4.5f, 1e-3);

  // A range of 6 ends before the far box's face at 7.5 and the trigger is ignored, which leaves
  // the near box alone.
  auto solid = Physics::raycastAll({0, 0, 0}, {0, 0, 1}, 6, kAllLayers, TriggerQuery::Ignore);
  ASSERT_EQ(solid.size(), 1u);
  EXPECT_EQ(solid[0].object, near);
}

TEST_F(RayScene, RaysFollowMovesScaleLayerChangesAndActivity) {
  RaycastHit hit;
  // No frame or physics step runs between the changes in this test and the queries after them, so
  // a query itself must see the current transform, layer and active state. With the centre at 6
  // the face is at 5.5.
  near->setPosition({0, 0, 6});  // moved by its transform alone
  ASSERT_TRUE(Physics::raycast({0, 0, 0}, {0, 0, 1}, hit, 100, 1u << 8));
  EXPECT_NEAR(hit.distance, 5.5f, 1e-3);

  // Scale multiplies the collider's size: the half extent grows from 0.5 to 1.5, and the face
  // comes forward to 6 - 1.5 = 4.5.
  near->setLocalScale(Vec3(3));
  ASSERT_TRUE(Physics::raycast({0, 0, 0}, {0, 0, 1}, hit, 100, 1u << 8));
  EXPECT_NEAR(hit.distance, 4.5f, 1e-3);

  near->setLayer(10);
  // Both boxes are on layer 10 now, and the nearer one wins.
  ASSERT_TRUE(Physics::raycast({0, 0, 0}, {0, 0, 1}, hit, 100, 1u << 10));
  EXPECT_EQ(hit.object, near);
  EXPECT_FALSE(Physics::raycast({0, 0, 0}, {0, 0, 1}, hit, 100, 1u << 8));

  near->setActive(false);
  ASSERT_TRUE(Physics::raycast({0, 0, 0}, {0, 0, 1}, hit, 100, kAllLayers, TriggerQuery::Ignore));
  EXPECT_EQ(hit.object, far);
  near->setActive(true);
  far->getComponent<BoxCollider>()->setEnabled(false);
  // With the near box back on layer 8 and the far box's collider disabled, layer 10 has nothing
  // left to hit.
  near->setLayer(8);
  EXPECT_FALSE(Physics::raycast({0, 0, 0}, {0, 0, 1}, hit, 100, 1u << 10));
}

TEST_F(RayScene, ChildColliderFollowsItsParentAndCentre) {
  auto* parent = SceneObject::create("parent");
  auto* child = box("child", {0, 0, 0}, Vec3(1), 12);
  child->setParent(parent, false);
  // The centre offset is in the child's local space. The box is centred at 20 + 1 = 21 with its
  // face at 20.5; after the half turn below the offset points to -z, giving a centre of 19 and a
  // face at 18.5.
  child->getComponent<BoxCollider>()->setCenter({0, 0, 1});
  parent->setPosition({0, 0, 20});
  RaycastHit hit;
  ASSERT_TRUE(Physics::raycast({0, 0, 0}, {0, 0, 1}, hit, 100, 1u << 12));
  EXPECT_NEAR(hit.distance, 20.5f, 1e-3);
  parent->setEulerAngles({0, 180, 0});  // the centre turns with the object
  ASSERT_TRUE(Physics::raycast({0, 0, 0}, {0, 0, 1}, hit, 100, 1u << 12));
  EXPECT_NEAR(hit.distance, 18.5f, 1e-3);
}

TEST_F(RayScene, DestroyedColliderLeavesTheWorld) {
  destroy(near);
  // Destruction is deferred to the end of the frame, so a frame has to run before the box is gone
  // from queries.
  Runtime::step(1.f / 30);
  RaycastHit hit;
  ASSERT_TRUE(Physics::raycast({0, 0, 0}, {0, 0, 1}, hit, 100, kAllLayers, TriggerQuery::Ignore));
  EXPECT_EQ(hit.object, far);
}

// Gives rays that can be aimed by arithmetic: pixel (320, 568) looks down on the origin and (520,
// 568) on x = 2, where the crate stands.
class FixedCamera : public ScreenRaySource {
 public:
  Ray screenPointToRay(const Vec2& p) const override {
    // Looks down from y = 10; one pixel is a hundredth of a unit around the screen centre.
    return Ray{{(p.x - 320) / 100.f, 10, (p.y - 568) / 100.f}, {0, -1, 0}};
  }
};

TEST_F(PhysicsTest, ScreenRayAndMeshGround) {
  auto* ground = SceneObject::create("ground");
  ground->setLayer(8);
  ground->addComponent<MeshCollider>()->setMesh({{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}}, {0, 2, 1, 0, 3, 2});
  box("crate", {2, 0.5f, 0}, Vec3(1), 9);
  FixedCamera cam;
  RaycastHit hit;
  ASSERT_TRUE(Physics::raycastFromScreen(cam, {320, 568}, hit, 100, kAllLayers));
  EXPECT_EQ(hit.object, ground);
  EXPECT_NEAR(hit.point.y, 0, 1e-3);
  EXPECT_NEAR(hit.normal.y, 1, 1e-3);
  EXPECT_NEAR(hit.distance, 10, 1e-3);
  ASSERT_TRUE(Physics::raycastFromScreen(cam, {520, 568}, hit, 100, kAllLayers));
  EXPECT_EQ(hit.object->name(), "crate");
  EXPECT_NEAR(hit.point.y, 1, 1e-3);
  // The same pixel with the crate's layer masked out: the ray goes through the crate and reaches
  // the ground below it.
  ASSERT_TRUE(Physics::raycastFromScreen(cam, {520, 568}, hit, 100, 1u << 8));
  EXPECT_EQ(hit.object, ground);
  EXPECT_FALSE(Physics::raycastFromScreen(cam, {320, 568}, hit, 5, kAllLayers));
}

TEST_F(PhysicsTest, MeshWithBadIndicesKeepsTheGoodTrianglesAndLogs) {
  auto* ground = SceneObject::create("ground");
  // The first triangle is whole, while the second names vertex 7 of only three. Just that triangle
  // is dropped, and the ray at x = 1, z = -1 falls inside the one that stays.
  ground->addComponent<MeshCollider>()->setMesh({{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}}, {0, 2, 1, 0, 7, 2});
  RaycastHit hit;
  EXPECT_TRUE(Physics::raycast({1, 5, -1}, {0, -1, 0}, hit));
  EXPECT_TRUE(log.contains(LogKind::Error, "index past the vertices"));

  auto* empty = SceneObject::create("empty");
  // A mesh collider that was never given a mesh takes part in the query and simply yields no hit.
  // The ray at z = 20 is well clear of the ground triangle.
  empty->addComponent<MeshCollider>();
  EXPECT_FALSE(Physics::raycast({0, 5, 20}, {0, -1, 0}, hit));
}

class OverlapScene : public testing_support::WorldTest {};

// From the origin the nearest points are at 2.5 for c, 1.5 for t, 0.5 for a and 1.5 for b, so a
// result sorted by distance could not match the expected c, t, a, b.
TEST_F(OverlapScene, SphereOverlapInCreationOrderByMask) {
  // Made far to near so that creation order and distance order differ.
  auto* c = sphere("c", {3, 0, 0}, 0.5f, 9);
  auto* t = box("t", {0, 0, 2}, Vec3(1), 8, true);
  auto* a = box("a", {1, 0, 0}, Vec3(1), 8);
  auto* b = sphere("b", {-2, 0, 0}, 0.5f, 8);
  sphere("outside", {10, 0, 0}, 0.5f, 8);

  // Compares by name, so a failure prints readable lists; the order of the result is kept.
  auto names = [](const std::vector<Collider*>& cs) {
    std::vector<std::string> out;
    for (auto* col : cs) out.push_back(col->sceneObject()->name());
    return out;
  };
  using V = std::vector<std::string>;
  // The default arguments take in all layers and triggers, which is why t is in this list and
  // drops out of the next.
  EXPECT_EQ(names(Physics::overlapSphere({0, 0, 0}, 3)), (V{"c", "t", "a", "b"}));
  EXPECT_EQ(names(Physics::overlapSphere({0, 0, 0}, 3, kAllLayers, TriggerQuery::Ignore)), (V{"c", "a", "b"}));
  EXPECT_EQ(names(Physics::overlapSphere({0, 0, 0}, 3, 1u << 8)), (V{"t", "a", "b"}));
  EXPECT_EQ(names(Physics::overlapSphere({0, 0, 0}, 3, 1u << 9)), (V{"c"}));
  EXPECT_EQ(names(Physics::overlapSphere({0, 0, 0}, 1.2f)), (V{"a"}));  // box face at 0.5 reached, sphere b at 1.5 not
  EXPECT_TRUE(Physics::overlapSphere({0, 0, 0}, -1).empty());

  // The order stays when things move about.
  a->setPosition({-0.5f, 0, 0});
  c->setPosition({0, 0, -1});
  EXPECT_EQ(names(Physics::overlapSphere({0, 0, 0}, 3)), (V{"c", "t", "a", "b"}));
  (void)t;
  (void)b;
}

}  // namespace

namespace {
// Queries given values outside their domain find nothing and change nothing.
TEST_F(RayScene, QueriesOutsideTheirDomainFindNothing) {
  const float nan = std::nanf(""), inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    Vec3 origin, direction;
    float maxDistance;
  };
  const Case rays[] = {
      {"NaN origin", {nan, 0, 0}, {0, 0, 1}, 100},
      {"infinite origin", {0, 0, -inf}, {0, 0, 1}, 100},
      {"NaN direction", {0, 0, 0}, {0, nan, 1}, 100},
      {"infinite direction", {0, 0, 0}, {0, 0, inf}, 100},
      {"zero direction", {0, 0, 0}, {0, 0, 0}, 100},
      {"NaN distance", {0, 0, 0}, {0, 0, 1}, nan},
      {"zero distance", {0, 0, 0}, {0, 0, 1}, 0},
      {"negative distance", {0, 0, 0}, {0, 0, 1}, -5},
      {"negative infinite distance", {0, 0, 0}, {0, 0, 1}, -inf},
  };
  for (const Case& c : rays) {
    SCOPED_TRACE(c.what);
    RaycastHit hit;
    // 42 is a marker no query here would produce; finding it afterwards shows that a failed
    // raycast did not write to the caller's hit.
    hit.distance = 42;
    EXPECT_FALSE(Physics::raycast(c.origin, c.direction, hit, c.maxDistance));
    EXPECT_EQ(hit.distance, 42) << "the hit is left alone";
    EXPECT_TRUE(Physics::raycastAll(c.origin, c.direction, c.maxDistance).empty());
  }
  RaycastHit hit;
  // Positive infinity is the one non-finite distance that is accepted, meaning no limit.
  EXPECT_TRUE(Physics::raycast({0, 0, 0}, {0, 0, 1}, hit, inf)) << "an infinite distance reaches the far limit";
  struct Sphere {
    const char* what;
    Vec3 center;
    float radius;
  };
  // The finite coordinates point at the near box, centred at z = 5, so an empty result comes from
  // the bad value and not from empty space.
  const Sphere spheres[] = {{"NaN centre", {nan, 0, 5}, 2},  {"infinite centre", {0, inf, 5}, 2},
                            {"NaN radius", {0, 0, 5}, nan},  {"infinite radius", {0, 0, 5}, inf},
                            {"negative radius", {0, 0, 5}, -1}};
  for (const Sphere& s : spheres) EXPECT_TRUE(Physics::overlapSphere(s.center, s.radius).empty()) << s.what;
  EXPECT_FALSE(Physics::overlapSphere({0, 0, 5}, 0).empty()) << "a point inside a box touches it";
  FixedCamera cam;
  // The camera does its sums on the pixel unchecked, so the NaN or infinity lands in the ray's
  // origin and the query has to turn it away.
  for (Vec2 p : {Vec2(nan, 568), Vec2(320, inf)}) EXPECT_FALSE(Physics::raycastFromScreen(cam, p, hit));
}

// Shape setters refuse NaN and infinities (logged, old value kept) and clamp negative sizes.
TEST_F(PhysicsTest, ShapeSettersRefuseNonFiniteValuesAndClampNegativeOnes) {
  const float nan = std::nanf(""), inf = std::numeric_limits<float>::infinity();
  auto* o = SceneObject::create("shapes");
  auto* box = o->addComponent<BoxCollider>();
  auto* sphere = o->addComponent<SphereCollider>();
  auto* capsule = o->addComponent<CapsuleCollider>();
  auto* walker = SceneObject::create("walker");
  walker->setLocalPosition({50, 0, 0});  // out of the ray's way
  auto* controller = walker->addComponent<CharacterController>();
  box->setSize({1, 2, 3});
  box->setCenter({0, 1, 0});
  sphere->setRadius(0.5f);
  capsule->setRadius(0.5f);
  capsule->setHeight(2);
  controller->setRadius(0.4f);
  controller->setHeight(1.8f);
  // Negative infinity is refused like the others, so the finite check must come before negative
  // values are clamped. The log is cleared in each round because the count of 7 stands for the
  // seven setter calls of that round.
  for (float bad : {nan, inf, -inf}) {
    log.clear();
    box->setSize({bad, 1, 1});
    box->setCenter({0, bad, 0});
    sphere->setRadius(bad);
    capsule->setRadius(bad);
    capsule->setHeight(bad);
    controller->setRadius(bad);
    controller->setHeight(bad);
    EXPECT_EQ(box->size(), Vec3(1, 2, 3));
    EXPECT_EQ(box->center(), Vec3(0, 1, 0));
    EXPECT_EQ(sphere->radius(), 0.5f);
    EXPECT_EQ(capsule->radius(), 0.5f);
    EXPECT_EQ(capsule->height(), 2.f);
    EXPECT_EQ(controller->radius(), 0.4f);
    EXPECT_EQ(controller->height(), 1.8f);
    EXPECT_EQ(log.count("the value is not finite; the old one stays"), 7) << bad;
  }
  // Finite negatives are not refused. The sphere's radius and the capsule's height end at 0, the
  // controller's radius at its lower bound of 0.01, and the box reads back as (1, 2, 3).
  box->setSize({-1, 2, -3});
  sphere->setRadius(-1);
  capsule->setHeight(-2);
  controller->setRadius(-1);
  EXPECT_EQ(box->size(), Vec3(1, 2, 3));
  EXPECT_EQ(sphere->radius(), 0.f);
  EXPECT_EQ(capsule->height(), 0.f);
  EXPECT_EQ(controller->radius(), 0.01f);
  RaycastHit hit;
  // The box is centred at y = 1 and 3 deep, so the ray enters it at z = -1.5.
  EXPECT_TRUE(Physics::raycast({0, 1, -10}, {0, 0, 1}, hit, 100)) << "the box still works after the refusals";
  EXPECT_EQ(hit.object, o);
}
}  // namespace
