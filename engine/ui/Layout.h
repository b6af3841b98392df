#pragma once
// Layout of children: a grid of fixed cells and a table that packs children by their size.
// Both lay out again on reposition() (or when repositionNow is set) and then call onReposition.
#include <functional>
#include <vector>

#include "engine/core/Component.h"

namespace engine {

enum class LayoutSorting { None, Alphabetic };

class Grid : public Component {
  ENGINE_CLASS(Grid, Component)

 public:
  enum class Arrangement { Horizontal, Vertical };
  static void describe(ClassBuilder<Grid>& b);

  Arrangement arrangement = Arrangement::Horizontal;
  float cellWidth = 200, cellHeight = 200;
  int maxPerLine = 0;  // 0: one line
  LayoutSorting sorting = LayoutSorting::None;
  bool hideInactive = true;
  bool repositionNow = false;
  std::function<void()> onReposition;

  std::vector<SceneObject*> childList() const;
  void reposition();

  void start() override { reposition(); }
  void update() override;
};

class Table : public Component {
  ENGINE_CLASS(Table, Component)

 public:
  enum class Direction { Down, Up };
  static void describe(ClassBuilder<Table>& b);

  int columns = 0;  // 0: one row
  Direction direction = Direction::Down;
  Vec2 padding{0, 0};
  LayoutSorting sorting = LayoutSorting::None;
  bool hideInactive = true;
  bool repositionNow = false;
  std::function<void()> onReposition;

  std::vector<SceneObject*> childList() const;
  void reposition();

  void start() override { reposition(); }
  void update() override;
};

// (left, bottom, right, top) of the widgets on obj and below it, in obj's local space; a zero
// rectangle when there are none.
Vec4 relativeWidgetBounds(SceneObject* obj);

}  // namespace engine
