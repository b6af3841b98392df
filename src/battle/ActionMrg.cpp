/*
 * Decides whether an actor may change its battle state and carries the change out. A request
 * enters through dispatchAction, passes the gate in prevDealAction and is performed by
 * transStatus, which ends the old state, builds the new one with create and makes it the actor's
 * m_curAction. The factories sit in one table shared by all managers, and the functions that look
 * a type up call registerDefaults first, so the built-in states are there by then.
 */
#include "src/battle/ActionMrg.h"

#include "engine/core/Log.h"
#include "src/battle/ActionIdle.h"
#include "src/battle/ActionAttack.h"
#include "src/battle/ActionMove.h"
#include "src/battle/ActionPoses.h"
#include "src/battle/ActionPursuit.h"
#include "src/battle/Actor.h"
#include "src/core/Util.h"

namespace tessar {

using engine::Strong;

namespace {
std::map<int, ActionMrg::Factory>& table() {
  // Built on first use, so a registration made during static initialisation finds the table ready.
  static std::map<int, ActionMrg::Factory> t;
  return t;
}
bool defaultsIn = false;
template <class T>
void addDefault(ActionType t) {
  if (!table().count(int(t))) table()[int(t)] = [](Actor* a, ActionType ty) { return Strong<ActionBase>(new T(a, ty)); };
}
// The battle's own states, once: a type a test registered or removed stays as it set it.
void registerDefaults() {
  if (defaultsIn) return;
  defaultsIn = true;
  addDefault<ActionIdle>(ActionType::Idle);
  addDefault<ActionMove>(ActionType::Move);
  addDefault<ActionPursuit>(ActionType::Pursuit);
  addDefault<ActionAttack>(ActionType::Attack);
  addDefault<ActionDead>(ActionType::Dead);
  addDefault<ActionRelive>(ActionType::Relive);
  addDefault<ActionEnter>(ActionType::Enter);
  addDefault<ActionOut>(ActionType::Out);
  addDefault<ActionIdle2>(ActionType::Idle2);
  addDefault<ActionPerform>(ActionType::Perform);
  addDefault<ActionMoveJoy>(ActionType::MoveJoy);
}
const char* typeName(ActionType t) {
  static const char* names[] = {"?", "Idle", "Move", "Pursuit", "Attack", "Dead", "Relive", "Enter", "Out", "Idle2", "Perform", "MoveJoy"};
  int i = int(t);
  return i >= 1 && i <= 11 ? names[i] : "unknown";
}
}  // namespace

// An absent type yields an empty old factory, and an empty f removes the type. Passing the
// returned factory back in therefore restores the earlier state of the entry.
ActionMrg::Factory ActionMrg::registerState(ActionType type, Factory f) {
  registerDefaults();
  Factory old = std::move(table()[int(type)]);
  if (f) table()[int(type)] = std::move(f);
  else table().erase(int(type));
  return old;
}

bool ActionMrg::hasState(int type) {
  registerDefaults();
  return table().count(type) != 0;
}

void ActionMrg::resetStates() {
  table().clear();
  defaultsIn = false;
  registerDefaults();
}

Strong<ActionBase> ActionMrg::create(Actor* actor, ActionType type, const engine::ValueArray& param) {
  registerDefaults();
  auto it = table().find(int(type));
  if (it == table().end() || !it->second) return {};
  Strong<ActionBase> s = it->second(actor, type);
  if (!s) return {};
  // The new state is not yet m_curAction while its doStart runs on this path; transStatus assigns
  // it after create returns.
  s->doStart(param);
  ActionBase::resolveLayerMasks();
  return s;
}

// Accepts whole numbers only: "12" gives 12, while "12.5", a null or an empty list gives false and
// leaves id untouched.
bool ActionMrg::attackSkillId(const engine::ValueArray& param, int32_t& id) {
  if (param.empty()) return false;
  const engine::Value& v = param[0];
  if (v.isNull()) return false;
  std::string text = v.toText();
  auto f = Util::ParseFloat(text);
  if (!f || *f != float(int64_t(*f)) || *f > 2147483647.f || *f < -2147483648.f) return false;
  id = int32_t(*f);
  return true;
}

void ActionMrg::dispatchAction(Actor* actor, ActionType eType, const engine::ValueArray& param) {
  if (!actor) return;
  if (prevDealAction(actor, eType, param)) transStatus(actor, eType, param);
}

bool ActionMrg::prevDealAction(Actor* actor, ActionType eType, const engine::ValueArray& param) {
  if (!actor->m_curAction) {
    engine::logWarning("[ActionMrg] " + actor->sceneObject()->name() + " has no current state; " + typeName(eType) +
                       " refused");
    return false;
  }
  ActionType cur = actor->m_curAction->m_actionType;
  // Only Relive leads out of Dead. A second Dead request is refused too, so the death steps do not
  // run twice.
  if (eType != ActionType::Relive && cur == ActionType::Dead) return false;
  switch (eType) {
    case ActionType::Idle: return cur != ActionType::Idle;
    case ActionType::Move:
    case ActionType::MoveJoy: return actor->canMove();
    case ActionType::Pursuit: return actor->canPursuit();
    case ActionType::Attack: {
      int32_t id = 0;
      if (!attackSkillId(param, id)) {
        engine::logWarning("[ActionMrg] Attack for " + actor->sceneObject()->name() +
                           " needs a whole skill id as its first parameter; refused");
        return false;
      }
      return actor->canAttack(id);
    }
    default: return true;
  }
}

void ActionMrg::transStatus(Actor* actor, ActionType eType, const engine::ValueArray& param) {
  // A strong reference keeps the old state alive until this function returns, even after
  // m_curAction has moved on.
  Strong<ActionBase> cur = actor->m_curAction;
  if (!cur) return;
  // A repeated type restarts the same object through doStart alone, without doEnd or playAnim, so
  // doStart must reset whatever a restart needs fresh.
  if (cur->m_actionType == eType) {
    if (eType == ActionType::Attack) {
      int32_t id = 0;
      if (attackSkillId(param, id)) actor->interruptCurSkill(id);
    }
    cur->doStart(param);
    return;
  }
  // The old state ends before the new one starts, so the new doStart has the last word on shared
  // flags: from Idle2 to Perform, _bCanBeHit turns true here and false again in create.
  cur->doEnd();
  if (eType == ActionType::Move || eType == ActionType::MoveJoy) actor->interruptCurSkill(0);
  int t = int(eType);
  Strong<ActionBase> next;
  if (t >= 1 && t <= 11) {
    next = create(actor, eType, param);
    if (!next) engine::logWarning(std::string("[ActionMrg] no state is registered for ") + typeName(eType) + "; the current state stays");
  }
  if (next) {
    // Assigned before playAnim because playAnim may itself ask for another state, as Pursuit's
    // does when it attacks at once.
    actor->m_curAction = next;
    next->playAnim();
  } else {
    cur->playAnim();
  }
}

}  // namespace tessar
