/*
 * Holds the single lighting settings object, built on first use and reset in place, so references
 * to it stay valid.
 */
#include "engine/render/Lighting.h"

namespace engine {

LightingSettings& lighting() {
  static LightingSettings s;
  return s;
}

void resetLighting() { lighting() = LightingSettings{}; }

void Terrain::describe(ClassBuilder<Terrain>& b) {
  b.field("lightmapIndex", &Terrain::lightmapIndex);
  b.field("lightmapScaleOffset", &Terrain::lightmapScaleOffset);
}

}  // namespace engine
