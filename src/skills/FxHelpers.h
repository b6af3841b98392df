#pragma once
// The sector outline of the damage step's range display. The other small components of effect
// and UI templates are in FxComponents.h.
#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {
class LineRenderer;
}

namespace tessar {

class DrawTool : public engine::Component {
  ENGINE_CLASS(DrawTool, engine::Component)

 public:
  // The line renderer of t's object, added when missing; widths 0.1.
  static engine::LineRenderer* GetLineRenderer(engine::SceneObject* t);
  // 100 vertices: the centre, the arc from -angle/2 to +angle/2 about t's forward, the centre.
  static void DrawSector(engine::SceneObject* t, const engine::Vec3& center, float angle, float radius);
};

}  // namespace tessar
