#pragma once
// The scene's lighting settings: the lightmap list, the lightmaps mode and the distance fog.
#include <vector>

#include "engine/core/ClassDesc.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/render/Texture.h"

namespace engine {

// One lightmap: a colour map and a directional map, either of which may be missing.
struct LightmapEntry {
  Handle<Texture2D> color;
  Handle<Texture2D> directional;
};

enum class LightmapsMode { NonDirectional = 0, CombinedDirectional = 1 };
enum class FogMode { Linear = 1, Exponential = 2, ExponentialSquared = 3 };

struct LightingSettings {
  std::vector<LightmapEntry> lightmaps;
  LightmapsMode lightmapsMode = LightmapsMode::NonDirectional;
  bool fog = false;
  FogMode fogMode = FogMode::ExponentialSquared;
  Color fogColor{0.5f, 0.5f, 0.5f, 1};
  float fogStartDistance = 0;
  float fogEndDistance = 300;
  float fogDensity = 0.01f;
};

// The settings of the running game (one set: the game shows one lit scene at a time).
LightingSettings& lighting();
void resetLighting();

// A terrain carries a lightmap index and scale-offset like a renderer.
class Terrain : public Component {
  ENGINE_CLASS(Terrain, Component)

 public:
  static void describe(ClassBuilder<Terrain>& b);
  int lightmapIndex = -1;
  Vec4 lightmapScaleOffset{1, 1, 0, 0};
};

}  // namespace engine
