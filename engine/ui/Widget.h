#pragma once
// The base of everything the toolkit lays out: a rectangle with a pivot, a depth that orders its
// drawing inside its panel, a colour and alpha, optional anchors to other rectangles' edges, and a
// changed mark that makes its panel gather its draw calls again.
#include <array>
#include <string>

#include "engine/core/Component.h"

namespace engine {

class Panel;
struct DrawCall;

enum class Pivot { TopLeft, Top, TopRight, Left, Center, Right, BottomLeft, Bottom, BottomRight };

// (x, y) of the pivot inside the rectangle: 0 left/bottom, 0.5 centre, 1 right/top.
Vec2 pivotFactors(Pivot p);

// One edge anchor: the edge sits at target's (left..right or bottom..top) lerp by `relative`,
// plus `absolute` units.
struct AnchorPoint {
  Handle<SceneObject> target;
  float relative = 0;
  float absolute = 0;
  bool isSet() const { return bool(target); }
  void set(SceneObject* t, float rel, float abs) {
    target = t;
    relative = rel;
    absolute = abs;
  }
};

// Aligned so that the block below shares one cache line.
class alignas(64) Widget : public Component {
  ENGINE_CLASS(Widget, Component)

  // What a change reads and writes, first and together in one line: with thousands of widgets a
  // change finds them out of the cache.
  Color color_{};
  mutable Handle<Panel> panel_;
  uint64_t gatherGen_ = 0;  // the gather that put it in draw call `callIndex_` (gathers are numbered across panels)
  uint64_t changedAt_ = 0;  // a refill of its draw call after this clears the changed mark
  // The name epoch at which its material last matched its draw call's; 0 when it may have moved.
  uint64_t materialSeen_ = 0;
  uint32_t callIndex_ = 0;
  bool changed_ = true;
  mutable bool panelKnown_ = false;
  bool materialAlwaysChecked_ = false;

 public:
  static void describe(ClassBuilder<Widget>& b);

  int depth() const { return depth_; }
  void setDepth(int d);
  Pivot pivot() const { return pivot_; }
  void setPivot(Pivot p);
  float width() const { return width_; }
  float height() const { return height_; }
  void setWidth(float w);
  void setHeight(float h);
  void setSize(float w, float h);
  Color color() const { return color_; }
  void setColor(const Color& c);
  float alpha() const { return color_.a; }
  void setAlpha(float a);
  // Own alpha times the alpha of the enclosing widgets and panel.
  float finalAlpha() const;

  AnchorPoint leftAnchor, rightAnchor, bottomAnchor, topAnchor;
  bool isAnchored() const;
  // Anchors all four edges to target's rectangle with the given absolute offsets (relative 0/1).
  void setAnchor(SceneObject* target, float left, float bottom, float right, float top);
  void updateAnchors();

  // (left, bottom, right, top) in the widget's own local space.
  Vec4 localRect() const;
  // Corners in world space: bottom-left, top-left, top-right, bottom-right.
  std::array<Vec3, 4> worldCorners() const;

  // The changed mark: set by every visible change; the panel clears it when it refills the
  // widget's draw call. A change that keeps the widget's material only refills that call; one
  // of depth, material or membership makes the panel gather again.
  void markChanged();
  bool changed() const;
  void clearChanged() { changed_ = false; }
  // Tells the widget that it moved to another parent: it looks up its panel again.
  void parentChanged();

  Panel* panel() const;
  const DrawCall* drawCall() const;  // null without a panel or without geometry
  int renderQueue() const;           // -1 without a draw call

  // Widgets with geometry get a draw call; their material name groups them.
  virtual bool hasGeometry() const { return false; }
  // Made of the widget's own fields and the names of objects it refers to: a change compares it
  // with its draw call's only after a setter said it moved or an object was renamed or destroyed.
  virtual std::string materialName() const { return {}; }

  void onEnable() override;
  void onDisable() override;
  void update() override;
  void onDestroy() override;

 protected:
  int depth_ = 0;
  Pivot pivot_ = Pivot::Center;
  float width_ = 100, height_ = 100;

  // A setter of what the material is made of: the next change compares it.
  void materialChanged() {
    materialSeen_ = 0;
    markChanged();
  }
  // For a widget whose material reads a field written without a setter (a label's font name):
  // every change compares it.
  void checkMaterialOnEveryChange() { materialAlwaysChecked_ = true; }

 private:
  friend class Panel;
  void markRegroup();  // changed in a way that may move it to another draw call
  uint64_t lastTransform_ = 0;
  Handle<Panel> gatheredBy_;  // the panel of `gatherGen_`
};

// The rectangle of any object that has one (a widget or a panel), in world corners; false when the
// object has neither.
bool worldRectOf(SceneObject* obj, std::array<Vec3, 4>& corners);

}  // namespace engine
