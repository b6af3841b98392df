#pragma once
// The 32 named layers of the project: a name<->index table and layer masks.
#include <initializer_list>
#include <string>

namespace engine {

class Layers {
 public:
  static constexpr int kCount = 32;
  // -1 for an unknown or empty name.
  static int nameToLayer(const std::string& name);
  // Empty for an unnamed or out-of-range index.
  static std::string layerToName(int layer);
  // Names an index; false when the index is out of range.
  static bool setLayerName(int layer, const std::string& name);
  // A mask of the named layers; unknown names add nothing.
  static unsigned mask(std::initializer_list<std::string> names);
  static unsigned maskOf(int layer) { return layer >= 0 && layer < kCount ? 1u << layer : 0u; }
  // Back to the built-in names.
  static void reset();
};

}  // namespace engine
