#pragma once
// The base of draggable icons. A drag that passes the restriction starts the item: it is listed as
// dragged, its drag-scroll-view, button or collider is switched off, it moves under the drag root
// and follows the pointer. On release the object under the pointer (the surface) is handed to
// onDragDropRelease, which puts the item into a container there or back under its parent.
#include <vector>

#include "engine/core/Component.h"
#include "engine/ui/PointerHandler.h"

namespace engine {

class Grid;
class Table;
class UiRoot;

// Marks the object dragged items move under.
class DragDropRoot : public Component {
  ENGINE_CLASS(DragDropRoot, Component)

 public:
  static SceneObject* root();
  void awake() override;
};

// A surface that takes dropped items (under reparentTarget, or itself).
class DragDropContainer : public Component {
  ENGINE_CLASS(DragDropContainer, Component)

 public:
  static void describe(ClassBuilder<DragDropContainer>& b);
  Handle<SceneObject> reparentTarget;
};

class DragDropItem : public Component, public PointerHandler {
  ENGINE_CLASS(DragDropItem, Component)

 public:
  enum class Restriction { None = 0, Horizontal = 1, Vertical = 2, PressAndHold = 3 };
  static void describe(ClassBuilder<DragDropItem>& b);

  Restriction restriction = Restriction::None;
  float pressAndHoldDelay = 1;
  bool interactable = true;

  static const std::vector<Handle<DragDropItem>>& draggedItems();
  bool isDragging() const { return dragging_; }
  SceneObject* originalParent() const { return parent_.get(); }

  void start() override;
  void onPointerPress(bool pressed) override;
  void onPointerDragStart() override;
  void onPointerDrag(Vec2 delta) override;
  void onPointerDragEnd() override;

  // Starts dragging this item now (the checks of a pointer drag already passed).
  void startDragging();

  virtual void onDragDropStart();
  virtual void onDragDropMove(Vec2 delta);
  virtual void onDragDropRelease(SceneObject* surface);
  virtual void onDragDropEnd();

 protected:
  // Shared steps of the start, for subclasses that replace part of it.
  void beginBookkeeping();
  void restoreInteraction();
  void repositionLayouts();

  Handle<SceneObject> parent_;
  Handle<UiRoot> root_;
  Handle<Grid> grid_;
  Handle<Table> table_;
  bool dragging_ = false;
  bool pressed_ = false;
  float pressTime_ = 0;
};

}  // namespace engine
