#pragma once
// One description per class: its serialised fields, the methods callable by name (delayed calls,
// messages, animation events) and its Lua-visible members. Loading from templates and the Lua
// binding both read it, so a field is declared once.
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/Value.h"

struct lua_State;

namespace engine {

class Object;
class Component;

enum class FieldKind { Bool, Int, Float, String, Vec2, Vec3, Vec4, Quat, Color, ObjectRef, AssetRef, Array, Enum, Other };

enum FieldFlags : unsigned {
  kSerialized = 1,  // read from templates and scenes
  kLua = 2,         // visible to Lua
  kReadOnly = 4,    // Lua may not write it
  kDefault = kSerialized | kLua,
};

// The class a reference field points at, resolved on first use, so a class may refer to its own
// kind from its describe().
struct ClassRef {
  const ClassDesc* (*resolve)() = nullptr;
  const ClassDesc* ptr = nullptr;
  ClassRef() = default;
  ClassRef(const ClassDesc* p) : ptr(p) {}
  const ClassDesc* get() const { return ptr ? ptr : resolve ? resolve() : nullptr; }
  operator const ClassDesc*() const { return get(); }
  const ClassDesc& operator*() const { return *get(); }
  const ClassDesc* operator->() const { return get(); }
};

struct FieldDesc {
  std::string name;
  FieldKind kind = FieldKind::Other;
  FieldKind elementKind = FieldKind::Other;  // for arrays
  ClassRef refClass;                           // for object and asset references
  unsigned flags = kDefault;
  bool isStatic = false;
  std::function<Value(Object*)> get;
  std::function<void(Object*, const Value&)> set;
  // Direct access to a plain number member, set by ClassBuilder::field for arithmetic and enum
  // members; the Lua binding's hot path uses it instead of going through Value.
  struct NumberAccess {
    double (*get)(const Object*, const void* member) = nullptr;
    void (*set)(Object*, const void* member, double v) = nullptr;
    const void* member = nullptr;  // points at the member pointer
  } number;
};

using NativeLuaFn = int (*)(lua_State*);

struct LuaMember {
  std::string name;
  NativeLuaFn fn = nullptr;
  bool isStatic = false;
};

struct MethodDesc {
  std::string name;
  std::function<void(Object*, const Value&)> call;  // the argument is null when none was given
};

struct ClassDesc {
  std::string name;
  const ClassDesc* base = nullptr;
  bool isComponent = false;
  bool luaVisible = true;
  std::function<Object*()> create;  // null for abstract classes and assets built elsewhere
  std::vector<FieldDesc> fields;
  std::vector<MethodDesc> methods;
  std::vector<LuaMember> lua;  // extra Lua members written against the C API
  std::map<std::string, int64_t> enumValues;  // for enumerations exposed as classes

