/*
 * Keeps Lua values reachable from native code through registry slots, and calls functions or
 * accesses table fields through them. Each valid Ref owns one slot and counts once in the core's
 * liveRefs; copying takes a new slot, while moving hands over the existing one. Calls and field
 * access leave the stack at its earlier height before they return or throw.
 */
#include "engine/lua/LuaRef.h"

#include <lua.hpp>

#include "engine/lua/LuaState.h"
#include "engine/lua/LuaValue.h"

namespace engine::lua {

Ref::Ref(lua_State* L, int index) {
  if (!L || lua_isnoneornil(L, index)) return;
  State* s = State::of(L);
  if (!s || !s->isOpen()) return;
  lua_pushvalue(L, index);
  ref_ = luaL_ref(L, LUA_REGISTRYINDEX);
  core_ = s->core();
  ++s->core()->liveRefs;
}

Ref::Ref(const Ref& other) {
  if (!other.valid()) return;
  lua_State* L = other.state();
  other.push(L);
  // The copy needs its own slot, because each Ref releases its slot in reset; sharing one would
  // free it twice.
  ref_ = luaL_ref(L, LUA_REGISTRYINDEX);
  core_ = other.core_;
  ++core_->liveRefs;
}

Ref& Ref::operator=(const Ref& other) {
  if (this != &other) {
    // Copying first means the old slot is released only after the new one has been taken.
    Ref copy(other);
    *this = std::move(copy);
  }
  return *this;
}

Ref::Ref(Ref&& other) noexcept : core_(std::move(other.core_)), ref_(other.ref_) {
  other.ref_ = LUA_NOREF;
  other.core_.reset();
}

Ref& Ref::operator=(Ref&& other) noexcept {
  if (this != &other) {
    // The current slot has to be released before ref_ is overwritten, or nothing could free it
    // later.
    reset();
    core_ = std::move(other.core_);
    ref_ = other.ref_;
    other.ref_ = LUA_NOREF;
    other.core_.reset();
  }
  return *this;
}

Ref::~Ref() { reset(); }

void Ref::reset() {
  if (ref_ != LUA_NOREF && ref_ != LUA_REFNIL) {
    // A closed state has nothing left to release.
    if (core_ && core_->L) {
      luaL_unref(core_->L, LUA_REGISTRYINDEX, ref_);
      --core_->liveRefs;
    }
  }
  ref_ = LUA_NOREF;
  core_.reset();
}

bool Ref::valid() const { return ref_ != LUA_NOREF && ref_ != LUA_REFNIL && core_ && core_->L; }

lua_State* Ref::state() const { return valid() ? core_->L : nullptr; }

bool Ref::push(lua_State* L) const {
  if (!valid()) {
    lua_pushnil(L);
    return false;
  }
  // Slot numbers belong to one registry, so L must be the referenced state or one of its
  // coroutines.
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref_);
  return true;
}

int Ref::luaType() const {
  lua_State* L = state();
  if (!L) return LUA_TNIL;
  push(L);
  int t = lua_type(L, -1);
  lua_pop(L, 1);
  return t;
}

// Pushes the function and its arguments and runs them protected; the results lie above `top`.
static void runProtected(const Function& f, lua_State* L, const ValueArray& args, int nresults, int top,
                         const char* label) {
  ensureStack(L, static_cast<int>(args.size()) + 6);
  f.push(L);
  for (auto& a : args) pushValue(L, a);
  std::string err;
  if (!pcall(L, static_cast<int>(args.size()), nresults, &err, label)) {
    lua_settop(L, top);
    throw LuaError(err);
  }
}

ValueArray Function::call(const ValueArray& args, const char* label) const {
  lua_State* L = state();
  if (!L) throw LuaError("call into a closed Lua state");
  int top = lua_gettop(L);
  runProtected(*this, L, args, LUA_MULTRET, top, label);
  // Results sit just above the saved height: with top at 4 and a new height of 6, n is 2 and they
  // are read from 5 and 6.
  int n = lua_gettop(L) - top;
  ValueArray out;
  out.reserve(n);
  for (int i = 1; i <= n; ++i) out.push_back(toValue(L, top + i));
  lua_settop(L, top);
  return out;
}

void Function::callVoid(const ValueArray& args, const char* label) const {
  lua_State* L = state();
  if (!L) throw LuaError("call into a closed Lua state");
  int top = lua_gettop(L);
  runProtected(*this, L, args, 0, top, label);
  lua_settop(L, top);
}

Value Table::get(const std::string& field) const {
  lua_State* L = state();
  if (!L) return {};
  push(L);
  std::string err;
  if (!getField(L, -1, field.c_str(), &err)) {
    // Both paths pop two values, the table and what getField left, so getField must leave one
    // value even on failure.
    lua_pop(L, 2);
    throw LuaError(err);
  }
  Value v = toValue(L, -1);
  lua_pop(L, 2);
  return v;
}

void Table::set(const std::string& field, const Value& v) const {
  lua_State* L = state();
  if (!L) return;
  push(L);
  pushValue(L, v);
  std::string err;
  bool ok = setField(L, -2, field.c_str(), &err);
  // Only the table is popped, so setField must consume the value whether it succeeds or fails.
  lua_pop(L, 1);
  if (!ok) throw LuaError(err);
}

const char* RefValue::typeName() const {
  switch (ref.luaType()) {
    case LUA_TTABLE: return "LuaTable";
    case LUA_TFUNCTION: return "LuaFunction";
    default: return "LuaValue";
  }
}

Value toValue(Ref r) {
  if (!r.valid()) return {};
  return Value(std::shared_ptr<Opaque>(std::make_shared<RefValue>(std::move(r))));
}

const Ref* refOf(const Value& v) {
  if (!v.isOpaque()) return nullptr;
  auto* rv = dynamic_cast<RefValue*>(v.asOpaque().get());
  // The pointer leads into the object held by the value, so it must not be used after that object
  // is gone.
  return rv ? &rv->ref : nullptr;
}

Function functionOf(const Value& v) {
  const Ref* r = refOf(v);
  if (!r || r->luaType() != LUA_TFUNCTION) return {};
  // Copying the Ref takes a separate slot, so the result stays usable after the value is gone.
  return Function(*r);
}

Table tableOf(const Value& v) {
  const Ref* r = refOf(v);
  if (!r || r->luaType() != LUA_TTABLE) return {};
  return Table(*r);
}

}  // namespace engine::lua
