/*
 * Gives the scene a complete set of baked lighting from a template and can record that set again.
 * On awake, SetUp builds the entries from the two texture lists, installs them with the mode, has
 * LoadLightmap assign the stored indices, and applies the fog last. Those indices are positions in
 * this component's own list, so they hold only while that list is installed unchanged.
 * SaveLightmap works the other way, from the global lighting into the fields.
 */
#include "src/resources/PrefabLightmap.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "src/resources/LightmapRecords.h"

namespace tessar {
using namespace lightmap_records;

FogInfo FogInfo::fromValue(const engine::Value& v) {
  FogInfo f;
  f.fog = at(v, 0).asBool();
  // A record without a numeric mode keeps the struct's default, ExponentialSquared.
  f.fogMode = static_cast<engine::FogMode>(at(v, 1).isNumber() ? at(v, 1).asInt() : int64_t(f.fogMode));
  f.fogColor = color(at(v, 2));
  f.fogStartDistance = number(at(v, 3));
  f.fogEndDistance = number(at(v, 4));
  f.fogDensity = number(at(v, 5));
  return f;
}

engine::Value FogInfo::toValue() const {
  // The order must match the positions in fromValue; the mode is stored as an integer.
  return engine::Value(engine::ValueArray{fog, int64_t(fogMode), engine::Value(engine::ValueArray{fogColor.r, fogColor.g, fogColor.b, fogColor.a}),
                                          fogStartDistance, fogEndDistance, fogDensity});
}

void FogInfo::applyToScene() const {
  auto& l = engine::lighting();
  l.fog = fog;
  // With fog off only the switch is written, so the scene's other fog values stay as they were.
  if (!fog) return;
  l.fogMode = fogMode;
  l.fogColor = fogColor;
  l.fogStartDistance = fogStartDistance;
  l.fogEndDistance = fogEndDistance;
  l.fogDensity = fogDensity;
}

namespace {
engine::Value infoToValue(const PrefabLightmap::RendererInfo& r) {
  return engine::Value(engine::ValueArray{engine::Value(r.renderer.get()), r.lightmapIndex, vec4Value(r.lightmapOffsetScale)});
}
PrefabLightmap::RendererInfo infoFromValue(const engine::Value& v) {
  PrefabLightmap::RendererInfo r;
  r.renderer = handle<engine::Renderer>(at(v, 0));
  // A missing index reads as -1, the value that SaveLightmap treats as having no lightmap.
  r.lightmapIndex = at(v, 1).isNumber() ? int32_t(at(v, 1).asInt()) : -1;
  r.lightmapOffsetScale = vec4(at(v, 2));
  return r;
}
}  // namespace

// lightmapData is not stored with the template: SetUp rebuilds it from the near and far lists.
void PrefabLightmap::describe(engine::ClassBuilder<PrefabLightmap>& b) {
  b.property(
       "fogInfo", engine::FieldKind::Array, [](PrefabLightmap* c) { return c->fogInfo.toValue(); },
       [](PrefabLightmap* c, const engine::Value& v) { c->fogInfo = FogInfo::fromValue(v); }, engine::kSerialized)
      .property(
          "m_RendererInfo", engine::FieldKind::Array,
          [](PrefabLightmap* c) {
            engine::ValueArray a;
            for (auto& r : c->m_RendererInfo) a.push_back(infoToValue(r));
            return a;
          },
          [](PrefabLightmap* c, const engine::Value& v) {
            c->m_RendererInfo.clear();
            for (auto& e : items(v)) c->m_RendererInfo.push_back(infoFromValue(e));
          },
          engine::kSerialized)
      .field("lightmapNear", &PrefabLightmap::lightmapNear, engine::kSerialized)
      .field("lightmapFar", &PrefabLightmap::lightmapFar, engine::kSerialized)
      .field("lightmapsMode", &PrefabLightmap::lightmapsMode, engine::kSerialized)
      .ref("terrain", &PrefabLightmap::terrain, engine::kSerialized)
      .property(
          "terrainRendererInfo", engine::FieldKind::Array, [](PrefabLightmap* c) { return infoToValue(c->terrainRendererInfo); },
          [](PrefabLightmap* c, const engine::Value& v) { c->terrainRendererInfo = infoFromValue(v); }, engine::kSerialized)
      .hiddenFromLua();
}

void PrefabLightmap::awake() {
  engine::logInfo("----------------PrefabLightmap");
  SetUp();
}

void PrefabLightmap::SetUp() {
  // The longer list sets the count. With three far and two near textures there are three entries,
  // and the last has a colour map but no directional one.
  size_t n = std::max(lightmapNear.size(), lightmapFar.size());
  // Assigning fresh entries lets SetUp run again without keeping old textures.
  lightmapData.assign(n, {});
  for (size_t i = 0; i < n; ++i) {
    if (i < lightmapFar.size()) lightmapData[i].color = lightmapFar[i];
    if (i < lightmapNear.size()) lightmapData[i].directional = lightmapNear[i];
  }
  engine::logInfo("----------------PrefabLightmap: " + std::to_string(n));
  engine::lighting().lightmapsMode = lightmapsMode;
  engine::lighting().lightmaps = lightmapData;
  LoadLightmap();
  fogInfo.applyToScene();
}

// Writes only indices, scales and offsets. It does not install the texture list, so called alone
// it relies on SetUp having done so.
void PrefabLightmap::LoadLightmap() {
  if (m_RendererInfo.empty()) {
    engine::logError("LoadLightmap ------------- m_RendererInfo.Count <= 0");
    return;
  }
  if (engine::Terrain* t = terrain.get()) {
    t->lightmapScaleOffset = terrainRendererInfo.lightmapOffsetScale;
    t->lightmapIndex = terrainRendererInfo.lightmapIndex;
  }
  for (auto& info : m_RendererInfo) {
    engine::Renderer* r = info.renderer.get();
    if (!r) continue;  // destroyed since the template was made
    r->lightmapIndex = info.lightmapIndex;
    r->lightmapScaleOffset = info.lightmapOffsetScale;
  }
}

void PrefabLightmap::SaveLightmap() {
  auto& l = engine::lighting();
  // Starting from a default FogInfo puts the density at 0 instead of leaving an earlier value.
  fogInfo = FogInfo{};
  fogInfo.fog = l.fog;
  fogInfo.fogMode = l.fogMode;
  fogInfo.fogColor = l.fogColor;
  fogInfo.fogStartDistance = l.fogStartDistance;
  fogInfo.fogEndDistance = l.fogEndDistance;  // the density is not recorded
  lightmapNear.clear();
  lightmapFar.clear();
  for (auto& e : l.lightmaps) {
    if (e.directional) lightmapNear.push_back(e.directional);
    if (e.color) lightmapFar.push_back(e.color);
  }
  // The indices are copied as the scene holds them, unlike LightMapPrefab, which records the
  // textures themselves. Renderers at -1 have no lightmap and are left out.
  m_RendererInfo.clear();
  for (auto* r : sceneObject()->getComponentsInChildren<engine::MeshRenderer>(true))
    if (r->lightmapIndex != -1) m_RendererInfo.push_back({engine::Handle<engine::Renderer>(r), r->lightmapIndex, r->lightmapScaleOffset});
  engine::Terrain* t = sceneObject()->getComponentInChildren<engine::Terrain>(true);
  terrain = engine::Handle<engine::Terrain>(t);
  // The renderer handle stays null because the terrain is reached through its own field.
  if (t) terrainRendererInfo = {nullptr, t->lightmapIndex, t->lightmapScaleOffset};
  lightmapsMode = l.lightmapsMode;
}

}  // namespace tessar
