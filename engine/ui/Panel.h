#pragma once
// A panel gathers the widgets below it (down to the next panel) into draw calls: widgets sorted by
// depth, neighbours of the same material sharing one call. Every draw call has a render queue;
// panels are numbered by their own depth. A panel may clip its widgets to a rectangle.
#include <array>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine {

class Widget;
class Panel;

struct DrawCall {
  Panel* panel = nullptr;
  std::string material;
  int renderQueue = 0;
  int depthStart = 0, depthEnd = 0;
  std::vector<Handle<Widget>> widgets;
};

enum class Clipping { None, Rect, SoftRect };
enum class RenderQueueMode { Automatic, StartAt, Explicit };

class Panel : public Component {
  ENGINE_CLASS(Panel, Component)

 public:
  static void describe(ClassBuilder<Panel>& b);

  int depth() const { return depth_; }
  void setDepth(int d);
  float alpha() const { return alpha_; }
  void setAlpha(float a) { alpha_ = a; }
  float finalAlpha() const;

  RenderQueueMode renderQueueMode = RenderQueueMode::Automatic;
  int startingRenderQueue = 3000;

  Clipping clipping = Clipping::None;
  Vec4 clipRegion{0, 0, 300, 200};  // centre x, centre y, width, height (local units)
  Vec2 clipOffset{0, 0};
  Vec2 clipSoftness{4, 4};
  // The clip rectangle as (left, bottom, right, top) in the panel's local space, offset applied.
  Vec4 localClipRect() const;
  std::array<Vec3, 4> worldCorners() const;
  // Whether a world point lies inside the clip rectangle (always true without clipping).
  bool isVisible(const Vec3& worldPoint) const;
  bool isVisible(const Widget& w) const;  // any part of the widget inside the rectangle

  // Dirty: the draw calls must be gathered again, or some must be refilled.
  void setDirty() { dirty_ = true; }
  bool dirty() const { return dirty_ || !changedCalls_.empty(); }
  // A widget changed: refills its draw call only, unless it is not in one or its material moved.
  void noteChanged(Widget* w);
  const std::vector<DrawCall>& drawCalls();
  const DrawCall* drawCallOf(const Widget* w);  // by the widget's own note, not a search
  // Whether the widget's draw call was refilled after its last change (without bringing the
  // panel up to date).
  bool refilledSince(const Widget& w) const;
  // Orders changes and refills across panels.
  static uint64_t nextStamp() { return ++s_stamps; }
  // Gathers the draw calls now and renumbers the render queues of every panel.
  void rebuild();
  static void rebuildAll();
  static std::vector<Panel*> all();

  void onEnable() override;
  void onDisable() override;
  void lateUpdate() override;
  void onDestroy() override;

 private:
  void gather();
  void refill();
  bool holds(const Widget& w) const;  // w is in one of the calls of this panel's last gather
  int depth_ = 0;
  float alpha_ = 1;
  bool dirty_ = true;
  uint64_t gen_ = 0;  // counts gathers, so widgets can tell a note from an old gather
  std::vector<DrawCall> calls_;
  // Per draw call: noted as changed, and the stamp of its last refill.
  std::vector<uint32_t> changedCalls_;
  std::vector<uint8_t> callChanged_;  // bytes, not bits: a note tests and sets one
  std::vector<uint64_t> refilledAt_;
  static inline uint64_t s_stamps = 0;
};

}  // namespace engine
