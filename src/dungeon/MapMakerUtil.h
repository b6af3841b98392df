#pragma once
// Helpers the map makers' files share: folders, small list and tree walks, socket matching, and
// typed reads of the key/value store (a value of another kind reads as absent).
#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/SceneObject.h"
#include "src/dungeon/MapRecords.h"

namespace tessar::map_util {

inline constexpr const char* kRoomPrefabPath = "Arts/Level/Room";
inline constexpr const char* kRoomSpawnPath = "Config/Design/Level/Room";
inline constexpr const char* kRoomMapPath = "Config/Level/MapRoom";
inline constexpr const char* kDoorPrefabPath = "Arts/Level/Room";

inline int sockets(const MapRoom* r) { return r ? int(r->m_joinPoints.size()) : 0; }

inline float wrapHalfTurn(float a) {
  if (a > 180) a -= 360;
  if (a < -180) a += 360;
  return a;
}

template <class T>
void eraseFirst(std::vector<engine::Strong<T>>& list, const T* x) {
  auto it = std::find_if(list.begin(), list.end(), [x](const engine::Strong<T>& e) { return e.get() == x; });
  if (it != list.end()) list.erase(it);
}

// A node before its children, the children in list order; iterative, so deep trees are fine.
template <class F>
void forEachPreOrder(const engine::Strong<MapNode>& root, F&& f) {
  std::vector<engine::Strong<MapNode>> open;
  if (root) open.push_back(root);
  while (!open.empty()) {
    engine::Strong<MapNode> n = open.back();
    open.pop_back();
    f(n);
    for (auto it = n->m_children.rbegin(); it != n->m_children.rend(); ++it)
      if (*it) open.push_back(*it);
  }
}

std::string localDateTime();
std::vector<std::string> split(const std::string& s, char sep);
std::optional<int32_t> prefInt(const std::string& key);
std::optional<float> prefFloat(const std::string& key);
std::optional<std::string> prefText(const std::string& key);
std::optional<engine::Vec3> prefVec3(const std::string& key);
std::optional<engine::Quat> prefQuat(const std::string& key);

// Socket objects of a room ("Join"'s children): the first within `within` of a local position,
// or at it (squared distance below 1e-10).
engine::SceneObject* socketNear(const engine::SceneObject* room, const engine::Vec3& localPos, float within = 0.1f);
bool samePosition(const engine::Vec3& a, const engine::Vec3& b);
engine::SceneObject* socketAt(const engine::SceneObject* room, const engine::Vec3& localPos);

}  // namespace tessar::map_util
