/*
 * Checks how a panel sorts its widgets into draw calls, how widgets answer changes of colour,
 * depth, atlas, anchor and parent, and how the root picks its layout height. The tests build small
 * trees under the fixture's root, then read the panel's calls, which that read brings up to date,
 * or step a frame first. The two table tests turn the calls into one string, so a row shows
 * material, queue and widget order together. Their rows share one panel, so each row removes its
 * widgets before the next begins.
 */
#include <algorithm>
#include <functional>
#include <memory>

#include "UiFixture.h"
#include "engine/core/Device.h"
#include "engine/ui/Label.h"

using namespace engine;

namespace {

class WidgetTest : public ui_test::UiTest {};

// Widgets share a call only while they are neighbours in depth order with the same atlas. Here A,
// A, B, A gives three calls: s4 cannot join s1 and s2, because it would then be drawn before s3.
TEST_F(WidgetTest, PanelsGroupWidgetsIntoDrawCallsByDepth) {
  auto* atlasA = new SpriteAtlas();
  atlasA->setName("A");
  auto* atlasB = new SpriteAtlas();
  atlasB->setName("B");
  auto sprite = [&](const char* name, int depth, SpriteAtlas* atlas) {
    auto* s = SceneObject::create(name, root)->addComponent<Sprite>();
    s->setDepth(depth);
    s->setAtlas(atlas);
    return s;
  };
  Sprite* s1 = sprite("s1", 1, atlasA);
  Sprite* s2 = sprite("s2", 2, atlasA);
  Sprite* s3 = sprite("s3", 3, atlasB);
  Sprite* s4 = sprite("s4", 4, atlasA);
  const auto& calls = panel->drawCalls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(s1->drawCall(), s2->drawCall());
  EXPECT_EQ(s1->renderQueue(), 3000);
  EXPECT_EQ(s3->renderQueue(), 3001);
  EXPECT_EQ(s4->renderQueue(), 3002);

  // A second panel above continues the queue numbering; depth changes regroup.
  auto* over = SceneObject::create("Over", root);
  over->addComponent<Panel>()->setDepth(2);
  auto* top = SceneObject::create("Top", over)->addComponent<Sprite>();
  // Going from depth 4 to 0 puts s4 beside s1 and s2, so this panel shrinks to two calls, 3000 and
  // 3001, and the panel above begins at 3002.
  s4->setDepth(0);
  Runtime::step(1.f / 30);
  EXPECT_EQ(s4->renderQueue(), 3000);
  EXPECT_EQ(s1->renderQueue(), 3000);
  EXPECT_EQ(s3->renderQueue(), 3001);
  EXPECT_EQ(top->renderQueue(), 3002);
  EXPECT_EQ(top->panel(), over->getComponent<Panel>());

  // A plain widget has no geometry and no draw call.
  auto* plain = SceneObject::create("Plain", root)->addComponent<Widget>();
  EXPECT_EQ(plain->drawCall(), nullptr);
  EXPECT_EQ(plain->renderQueue(), -1);
  delete atlasA;
  delete atlasB;
}

TEST_F(WidgetTest, ChangedMarkAndParentChange) {
  auto* s = SceneObject::create("S", root)->addComponent<Sprite>();
  // Building the calls clears any mark left by creation, so the mark seen below can come only from
  // setColor.
  panel->drawCalls();
  EXPECT_FALSE(s->changed());
  s->setColor({1, 0, 0, 1});
  EXPECT_TRUE(s->changed());
  EXPECT_TRUE(panel->dirty());

  auto* other = SceneObject::create("Other", root);
  auto* p2 = other->addComponent<Panel>();
  s->sceneObject()->setParent(other);
  s->parentChanged();
  EXPECT_EQ(s->panel(), p2);
}

TEST_F(WidgetTest, GreySwitchAndAlpha) {
  auto* s = SceneObject::create("S", root)->addComponent<Sprite>();
  s->setColor({0.2f, 0.4f, 0.6f, 0.5f});
  // Grey overwrites the colour and does not remember it: the 0.2, 0.4, 0.6, 0.5 set above is lost,
  // and switching grey off gives opaque white.
  s->setGray(true);
  EXPECT_EQ(s->color(), (Color{0, 0, 0, 1}));
  s->setGray(false);
  EXPECT_EQ(s->color(), (Color{1, 1, 1, 1}));
  s->setAlpha(0.5f);
  // The panel's alpha multiplies the widget's own, 0.5 * 0.5 = 0.25.
  panel->setAlpha(0.5f);
  EXPECT_FLOAT_EQ(s->finalAlpha(), 0.25f);
  s->setFlip(SpriteFlip::Both);
  EXPECT_EQ(int(s->flip()), 3);
}

TEST_F(WidgetTest, AnchorsFollowTheTargetRectangle) {
  auto* area = SceneObject::create("Area", root);
  area->setLocalPosition({100, 50, 0});
  auto* aw = area->addComponent<Widget>();
  aw->setSize(200, 100);  // left 0, right 200, bottom 0, top 100 in root space
  auto* corner = SceneObject::create("LeftTop", root)->addComponent<Widget>();
  corner->setPivot(Pivot::TopLeft);
  // Each anchor takes a target, a fraction across its rectangle and an offset in units. Left is 0
  // + 0, right 0 + 2, bottom 100 - 2 and top 100 + 0, which makes a 2 x 2 box whose top left pivot
  // lies at (0, 100).
  corner->leftAnchor.set(area, 0, 0);
  corner->rightAnchor.set(area, 0, 2);
  corner->bottomAnchor.set(area, 1, -2);
  corner->topAnchor.set(area, 1, 0);
  corner->updateAnchors();
  EXPECT_EQ(corner->sceneObject()->localPosition(), Vec3(0, 100, 0));
  EXPECT_EQ(corner->width(), 2);
  EXPECT_EQ(corner->height(), 2);
  // Centred on the origin, the area spans -100 to 100 and -50 to 50. The frame alone must move the
  // corner to (-100, 50), with no call to updateAnchors.
  area->setLocalPosition({0, 0, 0});
  Runtime::step(1.f / 30);
  EXPECT_EQ(corner->sceneObject()->localPosition(), Vec3(-100, 50, 0));
}

TEST_F(WidgetTest, RootFitsTheLayoutWidthOnNarrowScreens) {
  auto& d = device();
  // The device is reached by reference, so its size is saved and put back at the end. The checks
  // between are EXPECTs, which do not return early and skip that.
  int w = d.screenWidth, h = d.screenHeight;
  auto* r = root->getComponent<UiRoot>();
  d.screenWidth = 768;
  d.screenHeight = 1024;  // wider than 640 x 1136: the height rules
  EXPECT_FLOAT_EQ(r->activeHeight(), 1136);
  EXPECT_NEAR(r->pixelSizeAdjustment(), 1136.f / 1024, 1e-5);
  // The aspect is 1125 / 2436, about 0.462, below the layout's 640 / 1136, about 0.563. Keeping
  // 640 units of width then needs a height of about 1386.
  d.screenWidth = 1125;
  d.screenHeight = 2436;  // narrower: keep the 640 units of width
  EXPECT_NEAR(r->activeHeight(), 640.f / (1125.f / 2436.f), 1e-2);
  d.screenWidth = w;
  d.screenHeight = h;
}

}  // namespace

