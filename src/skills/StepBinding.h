#pragma once
// The step operations a kind overrides, bound for Lua under their own names: play, update and
// interrupt, and the release for a kind that owns instances.
#include "engine/lua/LuaBind.h"

namespace tessar::skills {

template <bool WithRelease = true, class S>
void bindStepOps(engine::ClassBuilder<S>& b) {
  using engine::lua::method;
  b.lua("OnPlay", method<&S::OnPlay>);
  if constexpr (WithRelease) b.lua("OnRelease", method<&S::OnRelease>);
  b.lua("Interrupt", method<&S::Interrupt>);
  b.lua("OnUpdate", method<&S::OnUpdate>);
}

}  // namespace tessar::skills
