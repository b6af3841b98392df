/*
 * Copies a config object's lightmaps mode and fog into the global lighting when the component
 * starts. The scene's lightmap list is not touched, and with no config nothing changes. Fog
 * travels through the template as a single array, converted by FogInfo.
 */
#include "src/resources/LightMapSetting.h"

namespace tessar {

void LightMapConfig::describe(engine::ClassBuilder<LightMapConfig>& b) {
  b.field("lightmapsMode", &LightMapConfig::lightmapsMode, engine::kSerialized)
      .property(
          "fogInfo", engine::FieldKind::Array, [](LightMapConfig* c) { return c->fogInfo.toValue(); },
          [](LightMapConfig* c, const engine::Value& v) { c->fogInfo = FogInfo::fromValue(v); }, engine::kSerialized)
      .hiddenFromLua();
}

void LightMapSetting::describe(engine::ClassBuilder<LightMapSetting>& b) {
  b.asset("m_config", &LightMapSetting::m_config, engine::kSerialized).hiddenFromLua();
}

void LightMapSetting::start() {
  LightMapConfig* c = m_config.get();
  if (!c) return;
  engine::lighting().lightmapsMode = c->lightmapsMode;
  c->fogInfo.applyToScene();
}

}  // namespace tessar
