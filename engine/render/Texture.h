#pragma once
// Textures as data: sizes, pixels and identity (the object itself). Nothing is drawn, so an upload
// only counts, which lets callers check that a change reached the device once.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/ClassDesc.h"
#include "engine/core/Object.h"

namespace engine {

enum class TextureWrap { Repeat = 0, Clamp = 1 };
enum class TextureFilter { Point = 0, Bilinear = 1, Trilinear = 2 };
enum class TextureFormat { RGBA32 = 0, RGB24 = 1, Alpha8 = 2, ARGB32 = 3 };

struct Color32 {
  uint8_t r = 0, g = 0, b = 0, a = 255;
  bool operator==(const Color32&) const = default;
};

class Texture : public Object {
  ENGINE_CLASS(Texture, Object)

 public:
  Texture() = default;
  static void describe(ClassBuilder<Texture>& b);

  int width() const { return width_; }
  int height() const { return height_; }
  TextureWrap wrapMode = TextureWrap::Repeat;
  TextureFilter filterMode = TextureFilter::Bilinear;

 protected:
  int width_ = 0;
  int height_ = 0;
};

class Texture2D : public Texture {
  ENGINE_CLASS(Texture2D, Texture)

 public:
  Texture2D() = default;
  // Every pixel starts opaque black.
  Texture2D(int width, int height, TextureFormat format = TextureFormat::RGBA32, bool mipmaps = false);
  static void describe(ClassBuilder<Texture2D>& b);

  TextureFormat format() const { return format_; }
  bool mipmaps() const { return mipmaps_; }
  // Out-of-range coordinates clamp (reads) or are ignored (writes).
  Color32 getPixel32(int x, int y) const;
  void setPixel32(int x, int y, Color32 c);
  const std::vector<Color32>& pixels32() const { return pixels_; }
  // Row by row from the bottom row, as many as width x height; a wrong count is refused and logged.
  bool setPixels32(const std::vector<Color32>& pixels);
  void resize(int width, int height);
  // Sends the pixels to the device; here it only counts.
  void apply() { ++applyCount_; }
  int applyCount() const { return applyCount_; }

 private:
  TextureFormat format_ = TextureFormat::RGBA32;
  bool mipmaps_ = false;
  std::vector<Color32> pixels_;
  int applyCount_ = 0;
};

enum class RenderTextureFormat { ARGB32 = 0, Depth = 1, ARGBHalf = 2, Default = 7 };

class RenderTexture : public Texture {
  ENGINE_CLASS(RenderTexture, Texture)

 public:
  RenderTexture() = default;
  RenderTexture(int width, int height, int depthBits, RenderTextureFormat format = RenderTextureFormat::ARGB32);
  ~RenderTexture() override;
  static void describe(ClassBuilder<RenderTexture>& b);

  int depth() const { return depth_; }
  RenderTextureFormat format() const { return format_; }
  int antiAliasing = 1;
  bool useMipMap = false;
  bool isCreated() const { return created_; }
  bool create();
  void release() { created_ = false; }

  // What was last drawn into this texture: the source picture and the material it went through.
  ObjectId lastSource() const { return lastSource_; }
  ObjectId lastMaterial() const { return lastMaterial_; }
  Color clearedTo() const { return clearedTo_; }
  void clear(Color c);

  // The current render target (null: the screen).
  static RenderTexture* active();
  static void setActive(RenderTexture* rt);

 private:
  friend class Graphics;
  int depth_ = 0;
  RenderTextureFormat format_ = RenderTextureFormat::ARGB32;
  bool created_ = false;
  ObjectId lastSource_;
  ObjectId lastMaterial_;
  Color clearedTo_{0, 0, 0, 0};
};

}  // namespace engine
