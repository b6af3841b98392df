#pragma once
// Registration of native classes and functions, and typed wrappers that turn C++ functions into
// Lua C functions with argument checks. No C++ exception leaves a wrapper: a native failure
// becomes a Lua error with the exception's message.
//
//   engine::lua::registerClass<MyComponent>(L);      // from its ClassDesc (fields, methods, lua members)
//   engine::lua::registerFunctions(L, "Util", {{"Int", engine::lua::fn<&Util::Int>}});
//   b.lua("GetTransform", engine::lua::overloads<byIndex, byKey>);  // in describe()
#include <lua.hpp>

#include <cmath>
#include <exception>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/ClassDesc.h"
#include "engine/core/Shared.h"
#include "engine/lua/LuaRef.h"
#include "engine/lua/LuaStackCheck.h"
#include "engine/lua/LuaValue.h"

namespace engine::lua {

// ---- registration ----

// Makes the class visible under the global name `desc.name` (dots make nested tables):
// instance fields and methods on its objects, static fields and functions on the class table,
// `New` (and calling the class table) for constructible plain classes, enum values as numbers.
void registerClass(lua_State* L, const ClassDesc& desc);
template <class T>
void registerClass(lua_State* L) {
  registerClass(L, T::staticClass());
}
bool isRegistered(lua_State* L, const ClassDesc& desc);
// Adds the fields and Lua members of `extra` to `target` (a class whose description is not yours),
// for every registration made afterwards; subclasses see them too. `extra` must outlive the states.
void extendClass(const ClassDesc& target, const ClassDesc& extra);
// Scene objects and components (name, activity, transform, components); run by every new State.
void registerCoreClasses(lua_State* L);

struct FunctionEntry {
  const char* name;
  lua_CFunction fn;
};
// A table of static functions under a global (or dotted) name, created or extended.
void registerFunctions(lua_State* L, const char* table, std::initializer_list<FunctionEntry> fns);

// Code that registers a subsystem's Lua members. registerAll runs every registrar (in the order
// added), then registers every Lua-visible class already known to the ClassRegistry.
using Registrar = void (*)(lua_State*);
void addRegistrar(Registrar r);
void registerAll(lua_State* L);

// What has been registered into L, for the reference: the classes (by name) and the function
// tables made by registerFunctions (table name, function names in order added).
std::vector<const ClassDesc*> registeredClasses(lua_State* L);
std::vector<std::pair<std::string, std::vector<std::string>>> registeredFunctionTables(lua_State* L);
// The descriptions whose members `target` carries in Lua (extendClass), in order added.
std::vector<const ClassDesc*> extensionsOf(const ClassDesc& target);

// A description for a class that is not an engine object (static settings, helper tables).
template <class C>
const ClassDesc& describeStatic(const char* name, void (*describe)(ClassBuilder<C>&)) {
  auto* d = new ClassDesc;
  d->name = name;
  ClassBuilder<C> b(*d);
  describe(b);
  return *d;
}

// ---- argument and result conversion ----

template <class T, class Enable = void>
struct Arg;

// A flag is a boolean; an absent one (none or nil) reads false. Anything else is an error.
template <>
struct Arg<bool> {
  static bool is(lua_State* L, int i) { return lua_type(L, i) == LUA_TBOOLEAN; }
  static bool get(lua_State* L, int i) {
    int t = lua_type(L, i);
    if (t == LUA_TBOOLEAN) return lua_toboolean(L, i) != 0;
    if (t == LUA_TNIL || t == LUA_TNONE) return false;
    argError(L, i, "boolean");
    return false;
  }
};
// Whole-number arguments: a fraction truncates toward zero (Lua 5.1's rule); 32-bit types take
// the low 32 bits of any whole number within 64 bits, signed or not (LuaJIT's `bit` gives signed
// results, ids and masks come unsigned); other widths must fit. NaN and infinities are errors.
template <class T>
struct Arg<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static bool is(lua_State* L, int i) { return lua_type(L, i) == LUA_TNUMBER; }
  static T get(lua_State* L, int i) {
    double n = checkNumber(L, i);
    double w = std::trunc(n);
    if constexpr (sizeof(T) == 4) {
      if (w >= -0x1p63 && w < 0x1p64)
        return static_cast<T>(static_cast<uint32_t>(w < 0 ? static_cast<uint64_t>(static_cast<int64_t>(w))
                                                          : static_cast<uint64_t>(w)));
      numberError(L, i, n, "whole number within 64 bits");
    } else if constexpr (sizeof(T) == 8) {
      if (std::is_signed_v<T> ? (w >= -0x1p63 && w < 0x1p63) : (w >= 0 && w < 0x1p64)) return static_cast<T>(w);
      numberError(L, i, n, std::is_signed_v<T> ? "whole number within signed 64 bits" : "whole number within unsigned 64 bits");
    } else {
      if (w >= double(std::numeric_limits<T>::lowest()) && w <= double(std::numeric_limits<T>::max()))
        return static_cast<T>(w);
      rangeError(L, i, n, double(std::numeric_limits<T>::lowest()), double(std::numeric_limits<T>::max()));
    }
    return T(0);
  }
};
template <class T>
struct Arg<T, std::enable_if_t<std::is_floating_point_v<T>>> {
  static bool is(lua_State* L, int i) { return lua_type(L, i) == LUA_TNUMBER; }
  static T get(lua_State* L, int i) { return static_cast<T>(checkNumber(L, i)); }
};
template <class T>
struct Arg<T, std::enable_if_t<std::is_enum_v<T>>> {
  static bool is(lua_State* L, int i) { return lua_type(L, i) == LUA_TNUMBER; }
  static T get(lua_State* L, int i) { return static_cast<T>(Arg<int64_t>::get(L, i)); }
};
template <>
struct Arg<std::string> {
  static bool is(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING; }
  static std::string get(lua_State* L, int i) {
    size_t n = 0;
    const char* s = lua_isstring(L, i) ? lua_tolstring(L, i, &n) : nullptr;
    if (!s) argError(L, i, "string");
    return std::string(s, n);
  }
};
template <>
struct Arg<Value> {
  static bool is(lua_State*, int) { return true; }
  static Value get(lua_State* L, int i) { return toValue(L, i); }
};
template <>
struct Arg<ValueArray> {
  static bool is(lua_State* L, int i) { return lua_istable(L, i) || lua_isnoneornil(L, i); }
  static ValueArray get(lua_State* L, int i) {
    if (lua_isnoneornil(L, i)) return {};
    if (!lua_istable(L, i)) argError(L, i, "table");
    return toValue(L, i, FieldKind::Array).asArray();
  }
};
#define ENGINE_LUA_VECTOR_ARG(T, CHECK)                                \
  template <>                                                         \
  struct Arg<T> {                                                     \
    static bool is(lua_State* L, int i) { return lua_istable(L, i); } \
    static T get(lua_State* L, int i) { return CHECK(L, i); }         \
  };
