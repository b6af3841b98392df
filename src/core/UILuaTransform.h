#pragma once
// Gives Lua named access to the parts of an object; no Lua calls of its own.
#include "engine/core/Component.h"
#include "src/core/LuaPair.h"

namespace tessar {

class UILuaTransform : public engine::Component {
  ENGINE_CLASS(UILuaTransform, engine::Component)

 public:
  using Pair = LuaPair;
  static void describe(engine::ClassBuilder<UILuaTransform>& b);

  TransformList m_arrTransform;
  std::vector<Pair> m_arrPair;
  TransformMap m_dicTransform;

  engine::SceneObject* GetTransform(int index);
  engine::SceneObject* GetTransform(const std::string& key);

  void awake() override;
};

}  // namespace tessar
