/*
 * Outlines a sector with a line renderer as a closed fan whose first and last points are the
 * centre; a null object draws nothing.
 */
#include "src/skills/FxHelpers.h"

#include "engine/render/Renderer.h"

namespace tessar {

using engine::Vec3;

engine::LineRenderer* DrawTool::GetLineRenderer(engine::SceneObject* t) {
  if (!t) return nullptr;
  auto* line = t->getOrAddComponent<engine::LineRenderer>();
  line->startWidth = 0.1f;
  line->endWidth = 0.1f;
  return line;
}

void DrawTool::DrawSector(engine::SceneObject* t, const Vec3& center, float angle, float radius) {
  engine::LineRenderer* line = GetLineRenderer(t);
  if (!line) return;
  constexpr int kCount = 100;
  std::vector<Vec3> pts(kCount, center);
  Vec3 fwd = t->forward();
  for (int i = 1; i < kCount - 1; ++i) {
    // The 98 arc points span 97 gaps, so both edges are included: an angle of 97 gives -48.5 at i
    // = 1 and +48.5 at i = 98.
    float theta = -angle / 2 + float(i - 1) * angle / float(kCount - 3);
    pts[size_t(i)] = center + (engine::angleAxis(theta, Vec3(0, 1, 0)) * fwd) * radius;
  }
  line->setPositions(std::move(pts));
}

}  // namespace tessar
