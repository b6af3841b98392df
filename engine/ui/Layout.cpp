/*
 * Places the children of a scene object by writing their local positions, either on a grid of
 * fixed pitch or in a table whose columns and rows take their size from measured widget bounds.
 * Both layouts get their children from one shared filter and sort, and remember nothing between
 * runs, so a change among the children shows only after the next reposition. That comes from
 * start, from a direct call, or from the next update once repositionNow is set. The completion
 * callback runs last, when the children already stand in their new places.
 */
#include "engine/ui/Layout.h"

#include <algorithm>

#include "engine/core/Barrier.h"
#include "engine/ui/Callbacks.h"
#include "engine/ui/Widget.h"

namespace engine {
namespace {
// Children being destroyed are left out even when inactive ones are kept. The sort is stable, so
// children of the same name stay in child order.
std::vector<SceneObject*> sortedChildren(SceneObject* so, bool hideInactive, LayoutSorting sorting) {
  std::vector<SceneObject*> out;
  if (!so) return out;
  for (SceneObject* c : so->children())
    if (!c->destroying() && (!hideInactive || c->activeSelf())) out.push_back(c);
  if (sorting == LayoutSorting::Alphabetic)
    std::stable_sort(out.begin(), out.end(), [](SceneObject* a, SceneObject* b) { return a->name() < b->name(); });
  return out;
}
}  // namespace

Vec4 relativeWidgetBounds(SceneObject* obj) {
  if (!obj) return Vec4(0);
  bool any = false;
  Vec4 r(0);
  for (Widget* w : obj->getComponentsInChildren<Widget>()) {
    // The corners go from world space into obj's space, so a rotated widget counts with its
    // enclosing box.
    for (const Vec3& c : w->worldCorners()) {
      Vec3 p = obj->inverseTransformPoint(c);
      // The first corner seeds the rectangle. Growing from the zero rectangle would pull the
      // origin in: a widget from x 50 to 90 would measure 0 to 90.
      if (!any) {
        r = Vec4(p.x, p.y, p.x, p.y);
        any = true;
      }
      r.x = std::min(r.x, p.x);
      r.y = std::min(r.y, p.y);
      r.z = std::max(r.z, p.x);
      r.w = std::max(r.w, p.y);
    }
  }
  return r;
}

void Grid::describe(ClassBuilder<Grid>& b) {
  b.field("arrangement", &Grid::arrangement);
  b.field("cellWidth", &Grid::cellWidth);
  b.field("cellHeight", &Grid::cellHeight);
  b.field("maxPerLine", &Grid::maxPerLine);
  b.field("sorting", &Grid::sorting);
  b.field("hideInactive", &Grid::hideInactive);
  b.field("repositionNow", &Grid::repositionNow);
  b.method("Reposition", &Grid::reposition);
  // Reading this property gives an empty Value. Writing a value without a delegate clears the
  // callback.
  b.property("onReposition", FieldKind::Other, [](Grid*) { return Value(); }, [](Grid* g, const Value& v) {
    auto d = delegateOf(v);
    g->onReposition = d ? std::function<void()>([d] { d->invoke({}); }) : std::function<void()>();
  });
}

std::vector<SceneObject*> Grid::childList() const { return sortedChildren(sceneObject(), hideInactive, sorting); }

void Grid::reposition() {
  // Cleared before the callback runs, so a callback that sets it again gets another pass in the
  // next update.
  repositionNow = false;
  int x = 0, y = 0;
  for (SceneObject* c : childList()) {
    Vec3 p = c->localPosition();
    // x counts along a line and y counts lines; Vertical swaps their axes. With 200 by 200 cells
    // and maxPerLine 3, the sixth child has x 2, y 1 and lands at (400, -200), or at (200, -400)
    // when vertical.
    Vec3 np = arrangement == Arrangement::Horizontal ? Vec3(cellWidth * float(x), -cellHeight * float(y), p.z)
                                                     : Vec3(cellWidth * float(y), -cellHeight * float(x), p.z);
    c->setLocalPosition(np);
    // The increment comes first so that x advances for every child, also when a maxPerLine of 0
    // rules out a line break.
    if (++x >= maxPerLine && maxPerLine > 0) {
      x = 0;
      ++y;
    }
  }
  if (onReposition) guarded("Grid reposition", onReposition);
}

void Grid::update() {
  if (repositionNow) reposition();
}

void Table::describe(ClassBuilder<Table>& b) {
  b.field("columns", &Table::columns);
  b.field("direction", &Table::direction);
  b.field("padding", &Table::padding);
  b.field("sorting", &Table::sorting);
  b.field("hideInactive", &Table::hideInactive);
  b.field("repositionNow", &Table::repositionNow);
  b.method("Reposition", &Table::reposition);
  b.property("onReposition", FieldKind::Other, [](Table*) { return Value(); }, [](Table* g, const Value& v) {
    auto d = delegateOf(v);
    g->onReposition = d ? std::function<void()>([d] { d->invoke({}); }) : std::function<void()>();
  });
}

std::vector<SceneObject*> Table::childList() const { return sortedChildren(sceneObject(), hideInactive, sorting); }

// Works in two passes, because a column's width is known only after the children of all rows are
// measured.
void Table::reposition() {
  repositionNow = false;
  std::vector<SceneObject*> kids = childList();
  // At least one column, since the divisions below need it when there are no children.
  int cols = columns > 0 ? columns : std::max<int>(1, int(kids.size()));
  // Rounds up, so a part-filled last row counts: 7 children in 3 columns give (7 + 2) / 3 = 3
  // rows.
  int rows = kids.empty() ? 0 : (int(kids.size()) + cols - 1) / cols;
  std::vector<Vec4> bounds;
  // Measured in each child's own space, so where the child stands now does not affect the result.
  for (SceneObject* c : kids) bounds.push_back(relativeWidgetBounds(c));
  std::vector<float> colWidth(size_t(cols), 0), rowHeight(size_t(rows), 0);
  for (size_t i = 0; i < kids.size(); ++i) {
    Vec4 b = bounds[i];
    size_t col = i % size_t(cols), row = i / size_t(cols);
    colWidth[col] = std::max(colWidth[col], b.z - b.x);
    rowHeight[row] = std::max(rowHeight[row], b.w - b.y);
  }
  float sign = direction == Direction::Down ? -1.f : 1.f;
  float y = 0;
  for (int row = 0; row < rows; ++row) {
    float x = 0;
    for (int col = 0; col < cols; ++col) {
      size_t i = size_t(row * cols + col);
      if (i >= kids.size()) break;
      Vec4 b = bounds[i];
      Vec3 p = kids[i]->localPosition();
      // Place the child's top-left (bottom-left going up) at the running corner.
      float px = x + padding.x - b.x;
      // Subtracting the bound puts the edge, not the child's origin, at the corner. Going down
      // from y 0 with padding 4, a child spanning -10 to 10 gets py -14, so its top lies at -4.
      float py = direction == Direction::Down ? y - padding.y - b.w : y + padding.y - b.y;
      kids[i]->setLocalPosition(Vec3(px, py, p.z));
      // Padding counts on both sides of a cell, so neighbours are two paddings apart.
      x += colWidth[size_t(col)] + padding.x * 2;
    }
    y += sign * (rowHeight[size_t(row)] + padding.y * 2);
  }
  if (onReposition) guarded("Table reposition", onReposition);
}

void Table::update() {
  if (repositionNow) reposition();
}

}  // namespace engine
