#pragma once
// The main camera's global fog image effect as data: switched by enabling the component, with the
// colour the fog is drawn in.
#include "engine/core/Component.h"

namespace engine {

class GlobalFog : public Component {
  ENGINE_CLASS(GlobalFog, Component)

 public:
  static void describe(ClassBuilder<GlobalFog>& b) { b.field("fogColor", &GlobalFog::fogColor); }
  Color fogColor{0.5f, 0.5f, 0.5f, 1};
};

}  // namespace engine
