// Materials, renderers, meshes and textures as the system reads and writes them.
#include <gtest/gtest.h>

#include <map>

#include "engine/core/World.h"
#include "engine/data/Document.h"
#include "engine/data/Template.h"
#include "engine/render/Lighting.h"
#include "engine/render/RenderClasses.h"
#include "engine/render/Renderer.h"
#include "engine/render/StaticBatching.h"
#include "support/TestSupport.h"

using namespace engine;
using nlohmann::json;

namespace {

using RenderData = testing_support::WorldTest;

// Follows one shared material through two renderers: asking for material() makes a private copy
// for that renderer, while sharedMaterial() only reads the slot.
TEST_F(RenderData, AnInstanceMaterialIsSeparateFromTheSharedOne) {
  Material shared(Shader::find("Custom/Actor"));
  shared.setName("actor");
  shared.setColor("_IllumColor", Color{0.5f, 0.5f, 0.5f, 1});
  SceneObject* a = SceneObject::create("A");
  SceneObject* b = SceneObject::create("B");
  auto* ra = a->addComponent<SkinnedMeshRenderer>();
  auto* rb = b->addComponent<SkinnedMeshRenderer>();
  ra->setSharedMaterial(&shared);
  rb->setSharedMaterial(&shared);

  // The first call copies the shared material and puts the copy in this renderer's slot; rb keeps
  // pointing at the original.
  Material* own = ra->material();
  ASSERT_NE(own, nullptr);
  EXPECT_NE(own, &shared);
  EXPECT_EQ(own->name(), "actor (Instance)");
  EXPECT_EQ(own->shader(), shared.shader());
  // The parentheses around Color{...} are needed: the macro would otherwise split its arguments at
  // the commas inside the braces.
  EXPECT_EQ(own->getColor("_IllumColor"), (Color{0.5f, 0.5f, 0.5f, 1}));
  // Writing to the copy must reach neither the shared material nor rb, which still uses it.
  own->setColor("_IllumColor", Color{1, 0, 0, 1});
  EXPECT_EQ(shared.getColor("_IllumColor"), (Color{0.5f, 0.5f, 0.5f, 1}));
  EXPECT_EQ(rb->sharedMaterial(), &shared);
  // The copy now fills the renderer's slot, and asking again gives the same copy.
  EXPECT_EQ(ra->sharedMaterial(), own);
  EXPECT_EQ(ra->material(), own);
  EXPECT_TRUE(ra->isInstance(own));
  // Changing the shared material reaches every renderer still using it.
  shared.setRenderQueue(3100);
  EXPECT_EQ(rb->sharedMaterial()->renderQueue(), 3100);
  // The copy was taken before the queue changed and keeps no link to its source.
  EXPECT_NE(own->renderQueue(), 3100);
  // The copies go with their renderer (its memory, and what it owns, by the end of the frame).
  const ObjectId ownId = own->id();
  destroyImmediate(a);
  // destroyImmediate alone isn't enough: the objects the renderer owns may last until the frame
  // ends.
  testing_support::stepFrames(1);
  EXPECT_EQ(Object::find(ownId), nullptr);
}

TEST_F(RenderData, EverySlotGetsItsOwnCopyAndARendererWithoutMaterialGivesNone) {
  Material m1, m2;
  SceneObject* o = SceneObject::create("P");
  auto* r = o->addComponent<ParticleSystemRenderer>();
  // An empty slot gives null instead of a new material made up for it.
  EXPECT_EQ(r->material(), nullptr);
  r->setSharedMaterials({&m1, &m2});
  auto mats = r->materials();
  ASSERT_EQ(mats.size(), 2u);
  EXPECT_TRUE(r->isInstance(mats[0]) && r->isInstance(mats[1]));
  // Equal pointers show that the second call reuses the first copies; a new set each time would
  // also lose changes made through the old one.
  EXPECT_EQ(r->materials(), mats);
}

// Writes one property of each kind and reads it back through the matching getter, then covers
// missing names, the render queue and copying.
TEST_F(RenderData, MaterialPropertiesKeepTheirTypes) {
  Material m(Shader::find("Projector/FogOfWar"));
  Texture2D mask(128, 128);
  Mat4 vp = glm::scale(Mat4(1.f), Vec3(2, 3, 4));
  m.setFloat("_MaskAlpha", 0.97f);
  m.setInt("_is_show_edge", 1);
  m.setColor("_FogOfWarColor", Color{0.1f, 0.2f, 0.3f, 1});
  // Vec4(0.2f) fills all four components.
  m.setVector("_SplScl", Vec4(0.2f));
  m.setMatrix("_MatCastViewProj", vp);
  m.setTexture("_FogOfWarTex", &mask);
  m.setMainTextureScale(Vec2(2, 1));
  m.setMainTextureOffset(Vec2(0.25f, 0));
  EXPECT_FLOAT_EQ(m.getFloat("_MaskAlpha"), 0.97f);
  EXPECT_EQ(m.getInt("_is_show_edge"), 1);
  EXPECT_EQ(m.getColor("_FogOfWarColor"), (Color{0.1f, 0.2f, 0.3f, 1}));
  EXPECT_EQ(m.getVector("_SplScl"), Vec4(0.2f));
  EXPECT_EQ(m.getMatrix("_MatCastViewProj"), vp);
  EXPECT_EQ(m.getTexture("_FogOfWarTex"), &mask);
  EXPECT_EQ(m.mainTextureScale(), Vec2(2, 1));
  EXPECT_EQ(m.mainTextureOffset(), Vec2(0.25f, 0));
  // Missing properties read as neutral values.
  EXPECT_FALSE(m.hasProperty("_Nothing"));
  // Reading an unknown property gives 0, and for a texture scale (1, 1), so that a missing entry
  // leaves the texture coordinates unscaled.
  EXPECT_FLOAT_EQ(m.getFloat("_Nothing"), 0);
  EXPECT_EQ(m.getTexture("_Nothing"), nullptr);
  EXPECT_EQ(m.getTextureScale("_Nothing"), Vec2(1, 1));
  // The queue comes from the shader unless the material sets one.
  EXPECT_EQ(m.renderQueue(), 2000);
  // find returns the same shader object for the same name, so the value set here is seen by the
  // material created from it on the next line.
  Shader::find("Particles/Additive")->renderQueue = 3000;
  Material add(Shader::find("Particles/Additive"));
  EXPECT_EQ(add.renderQueue(), 3000);
  // The material's own queue now wins over the shader's 3000.
  add.setRenderQueue(3006);
  EXPECT_EQ(add.renderQueue(), 3006);
  EXPECT_EQ(Shader::find("Particles/Additive"), add.shader());
  EXPECT_EQ(Shader::find(""), nullptr);
  // A copy is a copy.
  Material copy(m);
  copy.setFloat("_MaskAlpha", 0);
  EXPECT_FLOAT_EQ(m.getFloat("_MaskAlpha"), 0.97f);
  // The property values are copied, but the texture isn't duplicated: both materials point at the
  // same mask.
  EXPECT_EQ(copy.getTexture("_FogOfWarTex"), &mask);
}

TEST_F(RenderData, MaterialsAndRenderersLoadFromDocuments) {
  registerRenderClasses();
  // The map owns the assets and the resolver hands out plain pointers into it, so it has to
  // outlive the material and the objects that refer to them.
  std::map<std::string, std::unique_ptr<Object>> assets;
  AssetResolver resolve = [&](const std::string& n) -> Object* {
    auto it = assets.find(n);
    // An unknown name resolves to null.
    return it == assets.end() ? nullptr : it->second.get();
  };
  std::string error;
  // The texture has to be in the map before the material is loaded, because the material's
  // document looks it up by this name through resolve.
  assets["Arts/Tex/skin"] = createAssetFromDocument(
      json::parse(R"({"kind":"data","class":"Texture2D","fields":{"size":[4,2]}})"), "Arts/Tex/skin", resolve, &error);
  ASSERT_TRUE(assets["Arts/Tex/skin"]) << error;
  // The textures entry ["bad"] is malformed on purpose: it has a name and no value. It must be
  // logged and passed over while the entry before it and the other fields still load.
  assets["Arts/Mat/skin"] = createAssetFromDocument(json::parse(R"({"kind":"data","class":"Material","fields":{
      "shader":"Shaders/QS_Tex", "renderQueue":2450,
      "floats":[["_SHLightingScale",3]], "colors":[["_Color",[1,0,0]]],
      "vectors":[["_SplScl",[0.2,0.2,0.2,0.2]]], "textures":[["_SplTex",{"asset":"Arts/Tex/skin"}], ["bad"]]}})"),
                                                     "Arts/Mat/skin", resolve, &error);
  auto* mat = dynamic_cast<Material*>(assets["Arts/Mat/skin"].get());
  ASSERT_NE(mat, nullptr) << error;
  EXPECT_EQ(mat->shader()->name(), "Shaders/QS_Tex");
  EXPECT_EQ(mat->renderQueue(), 2450);
  EXPECT_FLOAT_EQ(mat->getFloat("_SHLightingScale"), 3);
  // The document gives three colour components; the missing alpha becomes 1.
  EXPECT_EQ(mat->getColor("_Color"), (Color{1, 0, 0, 1}));
  EXPECT_EQ(mat->getVector("_SplScl"), Vec4(0.2f));
  ASSERT_NE(mat->getTexture("_SplTex"), nullptr);
  // Width 4 comes from "size":[4,2], which shows that the reference led to the loaded texture and
  // not to an empty one.
  EXPECT_EQ(mat->getTexture("_SplTex")->width(), 4);
  EXPECT_TRUE(log.contains(LogKind::Error, "a textures entry must be [name, value]"));

  // Uses the same resolver, so the material reference in the template has to end at the very
  // object loaded above, not at a second one.
  auto tpl = Template::fromJson(json::parse(R"({"kind":"template","root":{"name":"Wall","components":[
      {"type":"MeshRenderer","fields":{"sharedMaterials":[{"asset":"Arts/Mat/skin"}],
        "lightmapIndex":2,"lightmapScaleOffset":[0.5,0.5,0.25,0]}},
      {"type":"LineRenderer","fields":{"positions":[[0,0,0],[1,0,0]],"startWidth":0.1}}]}})"),
                                resolve, &error);
  ASSERT_TRUE(tpl) << error;
  SceneObject* wall = instantiate(*tpl);
  auto* r = wall->getComponent<MeshRenderer>();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->sharedMaterial(), mat);
  EXPECT_EQ(r->lightmapIndex, 2);
  EXPECT_EQ(r->lightmapScaleOffset, Vec4(0.5f, 0.5f, 0.25f, 0));
  auto* line = wall->getComponent<LineRenderer>();
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->positionCount(), 2);
  // Positions count from 0, so this is the second of the two points.
  EXPECT_EQ(line->position(1), Vec3(1, 0, 0));
  EXPECT_FLOAT_EQ(line->startWidth, 0.1f);
}

