#pragma once
// Graph and node references as values: Lua and messages see an opaque object while the graph or
// node is there, and null once it is gone.
#include <memory>

#include "engine/core/ClassDesc.h"
#include "engine/nav/NavGraph.h"

namespace engine {

template <class R>
struct NavRefBox : Opaque {
  explicit NavRefBox(R r) : ref(r) {}
  R ref;
  const char* typeName() const override {
    if constexpr (std::is_same_v<R, NavGraphRef>) return "NavGraph";
    else return "NavNode";
  }
};

template <class R>
struct NavRefTraits {
  static constexpr FieldKind kind = FieldKind::Other;
  static Value to(const R& r) {
    if (!r) return {};
    return Value(std::shared_ptr<Opaque>(std::make_shared<NavRefBox<R>>(r)));
  }
  static R from(const Value& v) {
    auto* box = v.isOpaque() ? dynamic_cast<NavRefBox<R>*>(v.asOpaque().get()) : nullptr;
    return box ? box->ref : R();
  }
};

template <>
struct ValueTraits<NavGraphRef> : NavRefTraits<NavGraphRef> {};
template <>
struct ValueTraits<NavNodeRef> : NavRefTraits<NavNodeRef> {};

}  // namespace engine
