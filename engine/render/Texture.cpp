/*
 * Keeps texture sizes, CPU-side pixels and render target state, and exposes some of it as
 * properties. Texture2D holds one flat, row-ordered pixel array whose length equals width times
 * height; resize sets all three together and the pixel methods rely on that. RenderTexture has no
 * pixels, only a created flag and a note of what was last drawn or cleared. The active target is
 * one handle shared by the whole process.
 */
#include "engine/render/Texture.h"

#include <algorithm>

#include "engine/core/Log.h"

namespace engine {
namespace {
Handle<RenderTexture>& activeTarget() {
  static Handle<RenderTexture> h;
  return h;
}
}  // namespace

void Texture::describe(ClassBuilder<Texture>& b) {
  b.property("width", FieldKind::Int, [](Texture* t) { return t->width(); }, [](Texture*, const Value&) {},
             kLua | kReadOnly);
  b.property("height", FieldKind::Int, [](Texture* t) { return t->height(); }, [](Texture*, const Value&) {},
             kLua | kReadOnly);
  b.field("wrapMode", &Texture::wrapMode);
  b.field("filterMode", &Texture::filterMode);
}

Texture2D::Texture2D(int width, int height, TextureFormat format, bool mipmaps) : format_(format), mipmaps_(mipmaps) {
  resize(width, height);
}

void Texture2D::describe(ClassBuilder<Texture2D>& b) {
  // Data assets give the size; the pixels start opaque black.
  b.property("size", FieldKind::Vec2, [](Texture2D* t) { return Vec2(t->width(), t->height()); },
             [](Texture2D* t, const Value& v) {
               // Fractions are cut off, so a size of (64.9, 32) gives 64 x 32 pixels.
               Vec2 s = v.asVec2();
               t->resize(static_cast<int>(s.x), static_cast<int>(s.y));
             },
             kDefault);
}

void Texture2D::resize(int width, int height) {
  width_ = std::max(0, width);
  height_ = std::max(0, height);
  // Old pixels are discarded, not rescaled. The cast makes the product a size_t, so large sizes do
  // not overflow int.
  pixels_.assign(static_cast<size_t>(width_) * height_, Color32{0, 0, 0, 255});
}

Color32 Texture2D::getPixel32(int x, int y) const {
  // With no pixels the upper clamp bound would be -1, below the lower one, which std::clamp does
  // not allow.
  if (pixels_.empty()) return {};
  x = std::clamp(x, 0, width_ - 1);
  y = std::clamp(y, 0, height_ - 1);
  // In a texture 4 wide, reading (9, 1) clamps x to 3 and gives index 1 * 4 + 3 = 7.
  return pixels_[static_cast<size_t>(y) * width_ + x];
}

void Texture2D::setPixel32(int x, int y, Color32 c) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  pixels_[static_cast<size_t>(y) * width_ + x] = c;
}

bool Texture2D::setPixels32(const std::vector<Color32>& pixels) {
  // Refusing a wrong count keeps the array length in step with the size, which the index
  // arithmetic depends on.
  if (pixels.size() != pixels_.size()) {
    logError("Texture2D.SetPixels32: " + std::to_string(pixels.size()) + " pixels given for a texture of " +
             std::to_string(pixels_.size()));
    return false;
  }
  pixels_ = pixels;
  return true;
}

RenderTexture::RenderTexture(int width, int height, int depthBits, RenderTextureFormat format)
    : depth_(depthBits), format_(format) {
  width_ = std::max(0, width);
  height_ = std::max(0, height);
}

RenderTexture::~RenderTexture() = default;

void RenderTexture::describe(ClassBuilder<RenderTexture>& b) {
  b.property("depth", FieldKind::Int, [](RenderTexture* t) { return t->depth(); }, [](RenderTexture*, const Value&) {},
             kLua | kReadOnly);
  b.field("antiAliasing", &RenderTexture::antiAliasing);
  b.field("useMipMap", &RenderTexture::useMipMap);
}

bool RenderTexture::create() {
  // The constructor turns negative sizes into 0, so they are refused here too, and the created
  // flag stays as it was.
  if (width_ <= 0 || height_ <= 0) {
    logError("RenderTexture.Create failed: width & height must be larger than 0");
    return false;
  }
  created_ = true;
  return true;
}

void RenderTexture::clear(Color c) {
  clearedTo_ = c;
  // A clear replaces whatever was drawn, so the last source and material no longer apply.
  lastSource_ = {};
  lastMaterial_ = {};
}

RenderTexture* RenderTexture::active() { return activeTarget().get(); }
void RenderTexture::setActive(RenderTexture* rt) { activeTarget() = rt; }

}  // namespace engine