// A document's keys come sorted, so "triangles" is read before "vertices"; the fields are set in
// the class's order, so the triangles are checked against the vertices they name.
TEST_F(RenderData, AMeshDocumentKeepsItsTrianglesWhateverTheKeyOrder) {
  registerRenderClasses();
  std::string error;
  // Four corners of a flat square at y = 0 and two triangles that share the edge from 0 to 2.
  auto asset = createAssetFromDocument(json::parse(R"({"kind":"data","class":"Mesh","fields":{
      "triangles":[0,1,2,0,2,3], "vertices":[[-1,0,-1],[-1,0,1],[1,0,1],[1,0,-1]]}})"),
                                       "Arts/Mesh/quad", [](const std::string&) -> Object* { return nullptr; }, &error);
  auto* mesh = dynamic_cast<Mesh*>(asset.get());
  ASSERT_NE(mesh, nullptr) << error;
  EXPECT_EQ(mesh->triangles(), (std::vector<int>{0, 1, 2, 0, 2, 3}));
  // x and z each run from -1 to 1 and y stays at 0, which gives (2, 0, 2). The document names no
  // bounds, so they come from the vertices.
  EXPECT_EQ(mesh->bounds().size, Vec3(2, 0, 2));
  EXPECT_FALSE(log.contains(LogKind::Error, "out of bounds"));
}

