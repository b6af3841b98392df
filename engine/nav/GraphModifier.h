#pragma once
// A component told about scans and graph updates while it is enabled. Subclasses that override
// onEnable or onDisable call the base's so that registration stays right.
#include <vector>

#include "engine/core/Component.h"

namespace engine {

class GraphModifier : public Component {
  ENGINE_CLASS(GraphModifier, Component)

 public:
  void onEnable() override;
  void onDisable() override;

  virtual void onPreScan() {}
  virtual void onPostScan() {}
  virtual void onLatePostScan() {}
  virtual void onPostCacheLoad() {}
  virtual void onGraphsPreUpdate() {}
  virtual void onGraphsPostUpdate() {}

  // The enabled modifiers, in the order they were enabled.
  static std::vector<GraphModifier*> registered();
};

}  // namespace engine
