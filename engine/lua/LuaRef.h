#pragma once
// Registry references to Lua values held by native code. A reference is released by its owner
// (destructor, reset or reassignment); once the state is closed, release and push do nothing.
#include <functional>
#include <memory>
#include <string>

#include "engine/core/Value.h"

struct lua_State;

namespace engine::lua {

// Shared between a state and every reference into it; `L` is null once the state is closed.
struct StateCore {
  lua_State* L = nullptr;
  long liveRefs = 0;
};

class Ref {
 public:
  Ref() = default;
  Ref(lua_State* L, int index);  // references the value at `index` (nil gives an empty Ref)
  Ref(const Ref& other);
  Ref& operator=(const Ref& other);
  Ref(Ref&& other) noexcept;
  Ref& operator=(Ref&& other) noexcept;
  ~Ref();

  void reset();                 // releases the reference
  bool valid() const;           // set, and the state still open
  bool push(lua_State* L) const;  // pushes the value (nil when invalid); false when invalid
  lua_State* state() const;     // null when invalid
  int luaType() const;          // LUA_TNIL when invalid
  explicit operator bool() const { return valid(); }

 private:
  // Shared, not weak: a Ref keeps the small core alive and reads its L (null once closed).
  std::shared_ptr<StateCore> core_;
  int ref_ = -2;  // LUA_NOREF
};

// A Lua function held by native code.
class Function : public Ref {
 public:
  using Ref::Ref;
  Function() = default;
  explicit Function(Ref r) : Ref(std::move(r)) {}
  // Protected call with a traceback; throws LuaError on a Lua error or a closed state.
  // `label` names the callback for the watchdog and for the error ("Lua Main: ..."); without one
  // the function is named by where it was defined.
  ValueArray call(const ValueArray& args = {}, const char* label = nullptr) const;
  void callVoid(const ValueArray& args = {}, const char* label = nullptr) const;
};

// A native callback type made from a Lua function (UI events, timers...): the arguments cross as
// Values; a Lua error throws LuaError to whoever fires the callback. An empty or released function
// does nothing.
template <class... A>
std::function<void(A...)> makeDelegate(Function f) {
  return [f = std::move(f)](A... a) {
    if (f) f.callVoid(ValueArray{Value(a)...});
  };
}

// A Lua table held by native code.
class Table : public Ref {
 public:
  using Ref::Ref;
  Table() = default;
  explicit Table(Ref r) : Ref(std::move(r)) {}
  Value get(const std::string& field) const;  // null for nil or an invalid table
  void set(const std::string& field, const Value& v) const;
};

// How a Lua table or function travels inside an engine::Value.
struct RefValue : Opaque {
  explicit RefValue(Ref r) : ref(std::move(r)) {}
  const char* typeName() const override;
  Ref ref;
};

// Wraps a reference into a Value, and takes it back out (null when the value holds none).
Value toValue(Ref r);
const Ref* refOf(const Value& v);
Function functionOf(const Value& v);  // empty when the value is not a Lua function
Table tableOf(const Value& v);        // empty when the value is not a Lua table

}  // namespace engine::lua