TEST_F(RenderData, MeshesCombineThroughTheirMatricesIntoSubMeshes) {
  Mesh quad;
  quad.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  quad.setTriangles({0, 1, 2, 0, 2, 3});
  // The vertices were assigned directly to the field, so the bounds are worked out here before
  // they are read.
  quad.recalculateBounds();
  EXPECT_EQ(quad.bounds().center, Vec3(0.5f, 0.5f, 0));
  // Index 9 names no vertex of the four, and the next call's two indices don't make a whole
  // triangle. Both are refused without touching the mesh, so the six earlier indices remain.
  EXPECT_FALSE(quad.setTriangles({0, 1, 9}, 0));
  EXPECT_FALSE(quad.setTriangles({0, 1}, 0));
  EXPECT_EQ(quad.triangles().size(), 6u);

  Mesh combined;
  Mat4 moved = glm::translate(Mat4(1.f), Vec3(10, 0, 0));
  // The final false keeps one submesh for each source, so each part could still have its own
  // material; true, used further down, puts all triangles into one.
  combined.combineMeshes({{&quad, 0, Mat4(1.f)}, {&quad, 0, moved}}, false);
  ASSERT_EQ(combined.vertices.size(), 8u);
  // Vertices are appended source by source, so 5 is the second quad's vertex 1: (1, 0, 0) moved by
  // 10 gives (11, 0, 0).
  EXPECT_EQ(combined.vertices[5], Vec3(11, 0, 0));
  EXPECT_EQ(combined.subMeshCount(), 2);
  // The second quad's indices are shifted by the 4 vertices before it, so its index 0 becomes 4.
  EXPECT_EQ(combined.triangles(1)[0], 4);
  EXPECT_EQ(combined.bounds().max(), Vec3(11, 1, 0));
  Mesh merged;
  // The entry without a mesh is reported and left out; the two quads still merge into 2 * 6 = 12
  // indices.
  merged.combineMeshes({{&quad, 0, Mat4(1.f)}, {&quad, 0, moved}, {nullptr, 0, Mat4(1.f)}}, true);
  EXPECT_EQ(merged.subMeshCount(), 1);
  EXPECT_EQ(merged.triangles().size(), 12u);
  EXPECT_TRUE(log.contains(LogKind::Error, "has no mesh"));

  // A mesh renderer's bounds follow its object.
  SceneObject* o = SceneObject::create("Quad");
  o->addComponent<MeshFilter>()->sharedMesh = &quad;
  auto* r = o->addComponent<MeshRenderer>();
  o->setPosition(Vec3(0, 5, 0));
  // The mesh's centre (0.5, 0.5, 0) plus the object's position (0, 5, 0).
  EXPECT_EQ(r->bounds().center, Vec3(0.5f, 5.5f, 0));
}

