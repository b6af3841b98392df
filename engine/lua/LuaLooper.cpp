/*
 * Forwards engine phases to Lua event lists. setState registers one hook per phase, and each hook
 * calls fire, which looks up the list by name and calls its Fire function under pcall. The hooks
 * hold a handle to the looper and check it on each run, and the shared core tells fire when the
 * state has closed.
 */
#include "engine/lua/LuaLooper.h"

#include <lua.hpp>

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/core/Time.h"
#include "engine/lua/LuaState.h"
#include "engine/lua/LuaValue.h"

namespace engine::lua {

Looper::~Looper() { stop(); }

void Looper::fire(EventList& e, const ValueArray& args) {
  lua_State* L = core_ ? core_->L : nullptr;
  if (!L) return;
  int top = lua_gettop(L);
  ensureStack(L, static_cast<int>(args.size()) + 6);
  pushPath(L, e.name);
  bool found = lua_istable(L, -1) && getField(L, -1, "Fire") && lua_isfunction(L, -1);
  if (!found) {
    lua_settop(L, top);
    if (!e.missingLogged) logError(std::string("Lua event list not found: ") + e.name);
    e.missingLogged = true;
    return;
  }
  e.missingLogged = false;
  // The list becomes the first argument, as in list:Fire(...), hence the + 1 in the argument count
  // below.
  lua_insert(L, -2);  // Fire, list
  for (auto& a : args) pushValue(L, a);
  std::string err;
  bool ok = pcall(L, static_cast<int>(args.size()) + 1, 0, &err, e.label);
  lua_settop(L, top);
  if (!ok) throw LuaError(err);
}

void Looper::setState(State* state) {
  stop();
  if (!state || !state->isOpen()) return;
  core_ = state->core();
  for (EventList* e : {&frame_, &endOfFrame_, &physicsStep_}) {
    e->missingLogged = false;
    // A missing list does not prevent the hooks: fire finds it once a script creates it, and
    // clears the flag so a later loss is logged again.
    if (!state->getTable(e->name, false)) {
      logError(std::string("Lua event list not found: ") + e->name);
      e->missingLogged = true;
    }
  }
  Handle<Looper> self(this);
  hooks_.push_back(Runtime::addHook(Phase::Update, [self] {
    if (Looper* l = self.get()) l->fire(l->frame_, {Time::deltaTime(), Time::unscaledDeltaTime()});
  }));
  hooks_.push_back(Runtime::addHook(Phase::EndOfFrame, [self] {
    if (Looper* l = self.get()) l->fire(l->endOfFrame_, {});
  }));
  hooks_.push_back(Runtime::addHook(Phase::PhysicsStep, [self] {
    if (Looper* l = self.get()) l->fire(l->physicsStep_, {Time::fixedDeltaTime()});
  }));
}

void Looper::stop() {
  for (int id : hooks_) Runtime::removeHook(id);
  hooks_.clear();
  core_.reset();
}

}  // namespace engine::lua
