#pragma once
// A template that brings its own lightmap list: on creation it replaces the scene's list, mode and
// fog with its own and points its renderers at their entries.
#include <vector>

#include "engine/core/Component.h"
#include "engine/render/Lighting.h"
#include "engine/render/Renderer.h"

namespace tessar {

struct FogInfo {
  bool fog = false;
  engine::FogMode fogMode = engine::FogMode::ExponentialSquared;
  engine::Color fogColor;
  float fogStartDistance = 0;
  float fogEndDistance = 0;
  float fogDensity = 0;
  // Template record: [fog, mode, [r, g, b, a], start, end, density].
  static FogInfo fromValue(const engine::Value& v);
  engine::Value toValue() const;
  void applyToScene() const;
};

class PrefabLightmap : public engine::Component {
  ENGINE_CLASS(PrefabLightmap, engine::Component)

 public:
  struct RendererInfo {
    engine::Handle<engine::Renderer> renderer;
    int32_t lightmapIndex = -1;
    engine::Vec4 lightmapOffsetScale{1, 1, 0, 0};
  };
  static void describe(engine::ClassBuilder<PrefabLightmap>& b);

  void awake() override;
  void SetUp();
  void LoadLightmap();
  // Authoring: records the scene's lightmaps, fog and the renderers below as they are now.
  void SaveData() { SaveLightmap(); }
  void SaveLightmap();

  FogInfo fogInfo;
  std::vector<RendererInfo> m_RendererInfo;
  std::vector<engine::Handle<engine::Texture2D>> lightmapNear;
  std::vector<engine::Handle<engine::Texture2D>> lightmapFar;
  std::vector<engine::LightmapEntry> lightmapData;
  engine::LightmapsMode lightmapsMode = engine::LightmapsMode::NonDirectional;
  engine::Handle<engine::Terrain> terrain;
  RendererInfo terrainRendererInfo;
};

}  // namespace tessar