TEST_F(RenderData, StaticBatchesRecordTheMeshRenderersUnderTheirObjects) {
  // The batch list is static, so batches from elsewhere would upset the count of 2 checked below.
  StaticBatching::reset();
  Mesh quad;
  quad.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
  quad.setTriangles({0, 1, 2});
  // Builds an object with a filter and a renderer; withMesh = false leaves the filter empty, to
  // give a renderer that can't be batched.
  auto meshObject = [&](const std::string& name, SceneObject* parent, bool withMesh = true) {
    SceneObject* o = SceneObject::create(name);
    if (parent) o->setParent(parent, false);
    o->addComponent<MeshFilter>()->sharedMesh = withMesh ? &quad : nullptr;
    o->addComponent<MeshRenderer>();
    return o;
  };
  SceneObject* room = SceneObject::create("Room");
  SceneObject* wall = meshObject("Wall", room);
  SceneObject* brick = meshObject("Brick", wall);
  // Inactive objects are batched too, so that the brick is already part of the batch when it is
  // shown later.
  brick->setActive(false);
  SceneObject* empty = meshObject("Empty", room, false);
  SceneObject* left = meshObject("Left", room);

  // Only wall is named, and brick is found as its child. left is under the same root but isn't
  // listed, so it must stay out; the null entry is passed over.
  const StaticBatch* b = StaticBatching::combine({wall, empty, nullptr}, room);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->root.get(), room);
  ASSERT_EQ(b->renderers.size(), 2u) << "the wall and its inactive brick; the renderer without a mesh stays out";
  EXPECT_EQ(b->renderers[0]->sceneObject(), wall);
  EXPECT_EQ(b->renderers[1]->sceneObject(), brick);
  EXPECT_EQ(StaticBatching::batchOf(brick->getComponent<MeshRenderer>()), b);
  EXPECT_EQ(StaticBatching::batchOf(left->getComponent<MeshRenderer>()), nullptr);
  // Batched renderers stay where they are; with nothing new there is no batch.
  EXPECT_EQ(StaticBatching::combine({wall}, room), nullptr);
  const StaticBatch* second = StaticBatching::combine({wall, left}, room);
  ASSERT_NE(second, nullptr);
  // wall and brick already belong to the first batch, which leaves left as the only new renderer.
  EXPECT_EQ(second->renderers.size(), 1u);
  EXPECT_EQ(StaticBatching::batches().size(), 2u);
  EXPECT_EQ(StaticBatching::combine({left}, nullptr), nullptr);
  // A batch goes with its root.
  destroyImmediate(room);
  EXPECT_TRUE(StaticBatching::batches().empty());
}

