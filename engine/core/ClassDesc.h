#pragma once
// One description per class: its serialised fields, the methods callable by name (delayed calls,
// messages, animation events) and its Lua-visible members. Loading from templates and the Lua
// binding both read it, so a field is declared once.
#include <functional>
#include <limits>
#include <map>
#include <new>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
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

// Live access to a container member (a list or a dictionary) for the Lua proxies: reads and
// writes go to the owner's member each time, so Lua never holds a stale copy. Keys and values
// cross as Values; a list's keys are 1-based positions.
struct ContainerAccess {
  bool isMap = false;
  // A dictionary keyed by objects (compared by identity) that keeps its entries in the order they
  // were added, so a plain Lua table, whose order is its hash order, cannot fill it in one go.
  bool objectKeys = false;
  FieldKind keyKind = FieldKind::Int;
  FieldKind valueKind = FieldKind::Other;
  ClassRef valueClass;  // for object values
  std::function<size_t(Object*)> size;
  std::function<Value(Object*, const Value& key)> get;  // null when absent
  // Null removes the key (a list closes the gap); a list takes positions 1..n+1. False when the
  // key or the value does not fit.
  std::function<bool(Object*, const Value& key, const Value& value)> set;
  // The entry after `key` (null: the first), in key order; false at the end.
  std::function<bool(Object*, const Value& key, Value& nextKey, Value& nextValue)> next;
  std::function<void(Object*)> clear;
};

