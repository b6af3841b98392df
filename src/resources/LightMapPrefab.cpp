/*
 * Records which lightmap textures each renderer uses and, when the object awakes, finds or adds
 * those textures in the scene's list. Save reads the scene into the records, describe stores them
 * with the template, and Apply runs merge to write indices back. Records hold textures instead of
 * indices because a texture's place in the list can differ from scene to scene. The bundle variant
 * shares this path but leaves scale and offset alone, and does nothing in prefab mode.
 */
#include "src/resources/LightMapPrefab.h"

#include "src/core/GlobalDefine.h"
#include "src/resources/LightmapRecords.h"

namespace tessar {
using namespace lightmap_records;

// The order here (renderer, near, far, scale and offset) must match the positions read in
// rendererInfoFromValue.
engine::Value rendererInfoToValue(const LightMapPrefab::RendererInfo& info) {
  return engine::Value(engine::ValueArray{engine::Value(info.renderer.get()), engine::Value(info.lightmapNear.get()),
                                          engine::Value(info.lightmapFar.get()), vec4Value(info.lightmapOffsetScale)});
}

LightMapPrefab::RendererInfo rendererInfoFromValue(const engine::Value& v) {
  LightMapPrefab::RendererInfo r;
  r.renderer = handle<engine::Renderer>(at(v, 0));
  r.lightmapNear = handle<engine::Texture2D>(at(v, 1));
  r.lightmapFar = handle<engine::Texture2D>(at(v, 2));
  r.lightmapOffsetScale = vec4(at(v, 3));
  return r;
}

void LightMapPrefab::describe(engine::ClassBuilder<LightMapPrefab>& b) {
  b.property(
       "m_RendererInfo", engine::FieldKind::Array,
       [](LightMapPrefab* c) {
         engine::ValueArray a;
         for (auto& r : c->m_RendererInfo) a.push_back(rendererInfoToValue(r));
         return a;
       },
       [](LightMapPrefab* c, const engine::Value& v) {
         // Clearing first makes a second assignment replace the records instead of adding to them.
         c->m_RendererInfo.clear();
         for (auto& e : items(v)) c->m_RendererInfo.push_back(rendererInfoFromValue(e));
       },
       engine::kSerialized)
      .ref("terrain", &LightMapPrefab::terrain, engine::kSerialized)
      .property(
          "terrainRendererInfo", engine::FieldKind::Array,
          [](LightMapPrefab* c) { return rendererInfoToValue(c->terrainRendererInfo); },
          [](LightMapPrefab* c, const engine::Value& v) { c->terrainRendererInfo = rendererInfoFromValue(v); },
          engine::kSerialized)
      .hiddenFromLua();
}

void LightMapPrefab::merge(bool setScaleOffset) {
  // Works on a copy and assigns the whole list back at the end, after the indices have been handed
  // out.
  std::vector<engine::LightmapEntry> list = engine::lighting().lightmaps;
  if (engine::Terrain* t = terrain.get()) {
    if (setScaleOffset) t->lightmapScaleOffset = terrainRendererInfo.lightmapOffsetScale;
    t->lightmapIndex = findOrAppend(list, terrainRendererInfo.lightmapFar.get(), terrainRendererInfo.lightmapNear.get());
  }
  for (auto& info : m_RendererInfo) {
    engine::Renderer* r = info.renderer.get();
    if (!r) continue;  // destroyed since the template was made
    if (setScaleOffset) r->lightmapScaleOffset = info.lightmapOffsetScale;
    // With a scene list of [A, B], a record for B gets index 1, one for C appends it as 2, and a
    // second record for C gets 2 again.
    r->lightmapIndex = findOrAppend(list, info.lightmapFar.get(), info.lightmapNear.get());
  }
  engine::lighting().lightmaps = std::move(list);
}

void LightMapPrefab::Apply() { merge(true); }

// Apply is not virtual, so this version runs because LightMapPrefabAB overrides awake; a call
// through a LightMapPrefab pointer would run the base version and write the scale too.
void LightMapPrefabAB::Apply() {
  if (GlobalDefine::IsUsePrefab()) return;
  merge(false);
}

namespace {
LightMapPrefab::RendererInfo recordOf(int index, const engine::Vec4& so) {
  LightMapPrefab::RendererInfo info;
  auto& list = engine::lighting().lightmaps;
  // An index outside the list leaves both textures null, while the scale and offset are still
  // recorded.
  if (index >= 0 && index < int(list.size())) {
    info.lightmapNear = list[index].directional;
    info.lightmapFar = list[index].color;
  }
  info.lightmapOffsetScale = so;
  return info;
}

void saveInto(LightMapPrefab& c) {
  c.m_RendererInfo.clear();
  for (auto* r : c.sceneObject()->getComponentsInChildren<engine::MeshRenderer>(true)) {
    // An index of -1 marks a renderer without a lightmap, so it gets no record.
    if (r->lightmapIndex == -1) continue;
    auto info = recordOf(r->lightmapIndex, r->lightmapScaleOffset);
    info.renderer = engine::Handle<engine::Renderer>(r);
    c.m_RendererInfo.push_back(info);
  }
  engine::Terrain* t = c.sceneObject()->getComponentInChildren<engine::Terrain>(true);
  c.terrain = engine::Handle<engine::Terrain>(t);
  // Without a terrain the old terrain record stays, but merge does not read it while the terrain
  // handle is null.
  if (t) c.terrainRendererInfo = recordOf(t->lightmapIndex, t->lightmapScaleOffset);
}
}  // namespace

void LightMapPrefab::Save() { saveInto(*this); }

void LightMapPrefabAB::Save() {
  if (GlobalDefine::IsUsePrefab()) return;
  saveInto(*this);
}

}  // namespace tessar
