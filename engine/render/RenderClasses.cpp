/*
 * Makes the rendering classes known by calling staticClass on each, and resets the state that
 * rendering shares across the process. A rendering class added later needs its own line in the
 * first function if data is to name it before code uses it.
 */
#include "engine/render/RenderClasses.h"

#include "engine/render/Camera.h"
#include "engine/render/GlobalFog.h"
#include "engine/render/Lighting.h"
#include "engine/render/Material.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Renderer.h"
#include "engine/render/StaticBatching.h"

namespace engine {

void registerRenderClasses() {
  Texture::staticClass();
  Texture2D::staticClass();
  RenderTexture::staticClass();
  Shader::staticClass();
  Material::staticClass();
  Mesh::staticClass();
  Renderer::staticClass();
  MeshFilter::staticClass();
  MeshRenderer::staticClass();
  SkinnedMeshRenderer::staticClass();
  ParticleSystemRenderer::staticClass();
  LineRenderer::staticClass();
  TrailRenderer::staticClass();
  Camera::staticClass();
  Projector::staticClass();
  Terrain::staticClass();
  ParticleSystem::staticClass();
  GlobalFog::staticClass();
}

// Shaders made so far are left alone, since Shader::find keeps them for the whole run.
void resetRenderState() {
  resetLighting();
  Graphics::resetCounters();
  StaticBatching::reset();
}

}  // namespace engine
