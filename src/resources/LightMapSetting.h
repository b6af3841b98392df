#pragma once
// A stored lightmaps mode and fog setting, applied when the scene that holds it starts.
#include "engine/core/Component.h"
#include "src/resources/PrefabLightmap.h"

namespace tessar {

class LightMapConfig : public engine::Object {
  ENGINE_CLASS(LightMapConfig, engine::Object)

 public:
  static void describe(engine::ClassBuilder<LightMapConfig>& b);
  engine::LightmapsMode lightmapsMode = engine::LightmapsMode::NonDirectional;
  FogInfo fogInfo;
};

class LightMapSetting : public engine::Component {
  ENGINE_CLASS(LightMapSetting, engine::Component)

 public:
  static void describe(engine::ClassBuilder<LightMapSetting>& b);
  void start() override;
  engine::Handle<LightMapConfig> m_config;
};

}  // namespace tessar
