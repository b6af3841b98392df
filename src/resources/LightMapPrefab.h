#pragma once
// Lets an object template carry the ties between its renderers and their baked lightmaps: on
// creation the textures are merged into the scene's lightmap list and each renderer pointed at its
// entry. LightMapPrefabAB is the variant for templates loaded from bundles.
#include <vector>

#include "engine/core/Component.h"
#include "engine/render/Lighting.h"
#include "engine/render/Renderer.h"

namespace tessar {

class LightMapPrefab : public engine::Component {
  ENGINE_CLASS(LightMapPrefab, engine::Component)

 public:
  struct RendererInfo {
    engine::Handle<engine::Renderer> renderer;
    engine::Handle<engine::Texture2D> lightmapNear;  // the entry's directional map
    engine::Handle<engine::Texture2D> lightmapFar;   // the entry's colour map
    engine::Vec4 lightmapOffsetScale{1, 1, 0, 0};
  };
  static void describe(engine::ClassBuilder<LightMapPrefab>& b);

  void awake() override { Apply(); }
  void Apply();
  // Authoring: records the renderers below with their lightmaps as the scene holds them now.
  void Save();

  std::vector<RendererInfo> m_RendererInfo;
  engine::Handle<engine::Terrain> terrain;
  RendererInfo terrainRendererInfo;

 protected:
  void merge(bool setScaleOffset);
};

class LightMapPrefabAB : public LightMapPrefab {
  ENGINE_CLASS(LightMapPrefabAB, LightMapPrefab)

 public:
  void awake() override { Apply(); }
  void Apply();
  void Save();
};

// Template records: RendererInfo as [renderer ref, near texture, far texture, [scale and offset]].
engine::Value rendererInfoToValue(const LightMapPrefab::RendererInfo& info);
LightMapPrefab::RendererInfo rendererInfoFromValue(const engine::Value& v);

}  // namespace tessar