  const FieldDesc* findField(const std::string& n) const;  // searches the bases too
  const MethodDesc* findMethod(const std::string& n) const;
  bool derivesFrom(const ClassDesc& other) const;
};

class ClassRegistry {
 public:
  static void add(const ClassDesc* desc);
  static const ClassDesc* find(const std::string& name);
  static std::vector<const ClassDesc*> all();
};

template <class T>
T* Value::asObjectOf() const {
  Object* o = asObject();
  return o && o->isA(T::staticClass()) ? static_cast<T*>(o) : nullptr;
}

// ---- value conversion for typed fields ----
template <class T>
struct ValueTraits;
template <>
struct ValueTraits<bool> {
  static constexpr FieldKind kind = FieldKind::Bool;
  static Value to(bool v) { return v; }
  static bool from(const Value& v) { return v.asBool(); }
};
template <>
struct ValueTraits<int> {
  static constexpr FieldKind kind = FieldKind::Int;
  static Value to(int v) { return v; }
  static int from(const Value& v) { return static_cast<int>(v.asInt()); }
};
template <>
struct ValueTraits<unsigned> {
  static constexpr FieldKind kind = FieldKind::Int;
  static Value to(unsigned v) { return v; }
  static unsigned from(const Value& v) { return static_cast<unsigned>(v.asInt()); }
};
template <>
struct ValueTraits<int64_t> {
  static constexpr FieldKind kind = FieldKind::Int;
  static Value to(int64_t v) { return v; }
  static int64_t from(const Value& v) { return v.asInt(); }
};
template <>
struct ValueTraits<float> {
  static constexpr FieldKind kind = FieldKind::Float;
  static Value to(float v) { return v; }
  static float from(const Value& v) { return static_cast<float>(v.asNumber()); }
};
template <>
struct ValueTraits<double> {
  static constexpr FieldKind kind = FieldKind::Float;
  static Value to(double v) { return v; }
  static double from(const Value& v) { return v.asNumber(); }
};
template <>
struct ValueTraits<std::string> {
  static constexpr FieldKind kind = FieldKind::String;
  static Value to(const std::string& v) { return v; }
  static std::string from(const Value& v) { return v.isString() ? v.asString() : v.toText(); }
};
#define ENGINE_VALUE_TRAITS(T, K, GET)                    \
  template <>                                             \
  struct ValueTraits<T> {                                 \
    static constexpr FieldKind kind = FieldKind::K;       \
    static Value to(const T& v) { return v; }             \
    static T from(const Value& v) { return v.GET(); }     \
  };
ENGINE_VALUE_TRAITS(Vec2, Vec2, asVec2)
ENGINE_VALUE_TRAITS(Vec3, Vec3, asVec3)
ENGINE_VALUE_TRAITS(Vec4, Vec4, asVec4)
ENGINE_VALUE_TRAITS(Quat, Quat, asQuat)
ENGINE_VALUE_TRAITS(Color, Color, asColor)
#undef ENGINE_VALUE_TRAITS
template <class T>
struct ValueTraits<Handle<T>> {
  static constexpr FieldKind kind = FieldKind::ObjectRef;
  static Value to(const Handle<T>& h) { return Value(h.id()); }
  static Handle<T> from(const Value& v) { return Handle<T>(v.asObjectOf<T>()); }
};
template <class E>
  requires std::is_enum_v<E>
struct ValueTraits<E> {
  static constexpr FieldKind kind = FieldKind::Enum;
  static Value to(E v) { return int64_t(v); }
  static E from(const Value& v) { return static_cast<E>(v.asInt()); }
};
template <class T>
struct ValueTraits<std::vector<T>> {
  static constexpr FieldKind kind = FieldKind::Array;
  static Value to(const std::vector<T>& v) {
    ValueArray a;
    a.reserve(v.size());
    for (auto& x : v) a.push_back(ValueTraits<T>::to(x));
    return Value(std::move(a));
  }
  static std::vector<T> from(const Value& v) {
    std::vector<T> out;
    for (auto& x : v.asArray()) out.push_back(ValueTraits<T>::from(x));
    return out;
  }
};

template <class T>
const ClassDesc* refClassOf() {
  return nullptr;
}

// A double stored into a number member: whole types truncate toward zero and saturate.
template <class M>
M numberTo(double v) {
  if constexpr (std::is_enum_v<M>) {
    return static_cast<M>(numberTo<std::underlying_type_t<M>>(v));
  } else if constexpr (std::is_integral_v<M>) {
    if (!(v == v)) return M(0);
    if (v >= double(std::numeric_limits<M>::max())) return std::numeric_limits<M>::max();
    if (v <= double(std::numeric_limits<M>::lowest())) return std::numeric_limits<M>::lowest();
    return static_cast<M>(v);
  } else {
    return static_cast<M>(v);
  }
}

// ---- the builder a class's describe() receives ----
template <class C>
class ClassBuilder {
 public:
  explicit ClassBuilder(ClassDesc& d) : d_(d) {}
  ClassDesc& desc() { return d_; }