ENGINE_LUA_VECTOR_ARG(Vec2, checkVec2)
ENGINE_LUA_VECTOR_ARG(Vec3, checkVec3)
ENGINE_LUA_VECTOR_ARG(Vec4, checkVec4)
ENGINE_LUA_VECTOR_ARG(Quat, checkQuat)
ENGINE_LUA_VECTOR_ARG(Color, checkColor)
#undef ENGINE_LUA_VECTOR_ARG
template <class T>
struct Arg<T*, std::enable_if_t<std::is_base_of_v<Object, T>>> {
  static bool is(lua_State* L, int i) {
    if (lua_isnoneornil(L, i)) return true;
    ObjectBox* b = toBox(L, i);
    return b && b->cls && b->cls->derivesFrom(T::staticClass());
  }
  static T* get(lua_State* L, int i) {
    if (lua_isnoneornil(L, i)) return nullptr;
    return checkObject<T>(L, i);
  }
};
template <class T>
struct Arg<Handle<T>> {
  static bool is(lua_State* L, int i) { return Arg<T*>::is(L, i); }
  static Handle<T> get(lua_State* L, int i) { return Handle<T>(Arg<T*>::get(L, i)); }
};
template <>
struct Arg<Function> {
  static bool is(lua_State* L, int i) { return lua_isfunction(L, i) || lua_isnoneornil(L, i); }
  static Function get(lua_State* L, int i) {
    if (lua_isnoneornil(L, i)) return {};
    if (!lua_isfunction(L, i)) argError(L, i, "function");
    return Function(L, i);
  }
};
template <>
struct Arg<Table> {
  static bool is(lua_State* L, int i) { return lua_istable(L, i) || lua_isnoneornil(L, i); }
  static Table get(lua_State* L, int i) {
    if (lua_isnoneornil(L, i)) return {};
    if (!lua_istable(L, i)) argError(L, i, "table");
    return Table(L, i);
  }
};

