/*
 * Tests the components that put baked lightmaps back onto renderers when a prefab wakes, and the
 * saving that records them. LightMapPrefab and LightMapPrefabAB merge their texture pairs into the
 * global lightmap list and give each renderer the resulting index, while PrefabLightmap replaces
 * that list with its own. Tests fill a component on an inactive object and then activate it, since
 * the work happens on waking. The list is global state, so the fixture resets it before and after
 * each test.
 */
#include <gtest/gtest.h>

#include "engine/data/Template.h"
#include "ResourcesFixture.h"
#include "src/resources/LightMapPrefab.h"
#include "src/resources/LightMapSetting.h"
#include "src/resources/PrefabLightmap.h"

using namespace engine;
using namespace tessar;

namespace {

class LightmapTest : public testing_support::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    resetLighting();
    GlobalDefine::reset();
    // The tests compare textures by pointer only, so four small distinct ones are enough.
    for (int i = 0; i < 4; ++i) tex.push_back(std::make_unique<Texture2D>(4, 4));
  }
  void TearDown() override {
    resetLighting();
    GlobalDefine::reset();
    WorldTest::TearDown();
  }
  // An inactive object whose component is filled before it wakes, as instantiation does.
  template <class T>
  T* makeInactive(SceneObject*& obj) {
    obj = SceneObject::create("Prefab");
    // Has to come before the component is added: on an active object it would wake at once, with
    // its records still empty.
    obj->setActive(false);
    return obj->addComponent<T>();
  }
  MeshRenderer* renderer(SceneObject* parent, const char* name) {
    return SceneObject::create(name, parent)->addComponent<MeshRenderer>();
  }
  // Owns the textures that records and the lightmap list point to. TearDown resets the list while
  // they still exist.
  std::vector<std::unique_ptr<Texture2D>> tex;
};

TEST_F(LightmapTest, MergingAddsEachPairOnceAndKeepsSceneEntries) {
  lighting().lightmaps = {{tex[0].get(), nullptr}, {tex[1].get(), nullptr}, {tex[2].get(), nullptr}};
  int indices[2] = {-9, -9};
  for (int k = 0; k < 2; ++k) {
    SceneObject* obj;
    auto* c = makeInactive<LightMapPrefab>(obj);
    MeshRenderer* known = renderer(obj, "Known");
    MeshRenderer* fresh = renderer(obj, "Fresh");
    // A record names the near texture before the far one, whereas a lightmap entry lists color
    // first, then directional. Far matches color and near matches directional, so the first record
    // equals scene entry 1, and the second matches none of the three.
    c->m_RendererInfo = {{known, nullptr, tex[1].get(), Vec4(0.5f, 0.5f, 0, 0)}, {fresh, tex[0].get(), tex[3].get(), Vec4(1)}};
    obj->setActive(true);
    EXPECT_EQ(known->lightmapIndex, 1);
    EXPECT_EQ(known->lightmapScaleOffset, Vec4(0.5f, 0.5f, 0, 0));
    indices[k] = fresh->lightmapIndex;
  }
  // The unmatched pair is appended behind entries 0 to 2 and so gets index 3.
  EXPECT_EQ(indices[0], 3);
  EXPECT_EQ(indices[1], 3);  // the second instance reuses the first one's entry
  ASSERT_EQ(lighting().lightmaps.size(), 4u);
  EXPECT_EQ(lighting().lightmaps[3].color.get(), tex[3].get());
  EXPECT_EQ(lighting().lightmaps[3].directional.get(), tex[0].get());
}

TEST_F(LightmapTest, TheBundleVariantSetsNoScaleAndStopsWhenUsingPrefabs) {
  SceneObject* obj;
  auto* c = makeInactive<LightMapPrefabAB>(obj);
  MeshRenderer* r = renderer(obj, "R");
  c->m_RendererInfo = {{r, nullptr, tex[0].get(), Vec4(0.25f)}};
  Terrain* t = SceneObject::create("Ground", obj)->addComponent<Terrain>();
  c->terrain = t;
  c->terrainRendererInfo = {nullptr, nullptr, tex[1].get(), Vec4(2)};
  obj->setActive(true);
  EXPECT_EQ(r->lightmapIndex, 1);  // the terrain went first
  EXPECT_EQ(t->lightmapIndex, 0);
  // The recorded 0.25 and 2 are ignored here; both targets keep the default of full scale and no
  // offset.
  EXPECT_EQ(r->lightmapScaleOffset, Vec4(1, 1, 0, 0));
  EXPECT_EQ(t->lightmapScaleOffset, Vec4(1, 1, 0, 0));

  resetLighting();
  // The accessor returns a reference, so the global switch is set by assignment. TearDown resets
  // it for the next test.
  GlobalDefine::IsUsePrefab() = true;
  SceneObject* other;
  auto* d = makeInactive<LightMapPrefabAB>(other);
  MeshRenderer* r2 = renderer(other, "R2");
  d->m_RendererInfo = {{r2, nullptr, tex[0].get(), Vec4(0.25f)}};
  other->setActive(true);
  // With the switch on, the component does nothing on waking: the renderer keeps its unset index
  // of -1 and no texture is added.
  EXPECT_EQ(r2->lightmapIndex, -1);
  EXPECT_TRUE(lighting().lightmaps.empty());
}