  template <class M>
  ClassBuilder& field(const char* name, M C::*member, unsigned flags = kDefault) {
    FieldDesc f;
    f.name = name;
    f.kind = ValueTraits<M>::kind;
    f.flags = flags;
    setElement<M>(f);
    f.get = [member](Object* o) { return ValueTraits<M>::to(static_cast<C*>(o)->*member); };
    f.set = [member](Object* o, const Value& v) { static_cast<C*>(o)->*member = ValueTraits<M>::from(v); };
    if constexpr ((std::is_arithmetic_v<M> && !std::is_same_v<M, bool>) || std::is_enum_v<M>) {
      using P = M C::*;
      f.number.member = new P(member);  // lives as long as the description
      f.number.get = [](const Object* o, const void* m) {
        return static_cast<double>(static_cast<const C*>(o)->**static_cast<const P*>(m));
      };
      f.number.set = [](Object* o, const void* m, double v) {
        static_cast<C*>(o)->**static_cast<const P*>(m) = numberTo<M>(v);
      };
    }
    d_.fields.push_back(std::move(f));
    return *this;
  }
  // An asset reference: serialised as the asset's name, resolved on load.
  template <class T>
  ClassBuilder& asset(const char* name, Handle<T> C::*member, unsigned flags = kDefault) {
    field(name, member, flags);
    d_.fields.back().kind = FieldKind::AssetRef;
    d_.fields.back().refClass.resolve = [] { return &T::staticClass(); };
    return *this;
  }
  template <class T>
  ClassBuilder& ref(const char* name, Handle<T> C::*member, unsigned flags = kDefault) {
    field(name, member, flags);
    d_.fields.back().refClass.resolve = [] { return &T::staticClass(); };
    return *this;
  }
  template <class M>
  ClassBuilder& staticField(const char* name, M* ptr, unsigned flags = kLua) {
    FieldDesc f;
    f.name = name;
    f.kind = ValueTraits<M>::kind;
    f.flags = flags;
    f.isStatic = true;
    f.get = [ptr](Object*) { return ValueTraits<M>::to(*ptr); };
    f.set = [ptr](Object*, const Value& v) { *ptr = ValueTraits<M>::from(v); };
    d_.fields.push_back(std::move(f));
    return *this;
  }
  template <class G, class S>
  ClassBuilder& property(const char* name, FieldKind kind, G getter, S setter, unsigned flags = kLua) {
    FieldDesc f;
    f.name = name;
    f.kind = kind;
    f.flags = flags;
    f.get = [getter](Object* o) { return Value(getter(static_cast<C*>(o))); };
    f.set = [setter](Object* o, const Value& v) { setter(static_cast<C*>(o), v); };
    d_.fields.push_back(std::move(f));
    return *this;
  }
  // Callable by name (delayed calls, messages, animation events).
  ClassBuilder& method(const char* name, void (C::*fn)()) {
    d_.methods.push_back({name, [fn](Object* o, const Value&) { (static_cast<C*>(o)->*fn)(); }});
    return *this;
  }
  ClassBuilder& method(const char* name, void (C::*fn)(const Value&)) {
    d_.methods.push_back({name, [fn](Object* o, const Value& v) { (static_cast<C*>(o)->*fn)(v); }});
    return *this;
  }
  template <class A>
  ClassBuilder& method(const char* name, void (C::*fn)(A)) {
    using P = std::remove_cvref_t<A>;
    d_.methods.push_back({name, [fn](Object* o, const Value& v) { (static_cast<C*>(o)->*fn)(ValueTraits<P>::from(v)); }});
    return *this;
  }
  ClassBuilder& lua(const char* name, NativeLuaFn fn, bool isStatic = false) {
    d_.lua.push_back({name, fn, isStatic});
    return *this;
  }
  ClassBuilder& enumValue(const char* name, int64_t v) {
    d_.enumValues[name] = v;
    return *this;
  }
  ClassBuilder& hiddenFromLua() {
    d_.luaVisible = false;
    return *this;
  }

 private:
  template <class M>
  void setElement(FieldDesc& f) {
    if constexpr (requires { typename M::value_type; } && !std::is_same_v<M, std::string>) {
      if constexpr (requires { ValueTraits<typename M::value_type>::kind; })
        f.elementKind = ValueTraits<typename M::value_type>::kind;
    }
  }
  ClassDesc& d_;
};

template <class T>
concept Describable = requires(ClassBuilder<T>& b) { T::describe(b); };

template <class T>
ClassDesc buildClass(const char* name, const ClassDesc* base) {
  ClassDesc d;
  d.name = name;
  d.base = base;
  d.isComponent = std::is_base_of_v<Component, T>;
  if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>) d.create = [] { return static_cast<Object*>(new T()); };
  if constexpr (Describable<T>) {
    ClassBuilder<T> b(d);
    T::describe(b);
  }
  return d;
}

}  // namespace engine

// Declares a class's description. Put it first in the class body; add `static void describe(ClassBuilder<T>&)`
// to list fields and methods.
#define ENGINE_CLASS(T, Base)                                                              \
 public:                                                                                   \
  using Super = Base;                                                                      \
  static const ::engine::ClassDesc& staticClass() {                                        \
    static const ::engine::ClassDesc* d = [] {                                             \
      auto* desc = new ::engine::ClassDesc(::engine::buildClass<T>(#T, &Base::staticClass())); \
      ::engine::ClassRegistry::add(desc);                                                  \
      return desc;                                                                         \
    }();                                                                                   \
    return *d;                                                                             \
  }                                                                                        \
  const ::engine::ClassDesc* classDesc() const override { return &staticClass(); }        \
                                                                                           \
 private:
