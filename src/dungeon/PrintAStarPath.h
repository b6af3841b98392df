#pragma once
// The path display for debugging: a pool of marker spheres, made once, moved onto the points of
// each planned path ("PrintPath") and parked out of sight before the next search ("ResetAllSphere").
#include <vector>

#include "engine/core/Component.h"

namespace tessar {

// Marks a pooled sphere of the path display as placed.
class SphereIdent : public engine::Component {
  ENGINE_CLASS(SphereIdent, engine::Component)

 public:
  static void describe(engine::ClassBuilder<SphereIdent>& b);
  bool m_IsUsing = false;
};

class PrintAStarPath : public engine::Component {
  ENGINE_CLASS(PrintAStarPath, engine::Component)

 public:
  static void describe(engine::ClassBuilder<PrintAStarPath>& b);
  static constexpr const char* kSphereAsset = "Test/Sphere";
  std::vector<engine::Handle<engine::SceneObject>> m_SphereList;
  int32_t m_SphereTotal = 30;
  static bool m_IsPrintPath;

  void start() override;
  // The points of a path, in order (a list of vectors); stops at the first point without a sphere.
  void PrintPath(const engine::Value& points);
  engine::SceneObject* GetOneSphere();
  void ResetAllSphere();
};

}  // namespace tessar
