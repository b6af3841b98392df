#include <gtest/gtest.h>

#include "engine/core/World.h"
#include "support/TestSupport.h"

using namespace engine;

namespace {
class Marker : public Component {
  ENGINE_CLASS(Marker, Component)
};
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
  auto* mc = c->addComponent<SubMarker>();
  auto* md = d->addComponent<Marker>();
  EXPECT_EQ(a->getComponentInChildren<Marker>(), mc) << "subclasses match, depth first";
  EXPECT_EQ(a->getComponentsInChildren<Marker>().size(), 2u);
  b->setActive(false);
  EXPECT_EQ(a->getComponentInChildren<Marker>(), md);
  EXPECT_EQ(a->getComponentInChildren<Marker>(true), mc);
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
  c->setParent(p, true);
  EXPECT_NEAR(c->position().x, 10, 1e-4);
  EXPECT_NEAR(c->position().z, 5, 1e-4);
  EXPECT_NEAR(c->localPosition().x, -5, 1e-4) << "y+90 turns +z into +x";
  auto fwd = p->forward();
  EXPECT_NEAR(fwd.x, 1, 1e-5);
  auto v0 = c->transformVersion();
  p->setPosition({0, 0, 0});
  EXPECT_GT(c->transformVersion(), v0);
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
  Handle<SceneObject> hk(keep), hg(gone);
  w.unloadScene(s);
  EXPECT_TRUE(hk);
  EXPECT_FALSE(hg);
}