TEST_F(LightmapTest, DestroyedRenderersAreSkippedByEveryVariant) {
  SceneObject *a, *b, *c;
  auto* plain = makeInactive<LightMapPrefab>(a);
  auto* ab = makeInactive<LightMapPrefabAB>(b);
  auto* own = makeInactive<PrefabLightmap>(c);
  MeshRenderer* gone = renderer(a, "Gone");
  MeshRenderer* kept = renderer(b, "Kept");
  plain->m_RendererInfo = {{gone, nullptr, tex[0].get(), Vec4(1)}};
  ab->m_RendererInfo = {{gone, nullptr, tex[0].get(), Vec4(1)}, {kept, nullptr, tex[1].get(), Vec4(1)}};
  // Records of this variant carry a ready index instead of textures, because the component brings
  // the whole list with it.
  own->m_RendererInfo = {{gone, 0, Vec4(1)}, {kept, 5, Vec4(1)}};
  own->lightmapFar = {tex[2].get()};
  // Destroyed after the records were filled, so each component meets a dead renderer when it
  // wakes.
  engine::destroyImmediate(gone);
  a->setActive(true);
  // A skipped record adds no texture either, so the list stays empty.
  EXPECT_TRUE(lighting().lightmaps.empty());
  b->setActive(true);
  // The dead record comes first in this list; had its texture been merged, the living renderer
  // would have got index 1.
  EXPECT_EQ(kept->lightmapIndex, 0);
  EXPECT_EQ(lighting().lightmaps.size(), 1u);
  c->setActive(true);
  EXPECT_EQ(kept->lightmapIndex, 5);
  EXPECT_EQ(lighting().lightmaps.size(), 1u);
}

TEST_F(LightmapTest, OwnListReplacesTheSceneListAndSetsFog) {
  lighting().lightmaps = {{tex[3].get(), nullptr}};
  SceneObject* obj;
  auto* c = makeInactive<PrefabLightmap>(obj);
  MeshRenderer* r = renderer(obj, "R");
  // The far list is the longer one and sets the length: three entries, of which the third has no
  // near texture and so a null directional map.
  c->lightmapNear = {tex[0].get(), tex[1].get()};
  c->lightmapFar = {tex[1].get(), tex[2].get(), tex[3].get()};
  c->m_RendererInfo = {{r, 2, Vec4(0.5f)}};
  c->lightmapsMode = LightmapsMode::CombinedDirectional;
  c->fogInfo.fog = true;
  c->fogInfo.fogMode = FogMode::Linear;
  c->fogInfo.fogEndDistance = 40;
  obj->setActive(true);
  // The single scene entry is gone: the new list has 3 entries, where a merge would have given 4.
  ASSERT_EQ(lighting().lightmaps.size(), 3u);
  EXPECT_EQ(lighting().lightmaps[2].color.get(), tex[3].get());
  EXPECT_EQ(lighting().lightmaps[2].directional.get(), nullptr);
  EXPECT_EQ(lighting().lightmaps[1].directional.get(), tex[1].get());
  EXPECT_EQ(lighting().lightmapsMode, LightmapsMode::CombinedDirectional);
  EXPECT_EQ(r->lightmapIndex, 2);
  EXPECT_EQ(r->lightmapScaleOffset, Vec4(0.5f));
  EXPECT_TRUE(lighting().fog);
  EXPECT_EQ(lighting().fogMode, FogMode::Linear);
  EXPECT_FLOAT_EQ(lighting().fogEndDistance, 40);
  EXPECT_TRUE(log.contains(LogKind::Log, "----------------PrefabLightmap: 3"));

  SceneObject* empty;
  auto* e = makeInactive<PrefabLightmap>(empty);
  // This component has textures but no records. It logs an error, yet its fog and its one-entry
  // list are still applied.
  e->lightmapFar = {tex[0].get()};
  e->fogInfo.fog = false;
  empty->setActive(true);
  EXPECT_TRUE(log.contains(LogKind::Error, "LoadLightmap ------------- m_RendererInfo.Count <= 0"));
  EXPECT_FALSE(lighting().fog);
  EXPECT_EQ(lighting().lightmaps.size(), 1u);
}