struct FieldDesc {
  std::string name;
  FieldKind kind = FieldKind::Other;
  FieldKind elementKind = FieldKind::Other;  // for arrays
  ClassRef refClass;                           // for object and asset references (and arrays of them)
  // A plain record held by value (a box, say): its parts by name and kind, in the order its
  // Value array holds them, so documents may write it as an object by part name.
  std::vector<std::pair<std::string, FieldKind>> recordParts;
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
  std::shared_ptr<const ContainerAccess> container;  // set for lists and dictionaries Lua sees live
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
  // The same object made in memory its caller holds (size and alignment below); null with create.
  Object* (*createAt)(void* memory) = nullptr;
  size_t size = 0;
  size_t align = 0;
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

// Dictionaries cross into templates and plain Values as arrays of {key, value} pairs; Lua sees
// them live through the container proxies instead.
template <class K, class V>
struct ValueTraits<std::map<K, V>> {
  static constexpr FieldKind kind = FieldKind::Other;
  static Value to(const std::map<K, V>& m) {
    ValueArray a;
    for (auto& [k, v] : m) a.push_back(Value(ValueArray{ValueTraits<K>::to(k), ValueTraits<V>::to(v)}));
    return Value(std::move(a));
  }
  static std::map<K, V> from(const Value& v) {
    std::map<K, V> out;
    for (auto& p : v.asArray())
      if (p.isArray() && p.asArray().size() == 2) out[ValueTraits<K>::from(p.asArray()[0])] = ValueTraits<V>::from(p.asArray()[1]);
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
  // A reference member: a weak Handle<T> or a shared Strong<T>.
  template <class H>
    requires requires { typename H::element_type; }
  ClassBuilder& ref(const char* name, H C::*member, unsigned flags = kDefault) {
    field(name, member, flags);
    d_.fields.back().refClass.resolve = [] { return &H::element_type::staticClass(); };
    return *this;
  }
  // A list (std::vector) or dictionary (std::map) member that Lua reaches live through a proxy.
  template <class M>
  ClassBuilder& container(const char* name, M C::*member, unsigned flags = kLua) {
    field(name, member, flags);
    auto a = std::make_shared<ContainerAccess>();
    fillContainer<M>(*a, [member](Object* o) -> M& { return static_cast<C*>(o)->*member; });
    d_.fields.back().container = std::move(a);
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
  template <class E>
  static bool elementFrom(const Value& v, E& out) {
    if constexpr (std::is_same_v<E, std::string>) {
      if (v.isNumber()) out = floatText(v.asNumber());
      else if (v.isString()) out = v.asString();
      else return false;
    } else if constexpr (std::is_arithmetic_v<E> || std::is_enum_v<E>) {
      if (!v.isNumber() && !v.isBool()) return false;
      out = ValueTraits<E>::from(v);
    } else if constexpr (requires { typename E::element_type; }) {
      if (!v.isNull() && !v.asObjectOf<typename E::element_type>()) return false;
      out = ValueTraits<E>::from(v);
    } else {
      out = ValueTraits<E>::from(v);
    }
    return true;
  }
  template <class E>
  static void describeElement(ContainerAccess& a) {
    if constexpr (requires { ValueTraits<E>::kind; }) a.valueKind = ValueTraits<E>::kind;
    if constexpr (requires { typename E::element_type; })
      a.valueClass.resolve = [] { return &E::element_type::staticClass(); };
  }
  template <class M, class Get>
  static void fillContainer(ContainerAccess& a, Get member) {
    if constexpr (requires { typename M::key_type; typename M::mapped_type; }) {
      using K = typename M::key_type;
      using V = typename M::mapped_type;
      a.isMap = true;
      a.keyKind = ValueTraits<K>::kind;
      describeElement<V>(a);
      a.objectKeys = requires { typename K::element_type; };
      auto keyOf = [](const Value& v, K& k) {
        if constexpr (requires { typename K::element_type; }) {
          auto* obj = v.asObjectOf<typename K::element_type>();
          if (!obj) return false;
          k = K(obj);
        } else if constexpr (std::is_same_v<K, std::string>) {
          if (!v.isString() && !v.isNumber()) return false;
          k = v.isString() ? v.asString() : v.toText();
        } else {
          if (!v.isNumber()) return false;
          double d = v.asNumber();
          if (d != double(K(d))) return false;  // keys are whole numbers
          k = K(d);
        }
        return true;
      };
      a.size = [member](Object* o) { return member(o).size(); };
      a.get = [member, keyOf](Object* o, const Value& key) -> Value {
        K k{};
        if (!keyOf(key, k)) return {};
        auto& m = member(o);
        auto it = m.find(k);
        return it == m.end() ? Value() : ValueTraits<V>::to(it->second);
      };
      a.set = [member, keyOf](Object* o, const Value& key, const Value& v) {
        K k{};
        if (!keyOf(key, k)) return false;
        auto& m = member(o);
        if (v.isNull()) {
          m.erase(k);
          return true;
        }
        V x{};
        if (!elementFrom<V>(v, x)) return false;
        m[k] = std::move(x);
        return true;
      };
      a.next = [member, keyOf](Object* o, const Value& key, Value& nk, Value& nv) {
        auto& m = member(o);
        auto it = m.begin();
        if (!key.isNull()) {
          K k{};
          if (!keyOf(key, k)) return false;
          it = m.upper_bound(k);
        }
        if (it == m.end()) return false;
        nk = ValueTraits<K>::to(it->first);
        nv = ValueTraits<V>::to(it->second);
        return true;
      };
      a.clear = [member](Object* o) { member(o).clear(); };
    } else {
      using E = typename M::value_type;
      a.isMap = false;
      describeElement<E>(a);
      auto indexOf = [](const Value& v, size_t n, size_t& i) {
        if (!v.isNumber()) return false;
        double d = v.asNumber();
        if (!(d >= 1 && d <= double(n + 1)) || d != double(size_t(d))) return false;
        i = size_t(d) - 1;
        return true;
      };
      a.size = [member](Object* o) { return member(o).size(); };
      a.get = [member, indexOf](Object* o, const Value& key) -> Value {
        auto& l = member(o);
        size_t i = 0;
        if (!indexOf(key, l.size(), i) || i >= l.size()) return {};
        return ValueTraits<E>::to(l[i]);
      };
      a.set = [member, indexOf](Object* o, const Value& key, const Value& v) {
        auto& l = member(o);
        size_t i = 0;
        if (!indexOf(key, l.size(), i)) return false;
        if (v.isNull()) {
          if (i < l.size()) l.erase(l.begin() + long(i));
          return true;
        }
        E x{};
        if (!elementFrom<E>(v, x)) return false;
        if (i == l.size()) l.push_back(std::move(x));
        else l[i] = std::move(x);
        return true;
      };
      a.next = [member](Object* o, const Value& key, Value& nk, Value& nv) {
        auto& l = member(o);
        size_t i = key.isNull() ? 0 : size_t(key.asInt());
        if (i >= l.size()) return false;
        nk = Value(int64_t(i + 1));
        nv = ValueTraits<E>::to(l[i]);
        return true;
      };
      a.clear = [member](Object* o) { member(o).clear(); };
    }
  }
  template <class M>
  void setElement(FieldDesc& f) {
    if constexpr (requires { ValueTraits<M>::parts(); })
      for (auto& [n, k] : ValueTraits<M>::parts()) f.recordParts.emplace_back(n, k);
    if constexpr (requires { typename M::value_type; } && !std::is_same_v<M, std::string>) {
      if constexpr (requires { ValueTraits<typename M::value_type>::kind; })
        f.elementKind = ValueTraits<typename M::value_type>::kind;
      if constexpr (requires { typename M::value_type::element_type; })
        f.refClass.resolve = [] { return &M::value_type::element_type::staticClass(); };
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
  if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>) {
    d.create = [] { return static_cast<Object*>(new T()); };
    d.createAt = [](void* memory) { return static_cast<Object*>(new (memory) T()); };
    d.size = sizeof(T);
    d.align = alignof(T);
  }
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