namespace {
// Draw calls as "material:widget,widget|...", with each call's render queue.
std::string describeCalls(Panel* p) {
  std::string out;
  // Reading the calls is also what regroups a dirty panel, so the tables use this function both to
  // update and to look.
  for (const DrawCall& dc : p->drawCalls()) {
    if (!out.empty()) out += "|";
    out += dc.material + "@" + std::to_string(dc.renderQueue) + ":";
    for (size_t i = 0; i < dc.widgets.size(); ++i) out += (i ? "," : "") + dc.widgets[i]->sceneObject()->name();
  }
  return out;
}
}  // namespace

TEST_F(WidgetTest, ChangesRefillTheirDrawCallOrRegroupWhenTheyMoveIt) {
  SpriteAtlas a, b;
  a.setName("A");
  b.setName("B");
  struct Case {
    const char* what;
    std::function<void(std::vector<Sprite*>&)> change;
    const char* calls;
  };
  // Expected calls follow from depth order. With s1 on atlas B the order reads A, B, B, B, which
  // is two calls. With s0 at depth 9 it reads A, B, B, A, which is three, since s0 is no longer
  // next to s1.
  const std::vector<Case> cases = {
      {"a colour change keeps the calls", [](auto& s) { s[1]->setColor({1, 0, 0, 1}); },
       "atlas:A@3000:s0,s1|atlas:B@3001:s2,s3"},
      {"a size and a sprite name keep the calls", [](auto& s) {
         s[2]->setSize(10, 10);
         s[3]->setSpriteName("other");
       },
       "atlas:A@3000:s0,s1|atlas:B@3001:s2,s3"},
      {"a new atlas moves the widget", [&](auto& s) { s[1]->setAtlas(&b); }, "atlas:A@3000:s0|atlas:B@3001:s1,s2,s3"},
      {"a new depth moves the widget", [](auto& s) { s[0]->setDepth(9); },
       "atlas:A@3000:s1|atlas:B@3001:s2,s3|atlas:A@3002:s0"},
      {"a disabled widget leaves its call", [](auto& s) { s[3]->setEnabled(false); }, "atlas:A@3000:s0,s1|atlas:B@3001:s2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto* holder = SceneObject::create("Holder", root);
    std::vector<Sprite*> s;
    for (int i = 0; i < 4; ++i) {
      auto* w = SceneObject::create("s" + std::to_string(i), holder)->addComponent<Sprite>();
      w->setDepth(i);
      w->setAtlas(i < 2 ? &a : &b);
      s.push_back(w);
    }
    // Besides checking the start, this leaves the panel clean, so the dirty flag read after the
    // change belongs to that change.
    ASSERT_EQ(describeCalls(panel), "atlas:A@3000:s0,s1|atlas:B@3001:s2,s3");
    c.change(s);
    EXPECT_TRUE(panel->dirty());
    EXPECT_EQ(describeCalls(panel), c.calls);
    EXPECT_FALSE(panel->dirty());
    for (Sprite* w : s) {
      if (!w->enabled()) {
        EXPECT_EQ(w->drawCall(), nullptr) << w->sceneObject()->name();
        continue;
      }
      EXPECT_FALSE(w->changed()) << w->sceneObject()->name();
      ASSERT_NE(w->drawCall(), nullptr);
      const auto& ws = w->drawCall()->widgets;
      // The link must hold both ways: the call a widget names has to list that widget.
      EXPECT_NE(std::find(ws.begin(), ws.end(), Handle<Widget>(w)), ws.end()) << w->sceneObject()->name();
    }
    // The sprites go before the next row adds its own, and after the last row before the atlases
    // leave scope.
    destroyImmediate(holder);
    panel->drawCalls();
  }
}

// A change compares the widget's material with its draw call's only when something it is made of
// may have moved without the widget's own setter: a rename, a destruction, a label's font field.
TEST_F(WidgetTest, WhatAMaterialIsMadeOfMovesTheWidgetOnItsNextChange) {
  struct Case {
    const char* what;
    // The atlas pointer comes by reference so that a row can delete the atlas and null the
    // pointer.
    std::function<void(SpriteAtlas*&, std::vector<Sprite*>&, Label*)> change;
    const char* calls;
  };
  const std::vector<Case> cases = {
      {"its atlas renamed", [](SpriteAtlas*& b, auto& s, Label*) {
         // Calls are keyed by the atlas name, not the object, so two atlases called "A" merge. The
         // colour change on s2 prompts the comparison, yet s3 moves too.
         b->setName("A");
         s[2]->setColor({1, 0, 0, 1});
       },
       "atlas:A@3000:s0,s1,s2,s3|font:standin@3001:l"},
      {"its atlas destroyed", [](SpriteAtlas*& b, auto& s, Label*) {
         // Nulling the pointer makes the delete at the end of the row do nothing. The orphaned
         // sprites keep a call of their own under an empty atlas name.
         delete b;
         b = nullptr;
         s[3]->setColor({1, 0, 0, 1});
       },
       "atlas:A@3000:s0,s1|atlas:@3001:s2,s3|font:standin@3002:l"},
      {"a label's font field", [](SpriteAtlas*&, auto&, Label* l) {
         // The font name is a plain field, so writing it notifies nobody; setText supplies the
         // change that makes the widget compare materials.
         l->fontName = "Other";
         l->setText("new");
       },
       "atlas:A@3000:s0,s1|atlas:B@3001:s2,s3|font:Other@3002:l"},
      {"a colour alone", [](SpriteAtlas*&, auto& s, Label* l) {
         s[2]->setColor({1, 0, 0, 1});
         l->setText("new");
       },
       "atlas:A@3000:s0,s1|atlas:B@3001:s2,s3|font:standin@3002:l"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto a = std::make_unique<SpriteAtlas>();
    a->setName("A");
    auto* b = new SpriteAtlas();
    b->setName("B");
    auto* holder = SceneObject::create("Holder", root);
    std::vector<Sprite*> s;
    for (int i = 0; i < 4; ++i) {
      auto* w = SceneObject::create("s" + std::to_string(i), holder)->addComponent<Sprite>();
      w->setDepth(i);
      w->setAtlas(i < 2 ? a.get() : b);
      s.push_back(w);
    }
    auto* label = SceneObject::create("l", holder)->addComponent<Label>();
    label->setDepth(4);
    ASSERT_EQ(describeCalls(panel), "atlas:A@3000:s0,s1|atlas:B@3001:s2,s3|font:standin@3002:l");
    c.change(b, s, label);
    EXPECT_EQ(describeCalls(panel), c.calls);
    destroyImmediate(holder);
    delete b;
    panel->drawCalls();
  }
}

TEST_F(WidgetTest, AWidgetOutOfItsPanelHasNoDrawCall) {
  auto* s = SceneObject::create("S", root)->addComponent<Sprite>();
  // The old panel must hold a call for the sprite first, or the check after the move would prove
  // nothing.
  ASSERT_NE(s->drawCall(), nullptr);
  auto* other = SceneObject::create("Other", root);
  auto* p2 = other->addComponent<Panel>();
  s->sceneObject()->setParent(other);
  s->parentChanged();
  EXPECT_EQ(panel->drawCallOf(s), nullptr) << "the old panel's note does not count";
  ASSERT_NE(s->drawCall(), nullptr);
  EXPECT_EQ(s->drawCall()->panel, p2);
  // The panel listed the sprite a moment ago; once disabled it must stop answering with that call.
  p2->setEnabled(false);
  EXPECT_EQ(p2->drawCallOf(s), nullptr);
}
