#pragma once
// Calls the functions of a named Lua module: Awake(sceneObject) on creation, Start when it
// starts, OnDestroy on destruction (then clears memory). A missing function is skipped.
#include <string>

#include "engine/core/Component.h"
#include "src/core/LuaPair.h"

namespace tessar {

class UILuaBehaviour : public engine::Component {
  ENGINE_CLASS(UILuaBehaviour, engine::Component)

 public:
  using Pair = LuaPair;
  static void describe(engine::ClassBuilder<UILuaBehaviour>& b);

  std::string m_luaModule;
  TransformList m_arrTransform;
  std::vector<Pair> m_arrPair;
  TransformMap m_dicTransform;

  engine::SceneObject* GetTransform(int index);
  engine::SceneObject* GetTransform(const std::string& key);

  void awake() override;
  void start() override;
  void onDestroy() override;
};

}  // namespace tessar
