/*
 * Keeps one list of handles to the enabled modifiers, which enabling and disabling edit and
 * registered() turns into pointers.
 */
#include "engine/nav/GraphModifier.h"

#include <algorithm>

namespace engine {
namespace {
std::vector<Handle<GraphModifier>>& table() {
  static std::vector<Handle<GraphModifier>> t;
  return t;
}
}  // namespace

void GraphModifier::onEnable() {
  auto& t = table();
  if (std::find(t.begin(), t.end(), Handle<GraphModifier>(this)) == t.end()) t.emplace_back(this);
}

void GraphModifier::onDisable() {
  auto& t = table();
  t.erase(std::remove(t.begin(), t.end(), Handle<GraphModifier>(this)), t.end());
}

std::vector<GraphModifier*> GraphModifier::registered() {
  auto& t = table();
  // Handles whose object is gone are removed from the list first, so callers get no null pointers.
  t.erase(std::remove_if(t.begin(), t.end(), [](auto& h) { return !h.get(); }), t.end());
  std::vector<GraphModifier*> out;
  for (auto& h : t) out.push_back(h.get());
  return out;
}

}  // namespace engine
