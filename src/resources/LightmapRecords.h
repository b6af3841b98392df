/*
 * Turns loosely typed values into vectors, colours and handles, filling gaps with defaults so that
 * short records still load. The readers build on items and at, which accept a value that is no
 * array; findOrAppend serves the merging of lightmap lists.
 */
#pragma once
// Reading the lightmap components' records, which templates hold as arrays of values.
#include "engine/core/Value.h"
#include "engine/render/Lighting.h"
#include "engine/render/Renderer.h"

namespace tessar::lightmap_records {

inline const engine::ValueArray& items(const engine::Value& v) {
  static const engine::ValueArray none;
  return v.isArray() ? v.asArray() : none;
}
// An index past the end, or a value that is no array, gives an empty value.
inline engine::Value at(const engine::Value& v, size_t i) {
  auto& a = items(v);
  return i < a.size() ? a[i] : engine::Value();
}
inline float number(const engine::Value& v, float fallback = 0) { return v.isNumber() ? float(v.asNumber()) : fallback; }
inline engine::Vec4 vec4(const engine::Value& v) {
  if (v.is<engine::Vec4>()) return v.asVec4();
  // Missing parts give scale 1 and offset 0: [2] reads as (2, 1, 0, 0).
  return {number(at(v, 0), 1), number(at(v, 1), 1), number(at(v, 2)), number(at(v, 3))};
}
inline engine::Value vec4Value(const engine::Vec4& v) { return engine::Value(engine::ValueArray{v.x, v.y, v.z, v.w}); }
inline engine::Color color(const engine::Value& v) {
  if (v.is<engine::Color>()) return v.asColor();
  // Missing channels read as 1, so an absent colour is opaque white.
  return {number(at(v, 0), 1), number(at(v, 1), 1), number(at(v, 2), 1), number(at(v, 3), 1)};
}
template <class T>
engine::Handle<T> handle(const engine::Value& v) {
  return engine::Handle<T>(v.asObjectOf<T>());
}

// Finds the entry with this colour map and directional map (the last match wins) or appends one.
inline int findOrAppend(std::vector<engine::LightmapEntry>& list, engine::Texture2D* far, engine::Texture2D* near) {
  int found = -1;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].color.get() == far && list[i].directional.get() == near) found = int(i);
  if (found >= 0) return found;
  list.push_back({engine::Handle<engine::Texture2D>(far), engine::Handle<engine::Texture2D>(near)});
  return int(list.size()) - 1;
}

}  // namespace tessar::lightmap_records
