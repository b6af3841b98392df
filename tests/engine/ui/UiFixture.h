#pragma once
// A UI tree on the standard 640 x 1136 screen: "UI Root" (root, panel) with its "Camera" (event
// camera). Layout units equal screen pixels, centred: layout (0, 0) is screen (320, 568).
#include <string>
#include <vector>

#include "engine/core/Input.h"
#include "engine/core/Runtime.h"
#include "engine/ui/EventCamera.h"
#include "engine/ui/Panel.h"
#include "engine/ui/PointerHandler.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/UiRoot.h"
#include "engine/ui/WidgetCollider.h"
#include "support/TestSupport.h"

namespace ui_test {

// Records the notifications its object receives, in order.
class Recorder : public engine::Component, public engine::PointerHandler {
  ENGINE_CLASS(Recorder, engine::Component)

 public:
  std::vector<std::string> events;
  engine::Vec2 dragTotal{0};
  void onPointerPress(bool p) override { events.push_back(p ? "press" : "release"); }
  void onPointerClick() override { events.push_back("click"); }
  void onPointerDragStart() override { events.push_back("dragstart"); }
  void onPointerDrag(engine::Vec2 d) override {
    events.push_back("drag");
    dragTotal += d;
  }
  void onPointerDragEnd() override { events.push_back("dragend"); }
  void onPointerDrop(engine::SceneObject* dragged) override {
    events.push_back("drop:" + (dragged ? dragged->name() : std::string("none")));
  }
};

class UiTest : public testing_support::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    root = engine::SceneObject::create("UI Root");
    root->addComponent<engine::UiRoot>();
    panel = root->addComponent<engine::Panel>();
    camera = engine::SceneObject::create("Camera", root);
    eventCamera = camera->addComponent<engine::EventCamera>();
  }

  // A sprite widget with a fitted collider, centred at layout (x, y).
  engine::SceneObject* widget(const std::string& name, float x, float y, float w, float h, int depth,
                              engine::SceneObject* parent = nullptr) {
    auto* o = engine::SceneObject::create(name, parent ? parent : root);
    o->setLocalPosition({x, y, 0});
    auto* s = o->addComponent<engine::Sprite>();
    s->setSize(w, h);
    s->setDepth(depth);
    o->addComponent<engine::WidgetCollider>();
    return o;
  }

  static engine::Vec2 screen(float x, float y) { return {x + 320, y + 568}; }

  // One frame with the first finger in the given phase at layout (x, y).
  void touch(engine::TouchPhase phase, float x, float y, engine::Vec2 delta = {0, 0}) {
    engine::Touch t;
    t.fingerId = 0;
    t.position = screen(x, y);
    t.deltaPosition = delta;
    t.phase = phase;
    engine::Input::setTouches({t});
    engine::Runtime::step(1.f / 30);
  }
  void press(float x, float y) {
    touch(engine::TouchPhase::Began, x, y);
    last_ = {x, y};
  }
  void moveTo(float x, float y) {
    touch(engine::TouchPhase::Moved, x, y, engine::Vec2(x, y) - last_);
    last_ = {x, y};
  }
  void release(float x, float y) {
    touch(engine::TouchPhase::Ended, x, y, engine::Vec2(x, y) - last_);
    engine::Input::setTouches({});
    engine::Runtime::step(1.f / 30);
  }

  engine::SceneObject* root = nullptr;
  engine::SceneObject* camera = nullptr;
  engine::Panel* panel = nullptr;
  engine::EventCamera* eventCamera = nullptr;

 private:
  engine::Vec2 last_{0};
};

}  // namespace ui_test
