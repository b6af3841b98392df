#include "engine/lua/LuaLooper.h"

#include <lua.hpp>

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/core/Time.h"
#include "engine/lua/LuaState.h"
#include "engine/lua/LuaValue.h"

namespace engine::lua {

Looper::~Looper() { stop(); }

Looper::EventList Looper::find(State* state, const char* name) {
  EventList e;
  e.list = state->getTable(name, false);
  if (e.list) e.fire = functionOf(e.list.get("Fire"));
  if (!e.fire) logError(std::string("Lua event list not found: ") + name);
  return e;
}

void Looper::fire(const EventList& e, const ValueArray& args) {
  lua_State* L = e.fire.state();
  if (!L) return;
  int top = lua_gettop(L);
  ensureStack(L, static_cast<int>(args.size()) + 4);
  e.fire.push(L);
  e.list.push(L);
  for (auto& a : args) pushValue(L, a);
  std::string err;
  bool ok = pcall(L, static_cast<int>(args.size()) + 1, 0, &err);
  lua_settop(L, top);
  if (!ok) throw LuaError(err);
}

void Looper::setState(State* state) {
  stop();
  if (!state || !state->isOpen()) return;
  frame_ = find(state, "FrameEvent");
  endOfFrame_ = find(state, "EndOfFrameEvent");
  physicsStep_ = find(state, "PhysicsStepEvent");
  Handle<Looper> self(this);
  hooks_.push_back(Runtime::addHook(Phase::Update, [self] {
    if (Looper* l = self.get()) fire(l->frame_, {Time::deltaTime(), Time::unscaledDeltaTime()});
  }));
  hooks_.push_back(Runtime::addHook(Phase::EndOfFrame, [self] {
    if (Looper* l = self.get()) fire(l->endOfFrame_, {});
  }));
  hooks_.push_back(Runtime::addHook(Phase::PhysicsStep, [self] {
    if (Looper* l = self.get()) fire(l->physicsStep_, {Time::fixedDeltaTime()});
  }));
}

void Looper::stop() {
  for (int id : hooks_) Runtime::removeHook(id);
  hooks_.clear();
  frame_ = {};
  endOfFrame_ = {};
  physicsStep_ = {};
}

}  // namespace engine::lua
