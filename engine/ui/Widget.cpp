/*
 * Holds a widget's size, pivot, colour and anchors, and tells the panel that draws it when
 * something changes. Changes take two routes: markChanged() stamps the widget and notes it with
 * the panel, while markRegroup() sets the whole panel dirty, as for a new depth or parent. The
 * panel is looked up through the parents and cached until the widget is enabled again or told that
 * its parent changed. update() applies the anchors and then checks whether the transform has
 * moved.
 */
#include "engine/ui/Widget.h"

#include <algorithm>

#include "engine/ui/Panel.h"

namespace engine {

// The pivot's place as a fraction of the size, measured from the left and bottom edges; y is 1 at
// the top.
Vec2 pivotFactors(Pivot p) {
  switch (p) {
    case Pivot::TopLeft: return {0, 1};
    case Pivot::Top: return {0.5f, 1};
    case Pivot::TopRight: return {1, 1};
    case Pivot::Left: return {0, 0.5f};
    case Pivot::Center: return {0.5f, 0.5f};
    case Pivot::Right: return {1, 0.5f};
    case Pivot::BottomLeft: return {0, 0};
    case Pivot::Bottom: return {0.5f, 0};
    case Pivot::BottomRight: return {1, 0};
  }
  // Reached for a number outside the enum, which the pivot property can cast in; it counts as the
  // centre.
  return {0.5f, 0.5f};
}

namespace {
// Registers three properties per edge: the prefix "left" gives leftAnchorTarget,
// leftAnchorRelative and leftAnchorAbsolute. The member pointer selects the edge, so one template
// serves all four.
template <class C>
void anchorFields(ClassBuilder<C>& b, const char* prefix, AnchorPoint C::*member) {
  std::string p = prefix;
  std::string tn = p + "AnchorTarget";
  std::string rn = p + "AnchorRelative";
  std::string an = p + "AnchorAbsolute";
  b.property(tn.c_str(), FieldKind::ObjectRef, [member](C* c) { return Value((c->*member).target.id()); },
             [member](C* c, const Value& v) { (c->*member).target = v.asObjectOf<SceneObject>(); }, kDefault);
  b.property(rn.c_str(), FieldKind::Float, [member](C* c) { return Value((c->*member).relative); },
             [member](C* c, const Value& v) { (c->*member).relative = float(v.asNumber()); }, kDefault);
  b.property(an.c_str(), FieldKind::Float, [member](C* c) { return Value((c->*member).absolute); },
             [member](C* c, const Value& v) { (c->*member).absolute = float(v.asNumber()); }, kDefault);
}
}  // namespace

void Widget::describe(ClassBuilder<Widget>& b) {
  b.property("depth", FieldKind::Int, [](Widget* w) { return w->depth(); },
             [](Widget* w, const Value& v) { w->setDepth(int(v.asInt())); }, kDefault);
  b.property("pivot", FieldKind::Enum, [](Widget* w) { return int64_t(w->pivot()); },
             [](Widget* w, const Value& v) { w->setPivot(Pivot(v.asInt())); }, kDefault);
  b.property("width", FieldKind::Float, [](Widget* w) { return w->width(); },
             [](Widget* w, const Value& v) { w->setWidth(float(v.asNumber())); }, kDefault);
  b.property("height", FieldKind::Float, [](Widget* w) { return w->height(); },
             [](Widget* w, const Value& v) { w->setHeight(float(v.asNumber())); }, kDefault);
  b.property("color", FieldKind::Color, [](Widget* w) { return w->color(); },
             [](Widget* w, const Value& v) { w->setColor(v.asColor()); }, kDefault);
  b.property("alpha", FieldKind::Float, [](Widget* w) { return w->alpha(); },
             [](Widget* w, const Value& v) { w->setAlpha(float(v.asNumber())); }, kLua);
  anchorFields(b, "left", &Widget::leftAnchor);
  anchorFields(b, "right", &Widget::rightAnchor);
  anchorFields(b, "bottom", &Widget::bottomAnchor);
  anchorFields(b, "top", &Widget::topAnchor);
  b.method("MarkAsChanged", &Widget::markChanged);
  b.method("ParentHasChanged", &Widget::parentChanged);
}

void Widget::setDepth(int d) {
  if (d == depth_) return;
  depth_ = d;
  // Depth concerns the order among widgets, so the panel is set dirty instead of noting one
  // changed widget.
  markRegroup();
}
void Widget::setPivot(Pivot p) {
  if (p == pivot_) return;
  pivot_ = p;
  markChanged();
}
void Widget::setWidth(float w) { setSize(w, height_); }
void Widget::setHeight(float h) { setSize(width_, h); }
void Widget::setSize(float w, float h) {
  // Clamped before the comparison, so setting 0 repeatedly on a widget of size 2 marks nothing.
  w = std::max(w, 2.f);
  h = std::max(h, 2.f);
  if (w == width_ && h == height_) return;
  width_ = w;
  height_ = h;
  markChanged();
}
void Widget::setColor(const Color& c) {
  if (c == color_) return;
  color_ = c;
  markChanged();
}
void Widget::setAlpha(float a) {
  Color c = color_;
  c.a = a;
  setColor(c);
}

// Multiplies up the tree by recursion: the nearest ancestor with a widget or panel supplies its
// own final alpha, which covers everything above it. A widget at 0.5 under a widget at 0.5 under a
// panel with final alpha 0.8 gives 0.2.
float Widget::finalAlpha() const {
  float a = color_.a;
  SceneObject* p = sceneObject() ? sceneObject()->parent() : nullptr;
  for (; p; p = p->parent()) {
    if (auto* w = p->getComponent<Widget>()) return a * w->finalAlpha();
    if (auto* pn = p->getComponent<Panel>()) return a * pn->finalAlpha();
  }
  // Reached only when no ancestor has a widget or panel; then a panel on this very object counts.
  if (auto* pn = sceneObject() ? sceneObject()->getComponent<Panel>() : nullptr) return a * pn->finalAlpha();
  return a;
}

bool Widget::isAnchored() const {
  return leftAnchor.isSet() || rightAnchor.isSet() || bottomAnchor.isSet() || topAnchor.isSet();
}

// Ties each edge to the same edge of the target, plus an offset. For an inset of 10 on all sides
// pass 10, 10, -10, -10, since right and top offsets point outwards.
void Widget::setAnchor(SceneObject* target, float left, float bottom, float right, float top) {
  leftAnchor.set(target, 0, left);
  rightAnchor.set(target, 1, right);
  bottomAnchor.set(target, 0, bottom);
  topAnchor.set(target, 1, top);
  updateAnchors();
}

// A widget is preferred over a panel. On false, corners is left untouched.
bool worldRectOf(SceneObject* obj, std::array<Vec3, 4>& corners) {
  if (!obj) return false;
  if (auto* w = obj->getComponent<Widget>()) {
    corners = w->worldCorners();
    return true;
  }
  if (auto* p = obj->getComponent<Panel>()) {
    corners = p->worldCorners();
    return true;
  }
  return false;
}

// Computes the four edges in the parent's space, then turns them back into a pivot position and a
// size.
void Widget::updateAnchors() {
  SceneObject* so = sceneObject();
  if (!so || !isAnchored()) return;
  SceneObject* parent = so->parent();
  auto edge = [&](const AnchorPoint& a, bool horizontal, float current) {
    std::array<Vec3, 4> c;
    // An unset anchor, or a target without a rectangle, leaves this edge where it is.
    if (!a.isSet() || !worldRectOf(a.target.get(), c)) return current;
    // Bring the target's corners into our parent's space.
    Vec3 bl = parent ? parent->inverseTransformPoint(c[0]) : c[0];
    // Corners 0 and 2 are bottom-left and top-right, which relies on the order worldCorners()
    // returns.
    Vec3 tr = parent ? parent->inverseTransformPoint(c[2]) : c[2];
    float lo = horizontal ? bl.x : bl.y, hi = horizontal ? tr.x : tr.y;
    // For a target from 100 to 300, relative 0.5 and absolute 10 give 210.
    return lo + (hi - lo) * a.relative + a.absolute;
  };
  Vec3 pos = so->localPosition();
  Vec2 pf = pivotFactors(pivot_);
  // Width 100 with a centred pivot at x = 20 gives edges at -30 and 70.
  float l = pos.x - pf.x * width_, r = l + width_;
  float bt = pos.y - pf.y * height_, t = bt + height_;
  l = edge(leftAnchor, true, l);
  r = edge(rightAnchor, true, r);
  bt = edge(bottomAnchor, false, bt);
  t = edge(topAnchor, false, t);
  // Uses the same minimum as setSize(), so the position below is computed from the size that will
  // be stored.
  float w = std::max(r - l, 2.f), h = std::max(t - bt, 2.f);
  // Measured from the left and bottom edges, so those hold when the minimum size applies. z is
  // kept.
  Vec3 np(l + pf.x * w, bt + pf.y * h, pos.z);
  if (np != pos) so->setLocalPosition(np);
  setSize(w, h);
}

// Order is left, bottom, right, top relative to the pivot: a centred 100 x 40 widget gives -50,
// -20, 50, 20.
Vec4 Widget::localRect() const {
  Vec2 pf = pivotFactors(pivot_);
  float l = -pf.x * width_, b = -pf.y * height_;
  return {l, b, l + width_, b + height_};
}

std::array<Vec3, 4> Widget::worldCorners() const {
  Vec4 r = localRect();
  SceneObject* so = sceneObject();
  auto tp = [&](float x, float y) { return so ? so->transformPoint(Vec3(x, y, 0)) : Vec3(x, y, 0); };
  // Bottom-left, top-left, top-right, bottom-right. Without a scene object these are the local
  // corners.
  return {tp(r.x, r.y), tp(r.x, r.w), tp(r.z, r.w), tp(r.z, r.y)};
}

void Widget::markChanged() {
  changed_ = true;
  // Stamped before the panel is told, so the panel sees the new stamp when noteChanged() runs.
  changedAt_ = Panel::nextStamp();
  if (Panel* p = panel()) p->noteChanged(this);
}

// The flag isn't cleared here: once the gathering panel reports a refill since the change, the
// answer is false even though changed_ is still set.
bool Widget::changed() const {
  if (!changed_) return false;
  const Panel* p = gatheredBy_.get();
  return !(p && p->refilledSince(*this));
}

void Widget::markRegroup() {
  changed_ = true;
  if (Panel* p = panel()) p->setDirty();
}

void Widget::parentChanged() {
  // The old panel must be told before the cache is dropped, as it loses this widget; markRegroup()
  // then finds the new panel and sets that dirty.
  if (Panel* p = panel_.get()) p->setDirty();
  panelKnown_ = false;
  markRegroup();
}

Panel* Widget::panel() const {
  // A cached handle that no longer resolves falls through to a new search.
  Panel* p = panelKnown_ ? panel_.get() : nullptr;
  if (!p) {
    p = sceneObject() ? sceneObject()->getComponentInParent<Panel>() : nullptr;
    panel_ = p;
    // A failed search isn't remembered, so a widget without a panel looks again on each call and
    // finds one added later.
    panelKnown_ = p != nullptr;
  }
  return p;
}

const DrawCall* Widget::drawCall() const {
  Panel* p = panel();
  return p ? p->drawCallOf(this) : nullptr;
}

int Widget::renderQueue() const {
  const DrawCall* dc = drawCall();
  // -1 means there is no draw call for this widget.
  return dc ? dc->renderQueue : -1;
}

void Widget::onEnable() {
  // The widget may have been moved to another panel while disabled, so the cache can't be relied
  // on.
  panelKnown_ = false;
  markRegroup();
}
void Widget::onDisable() {
  // Uses the cached panel without a new search, so the one that last held the widget is told.
  if (Panel* p = panel_.get()) p->setDirty();
}
void Widget::onDestroy() {
  if (Panel* p = panel_.get()) p->setDirty();
}

void Widget::update() {
  // Comes before the version check, so a move made by the anchors is noticed in the same frame.
  if (isAnchored()) updateAnchors();
  if (SceneObject* so = sceneObject()) {
    uint64_t v = so->transformVersion();
    if (v != lastTransform_) {
      lastTransform_ = v;
      // A move sets only the flag and the stamp, without a call to the panel.
      changed_ = true;
      changedAt_ = Panel::nextStamp();
    }
  }
}

}  // namespace engine