template <class T>
struct Arg<std::optional<T>> {
  static bool is(lua_State* L, int i) { return lua_isnoneornil(L, i) || Arg<T>::is(L, i); }
  static std::optional<T> get(lua_State* L, int i) {
    if (lua_isnoneornil(L, i)) return std::nullopt;
    return Arg<T>::get(L, i);
  }
};

template <class T, class Enable = void>
struct Push;
template <>
struct Push<bool> {
  static void push(lua_State* L, bool v) { lua_pushboolean(L, v); }
};
template <class T>
struct Push<T, std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>>> {
  static void push(lua_State* L, T v) { lua_pushnumber(L, static_cast<lua_Number>(v)); }
};
template <class T>
struct Push<T, std::enable_if_t<std::is_enum_v<T>>> {
  static void push(lua_State* L, T v) { lua_pushnumber(L, static_cast<lua_Number>(v)); }
};
template <>
struct Push<std::string> {
  static void push(lua_State* L, const std::string& v) { lua_pushlstring(L, v.data(), v.size()); }
};
template <>
struct Push<const char*> {
  static void push(lua_State* L, const char* v) { v ? lua_pushstring(L, v) : lua_pushnil(L); }
};
template <>
struct Push<Value> {
  static void push(lua_State* L, const Value& v) { pushValue(L, v); }
};
template <>
struct Push<ValueArray> {
  static void push(lua_State* L, const ValueArray& v) { pushValue(L, Value(v)); }
};
template <>
struct Push<Vec2> {
  static void push(lua_State* L, const Vec2& v) { pushVec2(L, v); }
};
template <>
struct Push<Vec3> {
  static void push(lua_State* L, const Vec3& v) { pushVec3(L, v); }
};
template <>
struct Push<Vec4> {
  static void push(lua_State* L, const Vec4& v) { pushVec4(L, v); }
};
template <>
struct Push<Quat> {
  static void push(lua_State* L, const Quat& v) { pushQuat(L, v); }
};
template <>
struct Push<Color> {
  static void push(lua_State* L, const Color& v) { pushColor(L, v); }
};
template <class T>
struct Push<T*, std::enable_if_t<std::is_base_of_v<Object, T>>> {
  static void push(lua_State* L, T* v) { pushObject(L, v); }
};
template <class T>
struct Push<Handle<T>> {
  static void push(lua_State* L, const Handle<T>& v) { pushObject(L, v.get()); }
};
template <class T>
struct Push<Strong<T>> {
  static void push(lua_State* L, const Strong<T>& v) { pushObject(L, v.get()); }
};
template <>
struct Push<Function> {
  static void push(lua_State* L, const Function& v) { v.push(L); }
};
template <>
struct Push<Table> {
  static void push(lua_State* L, const Table& v) { v.push(L); }
};
template <class T>
struct Push<std::optional<T>> {
  static void push(lua_State* L, const std::optional<T>& v) {
    if (v) Push<T>::push(L, *v);
    else lua_pushnil(L);
  }
};
template <class T>
struct Push<std::vector<T>> {
  static void push(lua_State* L, const std::vector<T>& v) {
    lua_createtable(L, static_cast<int>(v.size()), 0);
    for (size_t i = 0; i < v.size(); ++i) {
      Push<T>::push(L, v[i]);
      lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
  }
};

template <class T>
using Bare = std::remove_cvref_t<T>;

// Runs native code and turns a C++ exception into a Lua error (raised after the C++ frames
// are left). Use it inside hand-written lua members around calls that may throw.
template <class F>
int protect(lua_State* L, F&& body) {
  try {
    return body();
  } catch (const std::exception& e) {
    // Only the message is kept; the Lua error is raised once the C++ handler is left.
    lua_pushstring(L, e.what());
  }
  return lua_error(L);
}

namespace detail {
template <class F>
struct Traits;
template <class R, class... A>
struct Traits<R (*)(A...)> {
  using Ret = R;
  using Args = std::tuple<Bare<A>...>;
  using Class = void;
  static constexpr size_t arity = sizeof...(A);
};
template <class R, class C, class... A>
struct Traits<R (C::*)(A...)> {
  using Ret = R;
  using Args = std::tuple<Bare<A>...>;
  using Class = C;
  static constexpr size_t arity = sizeof...(A);
};
template <class R, class C, class... A>
struct Traits<R (C::*)(A...) const> : Traits<R (C::*)(A...)> {};

template <class Tuple, size_t... I>
bool argsMatch([[maybe_unused]] lua_State* L, [[maybe_unused]] int first, std::index_sequence<I...>) {
  return (Arg<std::tuple_element_t<I, Tuple>>::is(L, first + int(I)) && ...);
}
template <class Tuple, size_t... I>
Tuple readArgs([[maybe_unused]] lua_State* L, [[maybe_unused]] int first, std::index_sequence<I...>) {
  return Tuple{Arg<std::tuple_element_t<I, Tuple>>::get(L, first + int(I))...};
}

template <auto F>
int call(lua_State* L) {
  using T = Traits<decltype(F)>;
  using R = typename T::Ret;
  constexpr bool isMember = !std::is_void_v<typename T::Class>;
  constexpr int first = isMember ? 2 : 1;
  ENGINE_LUA_STACK_CHECK(L, std::is_void_v<R> ? 0 : 1);
  typename T::Class* self = nullptr;
  if constexpr (isMember) self = checkObject<typename T::Class>(L, 1);
  auto args = readArgs<typename T::Args>(L, first, std::make_index_sequence<T::arity>{});
  if constexpr (std::is_void_v<R>) {
    return protect(L, [&] {
      if constexpr (isMember) std::apply([&](auto&&... a) { (self->*F)(std::move(a)...); }, args);
      else std::apply([&](auto&&... a) { F(std::move(a)...); }, args);
      return 0;
    });
  } else {
    std::optional<Bare<R>> result;
    protect(L, [&] {
      if constexpr (isMember) result.emplace(std::apply([&](auto&&... a) -> R { return (self->*F)(std::move(a)...); }, args));
      else result.emplace(std::apply([&](auto&&... a) -> R { return F(std::move(a)...); }, args));
      return 0;
    });
    Push<Bare<R>>::push(L, *result);
    return 1;
  }
}

template <auto F>
bool matches(lua_State* L) {
  using T = Traits<decltype(F)>;
  constexpr bool isMember = !std::is_void_v<typename T::Class>;
  constexpr int first = isMember ? 2 : 1;
  if (lua_gettop(L) - (first - 1) != int(T::arity)) return false;
  return argsMatch<typename T::Args>(L, first, std::make_index_sequence<T::arity>{});
}
}  // namespace detail

// A Lua C function calling the free (or static) function F with checked arguments.
template <auto F>
int fn(lua_State* L) {
  return detail::call<F>(L);
}
// A Lua C function calling the member function F on the object at index 1 (`obj:Name(...)`).
template <auto F>
int method(lua_State* L) {
  return detail::call<F>(L);
}
// Picks the first candidate whose argument count and argument types match the call.
template <auto... Fs>
int overloads(lua_State* L) {
  int result = -1;
  (void)((result < 0 && detail::matches<Fs>(L) ? (result = detail::call<Fs>(L), true) : false) || ...);
  if (result >= 0) return result;
  return luaL_error(L, "%s: no overload matches these %d arguments", functionName(L).c_str(), lua_gettop(L));
}

}  // namespace engine::lua
