#pragma once
// Calls module.func(param) in Lua when the hero (the object named "player") enters the trigger;
// func "hideSelf" deactivates this object instead.
#include <string>

#include "engine/core/Component.h"

namespace tessar {

class TriggerCallLuaMethod : public engine::Component {
  ENGINE_CLASS(TriggerCallLuaMethod, engine::Component)

 public:
  static void describe(engine::ClassBuilder<TriggerCallLuaMethod>& b);

  std::string module;
  std::string func;
  std::string param;

  void onTriggerEnter(engine::Collider* other) override;
};

}  // namespace tessar
