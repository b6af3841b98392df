#pragma once
// Springs ease an object (or a scroll view's panel) towards a target each frame and snap once
// close, then call their finish callback. They run on real time unless told otherwise.
#include <functional>

#include "engine/core/Component.h"

namespace engine {

// Fraction of the remaining distance covered in dt seconds at the given strength.
float springFactor(float strength, float dt);

class PositionSpring : public Component {
  ENGINE_CLASS(PositionSpring, Component)

 public:
  static void describe(ClassBuilder<PositionSpring>& b);
  Vec3 target{0};
  float strength = 10;
  bool worldSpace = false;
  bool ignoreTimeScale = true;
  std::function<void()> onFinished;

  static PositionSpring* begin(SceneObject* obj, const Vec3& pos, float strength);
  static PositionSpring* current();
  void update() override;
};

class PanelSpring : public Component {
  ENGINE_CLASS(PanelSpring, Component)

 public:
  static void describe(ClassBuilder<PanelSpring>& b);
  Vec3 target{0};  // the panel object's local position
  float strength = 10;
  std::function<void()> onFinished;

  static PanelSpring* begin(SceneObject* panelObj, const Vec3& pos, float strength);
  static PanelSpring* current();
  void update() override;
};

}  // namespace engine
