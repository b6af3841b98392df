/*
 * Builds small object trees in a fresh world and checks lookups, transforms, scene unloading and
 * destruction on them. The transform tests set world or local values and read back the other side,
 * and also feed in values that must be refused with an error and no change. The destruction test
 * relies on the frame's end: an object leaves the tree and its handles at once, while its memory
 * lasts until the frame is over.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "engine/core/World.h"
#include "support/TestSupport.h"

using namespace engine;

namespace {
class Marker : public Component {
  ENGINE_CLASS(Marker, Component)
};
// Derived from Marker so that searches for Marker have a subclass to match.
class SubMarker : public Marker {
  ENGINE_CLASS(SubMarker, Marker)
};
using Hierarchy = testing_support::WorldTest;
}  // namespace

TEST_F(Hierarchy, FindByPathAndName) {
  auto* ui = SceneObject::create("UI Root");
  auto* cam = SceneObject::create("Camera", ui);
  auto* panel = SceneObject::create("Panel", cam);
  EXPECT_EQ(SceneObject::find("UI Root/Camera"), cam);
  // A bare name finds an object at any depth, while the path in the check above starts at a root
  // object.
  EXPECT_EQ(SceneObject::find("Panel"), panel);
  EXPECT_EQ(ui->findChild("Camera/Panel"), panel);
  panel->setActive(false);
  EXPECT_EQ(SceneObject::find("UI Root/Camera/Panel"), nullptr) << "find sees active objects only";
  EXPECT_EQ(ui->findChild("Camera/Panel"), panel) << "child lookups see inactive children";
  EXPECT_EQ(ui->findChildByName("Panel"), panel);
}

TEST_F(Hierarchy, ComponentSearchesDepthFirst) {
  auto* a = SceneObject::create("a");
  auto* b = SceneObject::create("b", a);
  auto* c = SceneObject::create("c", b);
  auto* d = SceneObject::create("d", a);
  // The tree is a with children b and d, and c under b. The deeper c must win over d, which a
  // breadth-first search would reach first.
  auto* mc = c->addComponent<SubMarker>();
  auto* md = d->addComponent<Marker>();
  EXPECT_EQ(a->getComponentInChildren<Marker>(), mc) << "subclasses match, depth first";
  EXPECT_EQ(a->getComponentsInChildren<Marker>().size(), 2u);
  // c is not switched off itself, but an inactive parent hides it, so the default search goes on
  // to d; passing true brings c back.
  b->setActive(false);
  EXPECT_EQ(a->getComponentInChildren<Marker>(), md);
  EXPECT_EQ(a->getComponentInChildren<Marker>(true), mc);
  // The search upward begins with the object itself, and finds its marker although b is still
  // inactive.
  EXPECT_EQ(c->getComponentInParent<Marker>(), mc);
  EXPECT_EQ(Component::staticClass().name, "Component");
  EXPECT_NE(ClassRegistry::find("SubMarker"), nullptr);
  EXPECT_NE(d->addComponentByName("SubMarker"), nullptr);
}

TEST_F(Hierarchy, WorldTransformsAndReparenting) {
  auto* p = SceneObject::create("p");
  p->setPosition({10, 0, 0});
  p->setEulerAngles({0, 90, 0});
  auto* c = SceneObject::create("c");
  c->setPosition({10, 0, 5});
  // True keeps the world position and works out a new local one. The world offset from p is (0, 0,
  // 5), which p, turned by 90 degrees, sees as -5 on its x axis.
  c->setParent(p, true);
  EXPECT_NEAR(c->position().x, 10, 1e-4);
  EXPECT_NEAR(c->position().z, 5, 1e-4);
  EXPECT_NEAR(c->localPosition().x, -5, 1e-4) << "y+90 turns +z into +x";
  auto fwd = p->forward();
  EXPECT_NEAR(fwd.x, 1, 1e-5);
  auto v0 = c->transformVersion();
  p->setPosition({0, 0, 0});
  // Nothing was set on c, yet its version must rise because its world position moved with its
  // parent.
  EXPECT_GT(c->transformVersion(), v0);
  // False keeps the local values instead, so local x -5 is read as the world x once there is no
  // parent.
  c->setParent(nullptr, false);
  EXPECT_NEAR(c->position().x, -5, 1e-4);
}

TEST_F(Hierarchy, EulerRoundTrip) {
  Vec3 e{30, 45, 60};
  Vec3 back = quatToEuler(eulerToQuat(e));
  EXPECT_NEAR(back.x, 30, 1e-3);
  EXPECT_NEAR(back.y, 45, 1e-3);
  EXPECT_NEAR(back.z, 60, 1e-3);
}

TEST_F(Hierarchy, ObjectsSurviveSceneUnloadWhenKept) {
  World& w = World::get();
  Scene* s = w.createScene("Level");
  w.setActiveScene(s);
  auto* keep = SceneObject::create("keep");
  keep->dontDestroyOnLoad();
  auto* gone = SceneObject::create("gone");
  // Handles make it possible to ask about both objects after the unload; a bare pointer to the
  // destroyed one could not be used.
  Handle<SceneObject> hk(keep), hg(gone);
  w.unloadScene(s);
  EXPECT_TRUE(hk);
  EXPECT_FALSE(hg);
}

namespace {
// Every transform setter refuses a value it cannot hold, logs it and keeps the old transform.
TEST_F(Hierarchy, TransformSettersRefuseValuesTheyCannotHold) {
  const float nan = std::nanf(""), inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    std::function<void(SceneObject*)> set;
  };
  const Case cases[] = {
      {"setLocalPosition NaN", [&](SceneObject* o) { o->setLocalPosition({nan, 0, 0}); }},
      {"setLocalPosition infinity", [&](SceneObject* o) { o->setLocalPosition({0, -inf, 0}); }},
      {"setPosition NaN", [&](SceneObject* o) { o->setPosition({0, 0, nan}); }},
      {"setLocalRotation NaN", [&](SceneObject* o) { o->setLocalRotation(Quat(nan, 0, 0, 0)); }},
      {"setLocalRotation of zero length", [&](SceneObject* o) { o->setLocalRotation(Quat(0, 0, 0, 0)); }},
      {"setRotation infinity", [&](SceneObject* o) { o->setRotation(Quat(1, inf, 0, 0)); }},
      {"setLocalScale infinity", [&](SceneObject* o) { o->setLocalScale({1, inf, 1}); }},
      {"setLocalEulerAngles NaN", [&](SceneObject* o) { o->setLocalEulerAngles({0, nan, 0}); }},
      {"setEulerAngles infinity", [&](SceneObject* o) { o->setEulerAngles({inf, 0, 0}); }},
      {"translate NaN", [&](SceneObject* o) { o->translate({nan, 0, 0}); }},
      {"translate infinity in world space", [&](SceneObject* o) { o->translate({0, 0, inf}, true); }},
      {"rotate NaN", [&](SceneObject* o) { o->rotate({nan, 0, 0}); }},
      {"lookAt infinity", [&](SceneObject* o) { o->lookAt({inf, 0, 0}); }},
      {"lookAt NaN up", [&](SceneObject* o) { o->lookAt({1, 0, 0}, {nan, 1, 0}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared for each case, so that an error logged by an earlier setter cannot satisfy the check
    // below.
    log.clear();
    auto* parent = SceneObject::create("parent");
    parent->setLocalPosition({1, 2, 3});
    auto* o = SceneObject::create("moved");
    o->setParent(parent, false);
    // Values away from the defaults, under a parent that is itself moved, so a setter that reset
    // the transform would show up.
    o->setLocalPosition({4, 5, 6});
    o->setLocalEulerAngles({0, 30, 0});
    o->setLocalScale({2, 2, 2});
    // Read after the setup, so a change can come only from the setter under test.
    const uint64_t version = o->transformVersion();
    c.set(o);
    EXPECT_EQ(o->localPosition(), Vec3(4, 5, 6));
    // Compared with a tolerance because the angle is read back from a stored rotation.
    EXPECT_NEAR(o->localEulerAngles().y, 30, 1e-3);
    EXPECT_EQ(o->localScale(), Vec3(2, 2, 2));
    EXPECT_EQ(o->transformVersion(), version) << "nothing moved";
    EXPECT_TRUE(log.contains(LogKind::Error, "'moved' keeps its value"));
  }
}

TEST_F(Hierarchy, AWorldValueUnderAParentScaledToZeroIsRefused) {
  auto* parent = SceneObject::create("flat");
  // Turning a world position into a local one divides by the parent's scale. With y at 0 no local
  // y can give world y 5.
  parent->setLocalScale({1, 0, 1});
  auto* o = SceneObject::create("child");
  o->setParent(parent, false);
  o->setLocalPosition({1, 1, 1});
  o->setPosition({5, 5, 5});
  EXPECT_EQ(o->localPosition(), Vec3(1, 1, 1)) << "no NaN written";
  EXPECT_TRUE(log.contains(LogKind::Error, "SceneObject.setPosition: 'child' keeps its value"));
  // Zero scale itself and finite extremes are values a transform holds.
  o->setLocalScale({0, 0, 0});
  // Close to the float limit of about 3.4e38. Squaring these would overflow, so a check by vector
  // length would wrongly refuse them.
  o->setLocalPosition({3.0e38f, -3.0e38f, 0});
  EXPECT_EQ(o->localScale(), Vec3(0));
  EXPECT_EQ(o->localPosition(), Vec3(3.0e38f, -3.0e38f, 0));
}
}  // namespace

namespace {
// Destroys its own object at once from inside its update and keeps working on its members.
class SelfDestroyer : public Component {
  ENGINE_CLASS(SelfDestroyer, Component)

 public:
  // Static because it is read after the instance is gone; the test sets it back to 0 before each
  // part.
  static inline int freed = 0;
  ~SelfDestroyer() override { ++freed; }
  void update() override {
    Handle<SceneObject> self(sceneObject());
    destroyImmediate(sceneObject());
    // Covers a handle made before the destruction and one made after it; both must read null while
    // this memory is still in use.
    handleNullAtOnce = !self.get() && !Handle<SelfDestroyer>(this).get();
    for (int i = 0; i < 64; ++i) scratch.push_back(i);  // under ASan, a use after free if freed here
    freedDuringCall = freed;
  }
  std::vector<int> scratch;
  bool handleNullAtOnce = false;
  // -1 means update never reached its end, which keeps that apart from 0, nothing freed during the
  // call.
  int freedDuringCall = -1;
};
}  // namespace

TEST_F(Hierarchy, DestroyImmediateDetachesAtOnceAndFreesAtTheEndOfTheFrame) {
  SelfDestroyer::freed = 0;
  auto* parent = SceneObject::create("parent");
  auto* o = SceneObject::create("o", parent);
  SceneObject::create("child", o);
  auto* d = o->addComponent<SelfDestroyer>();
  Handle<SelfDestroyer> h(d);
  // Counted while all four objects and the component exist; the parent is the one that outlives
  // the frame.
  size_t live = Object::liveCount();
  testing_support::stepFrames(1);
  EXPECT_EQ(SelfDestroyer::freed, 1) << "freed by the end of the frame";
  EXPECT_FALSE(h.get());
  EXPECT_EQ(parent->childCount(), 0) << "left its parent";
  EXPECT_EQ(Object::liveCount(), live - 3);  // the object, its child and the component

  // Seen from the caller: handles null at once, the memory kept until the frame ends.
  SelfDestroyer::freed = 0;
  auto* d2 = SceneObject::create("o2")->addComponent<SelfDestroyer>();
  // Called directly, outside a frame, so d2 can still be read through its bare pointer until the
  // next frame ends.
  d2->update();
  EXPECT_TRUE(d2->handleNullAtOnce);
  EXPECT_EQ(d2->freedDuringCall, 0);
  EXPECT_EQ(d2->scratch.size(), 64u) << "still readable after the call";
  EXPECT_EQ(SceneObject::find("o2"), nullptr);
  testing_support::stepFrames(1);
  EXPECT_EQ(SelfDestroyer::freed, 1);
}
