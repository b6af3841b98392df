#pragma once
// The concrete tweens: position, scale, alpha, rotation and colour.
#include "engine/ui/Tween.h"

namespace engine {

class PositionTween : public Tween {
  ENGINE_CLASS(PositionTween, Tween)

 public:
  static void describe(ClassBuilder<PositionTween>& b);
  Vec3 from{0}, to{0};
  bool worldSpace = false;
  Vec3 value() const;
  void setValue(const Vec3& v);
  void setStartToCurrentValue() override { from = value(); }
  void setEndToCurrentValue() override { to = value(); }
  // Gets or adds the tween on obj and plays it from the current position to pos.
  static PositionTween* begin(SceneObject* obj, float duration, const Vec3& pos, bool worldSpace = false);

 protected:
  void onUpdate(float v, bool finished) override;
};

class ScaleTween : public Tween {
  ENGINE_CLASS(ScaleTween, Tween)

 public:
  static void describe(ClassBuilder<ScaleTween>& b);
  Vec3 from{1}, to{1};
  bool updateTable = false;  // ask the table above to lay out again at each step
  Vec3 value() const;
  void setValue(const Vec3& v);
  void setStartToCurrentValue() override { from = value(); }
  void setEndToCurrentValue() override { to = value(); }
  static ScaleTween* begin(SceneObject* obj, float duration, const Vec3& scale);

 protected:
  void onUpdate(float v, bool finished) override;
};

class AlphaTween : public Tween {
  ENGINE_CLASS(AlphaTween, Tween)

 public:
  static void describe(ClassBuilder<AlphaTween>& b);
  float from = 1, to = 1;
  float value() const;  // the widget's (else the panel's) alpha
  void setValue(float a);
  void setStartToCurrentValue() override { from = value(); }
  void setEndToCurrentValue() override { to = value(); }
  static AlphaTween* begin(SceneObject* obj, float duration, float alpha);

 protected:
  void onUpdate(float v, bool finished) override;
};

class RotationTween : public Tween {
  ENGINE_CLASS(RotationTween, Tween)

 public:
  static void describe(ClassBuilder<RotationTween>& b);
  Vec3 from{0}, to{0};  // local Euler angles, degrees
  Vec3 value() const;
  void setValue(const Vec3& euler);
  void setStartToCurrentValue() override { from = value(); }
  void setEndToCurrentValue() override { to = value(); }
  static RotationTween* begin(SceneObject* obj, float duration, const Vec3& euler);

 protected:
  void onUpdate(float v, bool finished) override;
};

class ColorTween : public Tween {
  ENGINE_CLASS(ColorTween, Tween)

 public:
  static void describe(ClassBuilder<ColorTween>& b);
  Color from{}, to{};
  Color value() const;  // of the widget on the object
  void setValue(const Color& c);
  void setStartToCurrentValue() override { from = value(); }
  void setEndToCurrentValue() override { to = value(); }
  static ColorTween* begin(SceneObject* obj, float duration, const Color& c);

 protected:
  void onUpdate(float v, bool finished) override;
};

}  // namespace engine
