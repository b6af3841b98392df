#pragma once
// The battle's one action manager: the gate decides whether an actor may take a request, the
// switch performs it. States are made through one table by type, filled by the states' own code.
#include <functional>
#include <map>

#include "engine/core/Shared.h"
#include "engine/core/Value.h"
#include "src/battle/ActionBase.h"

namespace tessar {

class ActionMrg : public engine::SharedObject {
  ENGINE_CLASS(ActionMrg, engine::SharedObject)

 public:
  static void describe(engine::ClassBuilder<ActionMrg>& b) { b.hiddenFromLua(); }
  // Makes a state object of its class; its doStart runs after, in create().
  using Factory = std::function<engine::Strong<ActionBase>(Actor* actor, ActionType type)>;

  // Registers the class made for a type; returns the factory it replaced (empty when none).
  static Factory registerState(ActionType type, Factory f);
  template <class T>
  static Factory registerState(ActionType type) {
    return registerState(type, [](Actor* a, ActionType t) { return engine::Strong<ActionBase>(new T(a, t)); });
  }
  static bool hasState(int type);
  // Back to the battle's own states (types 1 to 11).
  static void resetStates();
  // Makes a state: fields set, then its doStart with the parameters, then the layer masks.
  static engine::Strong<ActionBase> create(Actor* actor, ActionType type, const engine::ValueArray& param);

  void dispatchAction(Actor* actor, ActionType eType, const engine::ValueArray& param);
  void addAction(Actor* actor, ActionType eType, const engine::ValueArray& param) { dispatchAction(actor, eType, param); }
  bool prevDealAction(Actor* actor, ActionType eType, const engine::ValueArray& param);
  void transStatus(Actor* actor, ActionType eType, const engine::ValueArray& param);

  // The skill id of an Attack request: element 0 read as text, parsed as a 32-bit integer.
  static bool attackSkillId(const engine::ValueArray& param, int32_t& id);
};

}  // namespace tessar
