/*
 * Drives the UI controls as a user would: a test builds widgets under the fixture's root, presses,
 * moves and releases at given points, then checks values, callbacks and positions. Layout, springs
 * and colour changes need time, so those tests step the runtime before looking. Grid slots, slider
 * values and scroll limits are worked out from the widget sizes. Several controls report through a
 * static current() or keep static lists, which the tests read during the callback or the drag.
 */
#include "UiFixture.h"
#include "engine/ui/Button.h"
#include "engine/ui/DragDropItem.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Localisation.h"
#include "engine/ui/ProgressBar.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Spring.h"
#include "engine/ui/Label.h"
#include "engine/ui/TextInput.h"
#include "engine/ui/Toggle.h"

using namespace engine;

namespace {

class ControlsTest : public ui_test::UiTest {};

TEST_F(ControlsTest, ButtonRunsItsClickListWhileEnabled) {
  SceneObject* b = widget("Button", 0, 0, 100, 60, 1);
  auto* btn = b->addComponent<Button>();
  std::vector<int> calls;
  btn->onClick.add([&] {
    calls.push_back(1);
    // current() names the sender while the list runs, so one callback can serve several buttons.
    EXPECT_EQ(Button::current(), btn);
  });
  btn->onClick.add([&] { calls.push_back(2); });
  press(0, 0);
  release(0, 0);
  EXPECT_EQ(calls, (std::vector<int>{1, 2}));
  btn->setIsEnabled(false);
  press(0, 0);
  release(0, 0);
  EXPECT_EQ(calls.size(), 2u);
  // Gives the colour change time to finish before it is compared.
  Runtime::run(0.5f, 30);
  EXPECT_EQ(b->getComponent<Sprite>()->color(), btn->disabledColor);
}

TEST_F(ControlsTest, ATextInputHoldsItsValueShowsItAndReportsChanges) {
  SceneObject* o = widget("Input", 0, 0, 200, 40, 1);
  auto* label = o->addComponent<Label>();
  auto* input = o->addComponent<TextInput>();
  int changes = 0;
  input->onChange.add([&] { ++changes; });
  input->setValue("30");
  EXPECT_EQ(input->value(), "30");
  EXPECT_EQ(label->text(), "30");
  input->setValue("30");
  EXPECT_EQ(changes, 1) << "the same text is no change";
  input->characterLimit = 4;
  input->setValue("ab\xC3\xA9\xC3\xA9");  // "abéé": the limit falls inside the second é
  // The limit counts bytes: "ab" takes 2 and the first é 2 more, which makes 4. The second é is
  // dropped whole, never cut into an invalid half.
  EXPECT_EQ(input->value(), "ab\xC3\xA9");
  EXPECT_EQ(changes, 2);
}

TEST_F(ControlsTest, TogglesInAGroupAreExclusive) {
  SceneObject* a = widget("A", -100, 0, 80, 80, 1);
  SceneObject* b = widget("B", 100, 0, 80, 80, 1);
  auto* ta = a->addComponent<Toggle>();
  auto* tb = b->addComponent<Toggle>();
  // Toggles exclude each other when they carry the same group number; they needn't share a parent.
  ta->group = tb->group = 7;
  int changes = 0;
  tb->onChange.add([&] { ++changes; });
  press(-100, 0);
  release(-100, 0);
  EXPECT_TRUE(ta->value());
  press(100, 0);
  release(100, 0);
  EXPECT_TRUE(tb->value());
  EXPECT_FALSE(ta->value());
  press(100, 0);  // a grouped toggle that is on stays on
  release(100, 0);
  EXPECT_TRUE(tb->value());
  // The press that left the toggle on reports nothing, so only the first one counts.
  EXPECT_EQ(changes, 1);
}

TEST_F(ControlsTest, SliderTakesTheValueUnderTheFingerAndDrivesItsBar) {
  SceneObject* s = widget("Slider", 0, 0, 200, 40, 1);
  auto* slider = s->addComponent<Slider>();
  auto* fg = SceneObject::create("Fg", s);
  auto* fgSprite = fg->addComponent<Sprite>();
  // A filled sprite shows the value through its fillAmount, which is checked below.
  fgSprite->type = SpriteType::Filled;
  slider->foreground = fg;
  float seen = -1;
  slider->onChange.add([&] { seen = ProgressBar::current()->value(); });
  // The slider is 200 wide around x = 0, so it starts at -100: (-50 + 100) / 200 = 0.25, and x =
  // 50 gives 0.75.
  press(-50, 0);  // a quarter of the way
  EXPECT_NEAR(slider->value(), 0.25f, 1e-4);
  moveTo(50, 0);
  release(50, 0);
  EXPECT_NEAR(slider->value(), 0.75f, 1e-4);
  EXPECT_NEAR(seen, 0.75f, 1e-4);
  EXPECT_NEAR(fgSprite->fillAmount(), 0.75f, 1e-4);
  // Five steps are the values 0, 0.25, 0.5, 0.75 and 1, so 0.3 snaps to 0.25.
  slider->numberOfSteps = 5;
  slider->setValue(0.3f);
  EXPECT_NEAR(slider->value(), 0.25f, 1e-4);
  slider->setValue(7);
  // Values above the range are clamped to 1.
  EXPECT_EQ(slider->value(), 1.f);
}

TEST_F(ControlsTest, GridAndTableLayOutAndReport) {
  auto* g = SceneObject::create("Grid", root);
  for (int i = 0; i < 5; ++i) SceneObject::create("c" + std::to_string(i), g);
  auto* grid = g->addComponent<Grid>();
  grid->cellWidth = 100;
  grid->cellHeight = 50;
  grid->maxPerLine = 2;
  int reports = 0;
  grid->onReposition = [&] { ++reports; };
  grid->reposition();
  // With two per line, child 3 is in column 1 of row 1 and child 4 in column 0 of row 2; rows go
  // down, so y is negative.
  EXPECT_EQ(g->child(3)->localPosition(), Vec3(100, -50, 0));
  EXPECT_EQ(g->child(4)->localPosition(), Vec3(0, -100, 0));
  g->child(1)->setActive(false);
  grid->repositionNow = true;
  Runtime::step(1.f / 30);
  // The hidden child takes no cell, so child 2 moves up into the second one.
  EXPECT_EQ(g->child(2)->localPosition(), Vec3(100, 0, 0));
  EXPECT_EQ(reports, 2);  // by hand, then on start (which also takes the flag)

  auto* t = SceneObject::create("Table", root);
  auto* table = t->addComponent<Table>();
  table->columns = 1;
  for (int h : {40, 60}) {
    auto* row = SceneObject::create("row", t);
    auto* w = row->addComponent<Widget>();
    // With the pivot at the top left, a row's position is its upper corner, so the second row
    // starts at -40, right below the first row's height of 40.
    w->setPivot(Pivot::TopLeft);
    w->setSize(100, float(h));
  }
  bool reported = false;
  table->onReposition = [&] { reported = true; };
  table->reposition();
  EXPECT_EQ(t->child(0)->localPosition(), Vec3(0, 0, 0));
  EXPECT_NEAR(t->child(1)->localPosition().y, -40, 1e-3);
  EXPECT_NEAR(t->child(1)->localPosition().x, 0, 1e-3);
  EXPECT_TRUE(reported);
}

TEST_F(ControlsTest, ScrollViewDragsItsContentAndSpringsBack) {
  auto* v = SceneObject::create("View", root);
  auto* p = v->addComponent<Panel>();
  p->setDepth(1);
  p->clipping = Clipping::Rect;
  // Centre (0, 0) and size 200 by 300, so the view reaches from y = -150 to 150.
  p->clipRegion = {0, 0, 200, 300};
  auto* sv = v->addComponent<ScrollView>();
  sv->movement = ScrollView::Movement::Vertical;
  SceneObject* item = widget("Item", 0, 0, 200, 100, 1, v);
  item->addComponent<DragScrollView>();
  bool finished = false;
  sv->onDragFinished = [&] { finished = true; };
  press(0, 0);
  moveTo(30, 40);
  EXPECT_EQ(v->localPosition(), Vec3(0, 40, 0));  // vertical only, from the threshold on
  // The clip offset moves against the panel, which keeps the visible window in place while the
  // content slides.
  EXPECT_EQ(p->clipOffset, Vec2(0, -40));
  release(30, 40);
  EXPECT_TRUE(finished);
  // Content smaller than the view goes back to its top.
  Runtime::run(3, 30);
  // The item's top is at 50 and the view's at 150, so the spring ends at 100.
  EXPECT_NEAR(v->localPosition().y, 100, 1e-3);
  EXPECT_NEAR(item->position().y, root->transformPoint({0, 100, 0}).y, 1e-6);
}

TEST_F(ControlsTest, TallContentStopsAtTheViewEdge) {
  auto* v = SceneObject::create("View", root);
  auto* p = v->addComponent<Panel>();
  p->clipping = Clipping::Rect;
  p->clipRegion = {0, 0, 200, 300};
  auto* sv = v->addComponent<ScrollView>();
  sv->movement = ScrollView::Movement::Vertical;
  widget("List", 0, 0, 200, 600, 1, v)->addComponent<DragScrollView>();
  press(0, 0);
  moveTo(0, 100);
  release(0, 100);
  Runtime::run(2, 30);
  // The list reaches from -300 to 300. Moved up by 100 its bottom is at -200, still below the
  // view's edge at -150, so nothing pulls it back.
  EXPECT_NEAR(v->localPosition().y, 100, 1e-3);  // still inside: stays
  press(0, 0);
  moveTo(0, 200);
  release(0, 200);
  Runtime::run(3, 30);
  // The second drag brings the offset to 300 and the list's bottom to 0, leaving a gap; -300 + 150
  // = -150 closes it.
  EXPECT_NEAR(v->localPosition().y, 150, 1e-3);  // the list's bottom on the view's bottom
  EXPECT_NEAR(p->clipOffset.y, -150, 1e-3);
}

TEST_F(ControlsTest, DragDropItemMovesIntoAContainerOrBack) {
  auto* g = SceneObject::create("Slots", root);
  auto* grid = g->addComponent<Grid>();
  grid->cellWidth = 100;
  SceneObject* first = widget("First", 0, 0, 80, 80, 2, g);
  SceneObject* second = widget("Second", 0, 0, 80, 80, 2, g);
  auto* item = first->addComponent<DragDropItem>();
  SceneObject* box = widget("Box", 0, 300, 150, 150, 1);
  box->addComponent<DragDropContainer>();
  // The grid lays out its children on this first step; until then both items lie on the same spot.
  Runtime::step(1.f / 30);
  ASSERT_EQ(second->localPosition(), Vec3(100, 0, 0));

  press(0, 0);
  moveTo(0, 60);
  EXPECT_TRUE(item->isDragging());
  EXPECT_EQ(first->parent(), root);  // under the drag root (the UI root)
  // With its own collider off, the dragged item doesn't cover the container under the finger.
  EXPECT_FALSE(first->getComponent<WidgetCollider>()->enabled());
  EXPECT_EQ(DragDropItem::draggedItems().size(), 1u);
  EXPECT_EQ(second->localPosition(), Vec3(0, 0, 0));  // the grid closed the gap
  moveTo(0, 300);
  EXPECT_NEAR(first->localPosition().y, 300, 1e-3);
  release(0, 300);
  // Released over the box at (0, 300), the item becomes its child instead of returning to the
  // grid.
  EXPECT_EQ(first->parent(), box);
  EXPECT_TRUE(first->getComponent<WidgetCollider>()->enabled());
  EXPECT_TRUE(DragDropItem::draggedItems().empty());

  // Dropped over nothing it goes back under its parent, where it was let go.
  press(0, 300);
  moveTo(200, -200);
  release(200, -200);
  EXPECT_EQ(first->parent(), box);
  EXPECT_NEAR(first->position().y, root->transformPoint({200, -200, 0}).y, 1e-6);
  press(200, -200);
  moveTo(200, -100);
  EXPECT_EQ(first->parent(), root);
  // Switched off in the middle of a drag: the release must still end it, or the item would stay
  // under the drag root.
  item->interactable = false;
  release(-250, -400);
  EXPECT_EQ(first->parent(), box);
}

TEST_F(ControlsTest, LocalisationKeepsOneLanguageAndKeyedTexts) {
  // Languages and texts are static, so they are cleared before and after the test.
  Localisation::reset();
  int changes = 0;
  Localisation::onChange().add([&] { ++changes; });
  Localisation::setText("english", "ok", "Ok");
  Localisation::setText("chinese", "ok", "确定");
  // No language has been chosen yet and the English text is found. Choosing English afterwards is
  // therefore no change and isn't reported.
  EXPECT_EQ(Localisation::get("ok"), "Ok");
  Localisation::setLanguage("english");
  EXPECT_EQ(changes, 0);
  Localisation::setLanguage("chinese");
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(Localisation::get("ok"), "确定");
  // A missing key comes back as its own text, so has() is needed to tell it from a real entry.
  EXPECT_EQ(Localisation::get("missing"), "missing");
  EXPECT_FALSE(Localisation::has("missing"));
  Localisation::reset();
}

}  // namespace
