#pragma once
// A clipping panel whose content the pointer drags. The panel object moves with the drag and its
// clip offset the other way, so the clip rectangle stays on screen; on release the content springs
// back inside the rectangle when restrictWithinPanel is set.
#include <functional>

#include "engine/core/Component.h"
#include "engine/ui/PointerHandler.h"

namespace engine {

class ScrollView : public Component, public PointerHandler {
  ENGINE_CLASS(ScrollView, Component)

 public:
  enum class Movement { Horizontal, Vertical, Unrestricted };
  static void describe(ClassBuilder<ScrollView>& b);

  Movement movement = Movement::Horizontal;
  bool restrictWithinPanel = true;
  float springStrength = 13;
  std::function<void()> onDragStarted;
  std::function<void()> onDragFinished;

  bool isDragging() const { return dragging_; }
  // Moves the content by a local offset.
  void moveRelative(const Vec3& offset);
  // The offset that brings the content inside the clip rectangle (zero when it is inside).
  Vec3 restrictOffset() const;
  // Springs the content back inside; false when it was inside already.
  bool restrictWithinBounds(bool instant);

  void press(bool down);
  void drag(Vec2 screenDelta);

  void onPointerPress(bool down) override { press(down); }
  void onPointerDrag(Vec2 delta) override { drag(delta); }

 private:
  bool dragging_ = false;
  bool pressed_ = false;
};

// Put on items inside a scroll view so that dragging them drags the view.
class DragScrollView : public Component, public PointerHandler {
  ENGINE_CLASS(DragScrollView, Component)

 public:
  static void describe(ClassBuilder<DragScrollView>& b);
  Handle<ScrollView> scrollView;
  void start() override;
  void onPointerPress(bool down) override;
  void onPointerDrag(Vec2 delta) override;
};

}  // namespace engine
