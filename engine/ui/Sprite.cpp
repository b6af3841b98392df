/*
 * Implements the setters and material names of the two picture widgets and describes their fields
 * to the class system. The setters return early on an equal value, so assigning the same thing
 * again marks nothing. A new atlas or texture changes the material name and goes through
 * materialChanged(), while sprite name, flip and fill amount go through markChanged(). Properties
 * registered with a setter lambda take the same paths.
 */
#include "engine/ui/Sprite.h"

#include <algorithm>

namespace engine {

void SpriteAtlas::describe(ClassBuilder<SpriteAtlas>& b) { b.field("sprites", &SpriteAtlas::sprites); }

// Linear search with an exact, case-sensitive match; an empty list gives false.
bool SpriteAtlas::has(const std::string& sprite) const {
  return std::find(sprites.begin(), sprites.end(), sprite) != sprites.end();
}

void Sprite::describe(ClassBuilder<Sprite>& b) {
  b.property("atlas", FieldKind::AssetRef, [](Sprite* s) { return Value(s->atlas_.id()); },
             [](Sprite* s, const Value& v) { s->setAtlas(v.asObjectOf<SpriteAtlas>()); }, kDefault);
  // Applies to the entry added last, so this must stay directly after the atlas property.
  b.desc().fields.back().refClass = &SpriteAtlas::staticClass();
  b.property("spriteName", FieldKind::String, [](Sprite* s) { return s->spriteName(); },
             [](Sprite* s, const Value& v) { s->setSpriteName(v.asString()); }, kDefault);
  b.property("flip", FieldKind::Enum, [](Sprite* s) { return int64_t(s->flip()); },
             [](Sprite* s, const Value& v) { s->setFlip(SpriteFlip(v.asInt())); }, kDefault);
  b.field("type", &Sprite::type);
  b.property("fillAmount", FieldKind::Float, [](Sprite* s) { return s->fillAmount(); },
             [](Sprite* s, const Value& v) { s->setFillAmount(float(v.asNumber())); }, kDefault);
  b.method("setGray", &Sprite::setGray);
}

void Sprite::setAtlas(SpriteAtlas* a) {
  if (a == atlas_.get()) return;
  atlas_ = a;
  materialChanged();
}
void Sprite::setSpriteName(const std::string& n) {
  if (n == spriteName_) return;
  spriteName_ = n;
  markChanged();
}
void Sprite::setFlip(SpriteFlip f) {
  if (f == flip_) return;
  flip_ = f;
  markChanged();
}
void Sprite::setFillAmount(float f) {
  // Clamped before the comparison, so setting 1.5 on a full sprite counts as no change.
  f = std::clamp(f, 0.f, 1.f);
  if (f == fillAmount_) return;
  fillAmount_ = f;
  markChanged();
}

// The earlier tint and alpha are not kept: half-transparent red turned grey and back ends as
// opaque white.
void Sprite::setGray(bool gray) { setColor(gray ? Color{0, 0, 0, 1} : Color{1, 1, 1, 1}); }

// Sprites of one atlas get the same name; those without an atlas share the bare prefix.
std::string Sprite::materialName() const { return atlas_ ? "atlas:" + atlas_->name() : std::string("atlas:"); }

void TextureWidget::describe(ClassBuilder<TextureWidget>& b) {
  b.property("mainTexture", FieldKind::AssetRef, [](TextureWidget* t) { return Value(t->texture_.id()); },
             [](TextureWidget* t, const Value& v) { t->setMainTexture(v.asObject()); }, kDefault);
  b.field("uvRect", &TextureWidget::uvRect);
}

void TextureWidget::setMainTexture(Object* t) {
  if (t == texture_.get()) return;
  texture_ = t;
  materialChanged();
}

std::string TextureWidget::materialName() const {
  // Each texture is its own material.
  return texture_ ? "texture:" + texture_->name() + "#" + std::to_string(texture_.id().index) : "texture:";
}

}  // namespace engine
