/*
 * Builds a small window from a JSON template and checks that the described fields reach the real
 * components. The document is parsed into a Template, with a callback turning asset names into
 * objects, and instantiate() then creates the object tree. The test reads the result through the
 * components' own getters, which also ties the field names and enum numbers used in templates to
 * the C++ side.
 */
#include <nlohmann/json.hpp>

#include "engine/data/Template.h"
#include "engine/ui/Button.h"
#include "engine/ui/Label.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/Tweens.h"
#include "engine/ui/WidgetCollider.h"
#include "support/TestSupport.h"

using namespace engine;

namespace {

class TemplateFieldsTest : public testing_support::WorldTest {};

// The fields the toolkit's classes describe are what a window template can set.
TEST_F(TemplateFieldsTest, AWindowTemplateBuildsItsWidgets) {
  for (const ClassDesc* c : {&Sprite::staticClass(), &Label::staticClass(), &Button::staticClass(),
                             &WidgetCollider::staticClass(), &PositionTween::staticClass()})
    (void)c;
  SpriteAtlas atlas;
  atlas.setName("Common");
  atlas.sprites = {"btn_ok"};
  // Enums are written as numbers, so reordering one breaks templates: pivot 0 must stay TopLeft,
  // flip 1 Horizontally, style 1 Loop and overflowMethod 3 ResizeHeight.
  auto doc = nlohmann::json::parse(R"({"kind": "template", "root": {"name": "Dialog", "children": [
      {"name": "Ok", "components": [
        {"type": "Sprite", "fields": {"atlas": {"asset": "Common"}, "spriteName": "btn_ok", "depth": 3,
                                      "width": 120, "height": 50, "pivot": 0, "color": [1, 0, 0, 1], "flip": 1}},
        {"type": "WidgetCollider", "fields": {"autoFit": true}},
        {"type": "Button", "fields": {"duration": 0.5}},
        {"type": "PositionTween", "fields": {"from": [0, 0, 0], "to": [0, 40, 0], "duration": 0.3, "style": 1}}]},
      {"name": "Text", "components": [
        {"type": "Label", "fields": {"text": "[ff0000]Ok[-]", "fontSize": 24, "overflowMethod": 3, "maxLineCount": 2,
                                     "leftAnchorTarget": {"ref": "Ok"}, "leftAnchorRelative": 0,
                                     "leftAnchorAbsolute": 4}}]}]}})");
  std::string error;
  // Resolves the "asset" names. It returns the local atlas itself, so the sprite can be checked by
  // pointer; other names give null.
  auto tpl = Template::fromJson(doc, [&](const std::string& n) -> Object* { return n == "Common" ? &atlas : nullptr; },
                                &error);
  ASSERT_TRUE(tpl) << error;
  SceneObject* w = instantiate(*tpl);
  ASSERT_NE(w, nullptr);
  auto* s = w->findChild("Ok")->getComponent<Sprite>();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->atlas(), &atlas);
  EXPECT_EQ(s->spriteName(), "btn_ok");
  EXPECT_EQ(s->depth(), 3);
  EXPECT_EQ(s->width(), 120);
  EXPECT_EQ(s->pivot(), Pivot::TopLeft);
  EXPECT_EQ(s->color(), (Color{1, 0, 0, 1}));
  EXPECT_EQ(s->flip(), SpriteFlip::Horizontally);
  EXPECT_FLOAT_EQ(w->findChild("Ok")->getComponent<Button>()->duration, 0.5f);
  auto* t = w->findChild("Ok")->getComponent<PositionTween>();
  EXPECT_EQ(t->to, Vec3(0, 40, 0));
  EXPECT_EQ(t->style, TweenStyle::Loop);
  auto* l = w->findChild("Text")->getComponent<Label>();
  EXPECT_EQ(l->text(), "[ff0000]Ok[-]");
  EXPECT_EQ(l->fontSize(), 24);
  EXPECT_EQ(l->overflow(), LabelOverflow::ResizeHeight);
  // The "ref" names another object of the same template and must resolve to the instance just
  // created. The flat leftAnchor fields all end up in the one leftAnchor member.
  EXPECT_EQ(l->leftAnchor.target.get(), w->findChild("Ok"));
  EXPECT_EQ(l->leftAnchor.absolute, 4);
}

}  // namespace