TEST_F(RenderData, TexturePixelsAndUploads) {
  Texture2D t(4, 2);
  // A new texture starts as opaque black.
  EXPECT_EQ(t.getPixel32(3, 1), (Color32{0, 0, 0, 255}));
  t.setPixel32(3, 1, {1, 2, 3, 0});
  t.setPixel32(9, 9, {9, 9, 9, 9});  // outside: ignored
  EXPECT_EQ(t.getPixel32(3, 1), (Color32{1, 2, 3, 0}));
  // (7, 5) is clamped to the last pixel, (3, 1). Writes differ: outside the texture they are
  // dropped, or the write to (9, 9) would have changed this same pixel.
  EXPECT_EQ(t.getPixel32(7, 5), (Color32{1, 2, 3, 0}));  // reads clamp
  // A 4 by 2 texture needs exactly 8 pixels; a list of another length is refused as a whole.
  EXPECT_FALSE(t.setPixels32(std::vector<Color32>(3)));
  EXPECT_TRUE(log.contains(LogKind::Error, "3 pixels given for a texture of 8"));
  // Setting pixels doesn't count as an upload; only apply() does.
  EXPECT_EQ(t.applyCount(), 0);
  t.apply();
  EXPECT_EQ(t.applyCount(), 1);

  RenderTexture rt(640, 1136, 24);
  // The constructor only records the size and depth; create() makes the texture, and refuses one
  // without any area.
  EXPECT_FALSE(rt.isCreated());
  EXPECT_TRUE(rt.create());
  EXPECT_EQ(rt.depth(), 24);
  RenderTexture empty(0, 0, 0);
  EXPECT_FALSE(empty.create());
  RenderTexture::setActive(&rt);
  EXPECT_EQ(RenderTexture::active(), &rt);
  // The active texture is global while rt is local, so it is cleared before rt goes out of scope.
  RenderTexture::setActive(nullptr);
}

TEST_F(RenderData, TrailRemembersTheLastSecondsOfMovement) {
  SceneObject* o = SceneObject::create("Bullet");
  auto* trail = o->addComponent<TrailRenderer>();
  trail->time = 0.5f;
  for (int i = 0; i < 10; ++i) {
    o->setPosition(Vec3(float(i), 0, 0));
    // Each frame adds a point at the object's current place, so the position has to be set before
    // the step.
    testing_support::stepFrames(1, 0.125f);
  }
  // Points younger than half a second: the last five frames.
  EXPECT_EQ(trail->positionCount(), 5);
  // Points run from oldest to newest: the last index holds the final position, x = 9.
  EXPECT_EQ(trail->position(4), Vec3(9, 0, 0));
  trail->clear();
  EXPECT_EQ(trail->positionCount(), 0);
}

TEST_F(RenderData, LightingSettingsHoldTheLightmapListAndFog) {
  // The lighting settings are shared by the whole process, so the test starts from a clean state
  // and the second reset drops the entries that refer to its local textures.
  resetLighting();
  Texture2D colour(2, 2), dir(2, 2);
  lighting().lightmaps.push_back({&colour, &dir});
  lighting().fog = true;
  lighting().fogMode = FogMode::Linear;
  EXPECT_EQ(lighting().lightmaps[0].color.get(), &colour);
  resetLighting();
  EXPECT_TRUE(lighting().lightmaps.empty());
  EXPECT_FALSE(lighting().fog);
}

}  // namespace
