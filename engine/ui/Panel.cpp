/*
 * Turns widgets into draw calls and keeps them current at two costs: a dirty panel gathers its
 * widgets again, while a changed widget in a known call only gets that call stamped as refilled. A
 * gather leaves its number and the call index on each widget it takes, and later queries trust
 * that note only while the number is still the panel's latest. Changes just set marks; lateUpdate
 * or a request for the draw calls does the work, gathering before refilling. Render queues run on
 * through the active panels in depth order, so a rebuild renumbers them together.
 */
#include "engine/ui/Panel.h"

#include <algorithm>

#include "engine/ui/Widget.h"

namespace engine {
namespace {
uint64_t g_gathers = 0;  // across panels, so a note never matches another panel's gather
// Panels stay listed while disabled. all() filters those out and drops handles whose panel is
// gone.
std::vector<Handle<Panel>>& registry() {
  static std::vector<Handle<Panel>> r;
  return r;
}
}  // namespace

void Panel::describe(ClassBuilder<Panel>& b) {
  b.property("depth", FieldKind::Int, [](Panel* p) { return p->depth(); },
             [](Panel* p, const Value& v) { p->setDepth(int(v.asInt())); }, kDefault);
  b.property("alpha", FieldKind::Float, [](Panel* p) { return p->alpha(); },
             [](Panel* p, const Value& v) { p->setAlpha(float(v.asNumber())); }, kDefault);
  b.field("renderQueue", &Panel::renderQueueMode);
  b.field("startingRenderQueue", &Panel::startingRenderQueue);
  b.field("clipping", &Panel::clipping);
  b.field("clipRegion", &Panel::clipRegion);
  b.field("clipOffset", &Panel::clipOffset);
  b.field("clipSoftness", &Panel::clipSoftness);
}

void Panel::setDepth(int d) {
  if (d == depth_) return;
  depth_ = d;
  // Depth decides the order in which panels take render queues, so the change concerns every
  // active panel.
  for (Panel* p : all()) p->setDirty();
}

float Panel::finalAlpha() const {
  SceneObject* so = sceneObject();
  SceneObject* p = so ? so->parent() : nullptr;
  // Stops at the nearest panel above, whose own call covers the rest of the chain: 0.5 under 0.5
  // under 1 gives 0.25.
  for (; p; p = p->parent())
    if (auto* pn = p->getComponent<Panel>()) return alpha_ * pn->finalAlpha();
  return alpha_;
}

Vec4 Panel::localClipRect() const {
  if (clipping == Clipping::None) {
    // Unclipped panels cover the whole screen layout around their origin.
    return {-1e9f, -1e9f, 1e9f, 1e9f};
  }
  // The region is stored by its centre. With (0, 0, 300, 200) and offset (10, 0) the result is
  // (-140, -100, 160, 100).
  float cx = clipRegion.x + clipOffset.x, cy = clipRegion.y + clipOffset.y;
  return {cx - clipRegion.z * 0.5f, cy - clipRegion.w * 0.5f, cx + clipRegion.z * 0.5f, cy + clipRegion.w * 0.5f};
}

std::array<Vec3, 4> Panel::worldCorners() const {
  Vec4 r = localClipRect();
  SceneObject* so = sceneObject();
  auto tp = [&](float x, float y) { return so ? so->transformPoint(Vec3(x, y, 0)) : Vec3(x, y, 0); };
  // Corner order is bottom-left, top-left, top-right, bottom-right.
  return {tp(r.x, r.y), tp(r.x, r.w), tp(r.z, r.w), tp(r.z, r.y)};
}

bool Panel::isVisible(const Vec3& worldPoint) const {
  if (clipping == Clipping::None || !sceneObject()) return true;
  Vec3 p = sceneObject()->inverseTransformPoint(worldPoint);
  Vec4 r = localClipRect();
  return p.x >= r.x && p.x <= r.z && p.y >= r.y && p.y <= r.w;
}

bool Panel::isVisible(const Widget& w) const {
  if (clipping == Clipping::None || !sceneObject()) return true;
  Vec4 r = localClipRect();
  float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
  for (const Vec3& c : w.worldCorners()) {
    Vec3 p = sceneObject()->inverseTransformPoint(c);
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  // Compares the widget's enclosing box in panel space with the clip rectangle; touching edges
  // count as visible.
  return maxX >= r.x && minX <= r.z && maxY >= r.y && minY <= r.w;
}

const std::vector<DrawCall>& Panel::drawCalls() {
  // The order matters: a gather empties changedCalls_, whose indices would otherwise point into
  // the old list of calls.
  if (dirty_) rebuildAll();
  if (!changedCalls_.empty()) refill();
  return calls_;
}

// Gathers are numbered across panels and a panel has calls only after one, so a widget whose
// number is this panel's is in one of its calls.
bool Panel::holds(const Widget& w) const { return w.gatherGen_ == gen_ && w.callIndex_ < calls_.size(); }

bool Panel::refilledSince(const Widget& w) const {
  // A gather sets the stamps back to 0, so a call counts as refilled only once refill() has
  // stamped it.
  return holds(w) && w.callIndex_ < refilledAt_.size() && refilledAt_[w.callIndex_] > w.changedAt_;
}

const DrawCall* Panel::drawCallOf(const Widget* w) {
  // Brings the panel up to date before the note is read, as a gather may move the widget to
  // another call. The returned pointer lasts only until the calls are next gathered or cleared.
  const auto& calls = drawCalls();
  if (!w || !holds(*w)) return nullptr;
  return &calls[w->callIndex_];
}

void Panel::noteChanged(Widget* w) {
  if (dirty_) return;  // a gather is coming anyway
  // A widget outside the current calls has no call to refill, so only a full gather can place it.
  if (!holds(*w)) {
    dirty_ = true;
    return;
  }
  const uint64_t epoch = Object::nameEpoch();
  // The name comparison is skipped while the name epoch is the one last seen, unless the widget
  // asks for a check each time.
  if (w->materialAlwaysChecked_ || w->materialSeen_ != epoch) {
    if (calls_[w->callIndex_].material != w->materialName()) {
      dirty_ = true;
      return;
    }
    w->materialSeen_ = epoch;
  }
  // The byte keeps an index from being listed twice when several widgets of one call change.
  if (!callChanged_[w->callIndex_]) {
    callChanged_[w->callIndex_] = 1;
    changedCalls_.push_back(w->callIndex_);
  }
}

// Refills the changed draw calls: the work a changed widget costs is its own call's. Their
// widgets' changed marks read clear from here on.
void Panel::refill() {
  for (uint32_t i : changedCalls_) {
    refilledAt_[i] = nextStamp();
    callChanged_[i] = 0;
  }
  changedCalls_.clear();
}

void Panel::gather() {
  calls_.clear();
  changedCalls_.clear();
  // Taken even when the panel turns out inactive below, so notes from the previous gather stop
  // matching the emptied list.
  gen_ = ++g_gathers;
  dirty_ = false;
  SceneObject* so = sceneObject();
  if (!so || !isActiveAndEnabled()) return;
  std::vector<Widget*> ws;
  for (Widget* w : so->getComponentsInChildren<Widget>())
    if (w->enabled() && w->hasGeometry() && w->panel() == this) ws.push_back(w);
  // Stable, so widgets of equal depth keep the order in which they were collected.
  std::stable_sort(ws.begin(), ws.end(), [](Widget* a, Widget* b) { return a->depth() < b->depth(); });
  const uint64_t epoch = Object::nameEpoch();
  for (Widget* w : ws) {
    w->clearChanged();
    // Only the last call is compared, which keeps depth order. Materials A, A, B, A give three
    // calls; joining the last A to the first call would draw it before B.
    if (calls_.empty() || calls_.back().material != w->materialName()) {
      DrawCall dc;
      dc.panel = this;
      dc.material = w->materialName();
      dc.depthStart = w->depth();
      calls_.push_back(dc);
    }
    calls_.back().depthEnd = w->depth();
    calls_.back().widgets.push_back(w);
    w->gatheredBy_ = Handle<Panel>(this);
    w->gatherGen_ = gen_;
    w->callIndex_ = static_cast<uint32_t>(calls_.size() - 1);
    w->materialSeen_ = epoch;
  }
  callChanged_.assign(calls_.size(), 0);
  refilledAt_.assign(calls_.size(), 0);
}

void Panel::rebuild() { rebuildAll(); }

void Panel::rebuildAll() {
  std::vector<Panel*> ps = all();
  std::stable_sort(ps.begin(), ps.end(), [](Panel* a, Panel* b) { return a->depth() < b->depth(); });
  int queue = 3000;
  for (Panel* p : ps) {
    if (p->dirty_) p->gather();
    // StartAt moves the running number for later panels too, while Explicit gives all its calls
    // one number and uses none up. An automatic panel with two calls takes 3000 and 3001, a
    // StartAt 3100 panel with one call takes 3100, and the next automatic one starts at 3101.
    if (p->renderQueueMode == RenderQueueMode::StartAt) queue = p->startingRenderQueue;
    for (DrawCall& dc : p->calls_) {
      dc.renderQueue = p->renderQueueMode == RenderQueueMode::Explicit ? p->startingRenderQueue : queue++;
    }
  }
}

std::vector<Panel*> Panel::all() {
  std::vector<Panel*> out;
  auto& r = registry();
  r.erase(std::remove_if(r.begin(), r.end(), [](const Handle<Panel>& h) { return !h; }), r.end());
  for (auto& h : r)
    if (h->isActiveAndEnabled()) out.push_back(h.get());
  return out;
}

void Panel::onEnable() {
  auto& r = registry();
  // The entry outlives a disable, so enabling again must not add a second one.
  if (std::find(r.begin(), r.end(), Handle<Panel>(this)) == r.end()) r.push_back(this);
  dirty_ = true;
}
void Panel::onDisable() {
  calls_.clear();
  changedCalls_.clear();
  callChanged_.clear();
  refilledAt_.clear();
  // A fresh number makes the notes left on widgets stale, so holds() denies them although the
  // widgets were not touched.
  gen_ = ++g_gathers;
}
void Panel::onDestroy() {
  auto& r = registry();
  r.erase(std::remove(r.begin(), r.end(), Handle<Panel>(this)), r.end());
}
void Panel::lateUpdate() {
  if (dirty_) rebuildAll();
  if (!changedCalls_.empty()) refill();
}

}  // namespace engine
