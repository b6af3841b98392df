// Copies of live object trees: references inside the tree follow the copy, and a renderer's own
// material is copied as it stands, apart from the source's.
#include <gtest/gtest.h>

#include <set>

#include "Probe.h"
#include "engine/data/Layers.h"
#include "engine/data/ObjectCopy.h"
#include "engine/render/Renderer.h"
#include "support/TestSupport.h"

using namespace engine;

namespace {

// The base SetUp runs first, then the probe classes are registered, so both the world and the
// classes are in place before a test builds its tree.
class ObjectCopyTest : public testing_support::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    data_test::registerClasses();
  }
};

TEST_F(ObjectCopyTest, ReferencesInsideTheTreePointAtTheCopyAndOutsideOnesStay) {
  SceneObject* outside = SceneObject::create("Outside");
  SceneObject* src = SceneObject::create("Cell");
  SceneObject* hand = SceneObject::create("Hand", src);
  src->setLayer(Layers::nameToLayer("FloorTile"));
  auto* p = src->addComponent<data_test::Probe>();
  p->target = hand;
  p->peer = nullptr;
  p->count = 4;
  // Hand's probe points out of the tree, so a single copy covers both kinds of reference: the
  // target Hand is redirected to the copied Hand, while Outside is kept as it is.
  auto* q = hand->addComponent<data_test::Probe>();
  q->target = outside;

  SceneObject* copy = copyObjectTree(src, nullptr);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->name(), "Cell(Clone)");
  EXPECT_EQ(copy->layer(), src->layer());
  auto* cp = copy->getComponent<data_test::Probe>();
  EXPECT_EQ(cp->count, 4);
  EXPECT_EQ(cp->target.get(), copy->findChild("Hand"));
  EXPECT_EQ(copy->findChild("Hand")->getComponent<data_test::Probe>()->target.get(), outside);
}

TEST_F(ObjectCopyTest, ARendererOwnMaterialIsCopiedAtItsCurrentValuesAndSharedOnesStayShared) {
  Material shared(Shader::find("Home/Grid"));
  shared.setFloat("_Alpha", 1);
  SceneObject* src = SceneObject::create("Cell");
  auto* own = src->addComponent<MeshRenderer>();
  // The shared material has to be set before material() is called, since that call gives the
  // renderer its own copy of it. The fade to 0.3 then stays out of the material that Plain uses
  // too.
  own->setSharedMaterial(&shared);
  own->material()->setFloat("_Alpha", 0.3f);  // the cell's own copy, faded
  own->setEnabled(false);
  SceneObject* plain = SceneObject::create("Plain", src);
  plain->addComponent<MeshRenderer>()->setSharedMaterial(&shared);

  SceneObject* copy = copyObjectTree(src, nullptr);
  auto* r = copy->getComponent<MeshRenderer>();
  EXPECT_FALSE(r->enabled());
  Material* m = r->sharedMaterial();
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(r->isInstance(m)) << "the copy's material is its own";
  EXPECT_NE(m, own->sharedMaterial());
  EXPECT_FLOAT_EQ(m->getFloat("_Alpha"), 0.3f);
  // Writing to the copy's material shows that the two are separate: the source still reads 0.3
  // after the copy goes to 1, and it gains no _Color.
  m->setColor("_Color", Color{1, 0, 0, 1});
  m->setFloat("_Alpha", 1);
  EXPECT_FLOAT_EQ(own->sharedMaterial()->getFloat("_Alpha"), 0.3f);
  EXPECT_FALSE(own->sharedMaterial()->hasProperty("_Color"));
  EXPECT_EQ(copy->findChild("Plain")->getComponent<MeshRenderer>()->sharedMaterial(), &shared);
}

TEST(LayersTest, HomeLayersAreNamed) {
  Layers::reset();
  for (const char* name : {"FloorTile", "HomeEntity"}) {
    int l = Layers::nameToLayer(name);
    ASSERT_GE(l, 0) << name;
    EXPECT_EQ(Layers::layerToName(l), name);
  }
  EXPECT_NE(Layers::nameToLayer("FloorTile"), Layers::nameToLayer("HomeEntity"));
  EXPECT_EQ(Layers::mask({"FloorTile", "HomeEntity"}),
            Layers::maskOf(Layers::nameToLayer("FloorTile")) | Layers::maskOf(Layers::nameToLayer("HomeEntity")));
}

TEST(LayersTest, TheSeeThroughSceneryLayerIsBuiltIn) {
  // A rename made before reset() must not get in the way of the built-in names looked up below.
  Layers::setLayerName(15, "Renamed");
  Layers::reset();
  int obstruct = Layers::nameToLayer("Obstruct");
  ASSERT_GE(obstruct, 0);
  // insert() gives false in second when the number is already in the set, so a name that lands on
  // a layer seen earlier, Obstruct's included, fails and is printed.
  std::set<int> layers{obstruct};
  for (const char* other : {"walkable", "Monster", "Player", "Entity", "FloorTile", "HomeEntity"})
    EXPECT_TRUE(layers.insert(Layers::nameToLayer(other)).second) << other << " shares the layer";
}

}  // namespace
