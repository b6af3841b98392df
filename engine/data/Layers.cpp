#include "engine/data/Layers.h"

#include <array>

namespace engine {
namespace {
std::array<std::string, Layers::kCount> defaults() {
  std::array<std::string, Layers::kCount> t;
  t[0] = "Default";
  t[1] = "TransparentFX";
  t[2] = "Ignore Raycast";
  t[4] = "Water";
  t[5] = "UI";
  // The game's own layers.
  t[8] = "walkable";
  t[9] = "Monster";
  t[10] = "Player";
  t[11] = "Entity";
  t[12] = "Pvp";
  // The home base: floor cells hit by the placement rays, and the entities picked by touch.
  t[13] = "FloorTile";
  t[14] = "HomeEntity";
  // Dungeon scenery that turns see-through when it stands between the hero and the camera.
  t[15] = "Obstruct";
  return t;
}
std::array<std::string, Layers::kCount>& table() {
  static std::array<std::string, Layers::kCount> t = defaults();
  return t;
}
}  // namespace

int Layers::nameToLayer(const std::string& name) {
  if (name.empty()) return -1;
  auto& t = table();
  for (int i = 0; i < kCount; ++i)
    if (t[i] == name) return i;
  return -1;
}

std::string Layers::layerToName(int layer) {
  if (layer < 0 || layer >= kCount) return {};
  return table()[layer];
}

bool Layers::setLayerName(int layer, const std::string& name) {
  if (layer < 0 || layer >= kCount) return false;
  table()[layer] = name;
  return true;
}

unsigned Layers::mask(std::initializer_list<std::string> names) {
  unsigned m = 0;
  for (auto& n : names) m |= maskOf(nameToLayer(n));
  return m;
}

void Layers::reset() { table() = defaults(); }

}  // namespace engine