TEST_F(LightmapTest, TemplatesCarryTheRecordsAndSettingsApplyTheirConfig) {
  // The JSON below names these types as plain strings, so their classes are set up before anything
  // is parsed.
  LightMapPrefab::staticClass();
  MeshRenderer::staticClass();
  LightMapConfig::staticClass();
  LightMapSetting::staticClass();
  std::string error;
  // Each record is an array in field order: renderer reference, near, far, scale and offset. The
  // lookup turns the name "near" into the first texture and any other name into the second.
  auto tpl = Template::fromJson(nlohmann::json::parse(R"({"kind":"template","root":{"name":"Room",
      "components":[{"type":"LightMapPrefab","fields":{"m_RendererInfo":[
          [{"ref":"Floor","component":"MeshRenderer"}, {"asset":"near"}, {"asset":"far"}, [0.5, 0.5, 0.25, 0]]]}}],
      "children":[{"name":"Floor","components":[{"type":"MeshRenderer"}]}]}})"),
                                [&](const std::string& n) -> Object* { return n == "near" ? tex[0].get() : tex[1].get(); },
                                &error);
  ASSERT_TRUE(tpl) << error;
  SceneObject* room = instantiate(*tpl);
  auto* floor = room->findChild("Floor")->getComponent<MeshRenderer>();
  // The list was empty when the template was instantiated, so the record's pair becomes entry 0.
  EXPECT_EQ(floor->lightmapIndex, 0);
  EXPECT_EQ(floor->lightmapScaleOffset, Vec4(0.5f, 0.5f, 0.25f, 0));
  EXPECT_EQ(lighting().lightmaps.at(0).directional.get(), tex[0].get());

  // Fog settings are an array as well, with the switch first, the color third and the density
  // last. The document refers to no assets, so no lookup is passed.
  auto config = createAssetFromDocument(
      nlohmann::json::parse(R"({"kind":"data","class":"LightMapConfig","fields":{"lightmapsMode":1,
          "fogInfo":[true, 1, [1, 0, 0, 1], 5, 50, 0.2]}})"),
      "Cfg", nullptr, &error);
  ASSERT_TRUE(config) << error;
  SceneObject* s;
  auto* setting = makeInactive<LightMapSetting>(s);
  setting->m_config = static_cast<LightMapConfig*>(config.get());
  s->setActive(true);
  testing_support::stepFrames(1);
  // The mode is written as the number 1 in the document and arrives as the matching enum value.
  EXPECT_EQ(lighting().lightmapsMode, LightmapsMode::CombinedDirectional);
  EXPECT_TRUE(lighting().fog);
  EXPECT_EQ(lighting().fogColor, (Color{1, 0, 0, 1}));
  EXPECT_FLOAT_EQ(lighting().fogDensity, 0.2f);
}

TEST_F(LightmapTest, SavingRecordsTheBakedRenderers) {
  lighting().lightmaps = {{tex[0].get(), tex[1].get()}, {tex[2].get(), nullptr}};
  SceneObject* obj = SceneObject::create("Baked");
  auto* c = obj->addComponent<LightMapPrefab>();
  MeshRenderer* lit = renderer(obj, "Lit");
  renderer(obj, "Unlit");
  // Only this renderer gets an index. The other keeps its unset one, which is why saving yields
  // one record for two renderers.
  lit->lightmapIndex = 1;
  lit->lightmapScaleOffset = Vec4(3);
  c->Save();
  ASSERT_EQ(c->m_RendererInfo.size(), 1u);
  EXPECT_EQ(c->m_RendererInfo[0].renderer.get(), lit);
  // Index 1 leads to the second scene entry: its color map is saved as far, and its absent
  // directional map as a null near.
  EXPECT_EQ(c->m_RendererInfo[0].lightmapFar.get(), tex[2].get());
  EXPECT_EQ(c->m_RendererInfo[0].lightmapNear.get(), nullptr);

  SceneObject* other;
  auto* own = makeInactive<PrefabLightmap>(other);  // awake would replace the scene's list
  // Moves the lit renderer under the second object, which is inactive; saving still finds it
  // there.
  lit->sceneObject()->setParent(other);
  own->SaveData();
  EXPECT_EQ(own->lightmapNear.size(), 1u);  // the missing directional map is skipped
  // All scene entries are copied, not just the one in use: two color maps give two far textures,
  // while only the first entry has a directional map to add to near.
  EXPECT_EQ(own->lightmapFar.size(), 2u);
  EXPECT_EQ(own->m_RendererInfo.size(), 1u);
  EXPECT_FLOAT_EQ(own->fogInfo.fogDensity, 0);
}

}  // namespace
