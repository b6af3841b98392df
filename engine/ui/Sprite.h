#pragma once
// A widget showing one named picture of an atlas, tinted by its colour and optionally mirrored.
#include <string>
#include <vector>

#include "engine/ui/Widget.h"

namespace engine {

// An atlas: a named list of sprite names (the pictures themselves are art, not modelled).
class SpriteAtlas : public Object {
  ENGINE_CLASS(SpriteAtlas, Object)

 public:
  static void describe(ClassBuilder<SpriteAtlas>& b);
  std::vector<std::string> sprites;
  bool has(const std::string& sprite) const;
};

enum class SpriteFlip { Nothing = 0, Horizontally = 1, Vertically = 2, Both = 3 };
enum class SpriteType { Simple, Sliced, Tiled, Filled };

class Sprite : public Widget {
  ENGINE_CLASS(Sprite, Widget)

 public:
  static void describe(ClassBuilder<Sprite>& b);

  SpriteAtlas* atlas() const { return atlas_.get(); }
  void setAtlas(SpriteAtlas* a);
  const std::string& spriteName() const { return spriteName_; }
  void setSpriteName(const std::string& n);
  SpriteFlip flip() const { return flip_; }
  void setFlip(SpriteFlip f);
  SpriteType type = SpriteType::Simple;
  float fillAmount() const { return fillAmount_; }
  void setFillAmount(float f);

  // Grey switch: opaque black when grey, opaque white otherwise; nothing else changes.
  void setGray(bool gray);

  bool hasGeometry() const override { return true; }
  std::string materialName() const override;

 private:
  Handle<SpriteAtlas> atlas_;
  std::string spriteName_;
  SpriteFlip flip_ = SpriteFlip::Nothing;
  float fillAmount_ = 1;
};

// A widget showing a whole texture (or a render target).
class TextureWidget : public Widget {
  ENGINE_CLASS(TextureWidget, Widget)

 public:
  static void describe(ClassBuilder<TextureWidget>& b);
  Object* mainTexture() const { return texture_.get(); }
  void setMainTexture(Object* t);
  Vec4 uvRect{0, 0, 1, 1};
  bool hasGeometry() const override { return true; }
  std::string materialName() const override;

 private:
  Handle<Object> texture_;
};

}  // namespace engine
