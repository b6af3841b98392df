#pragma once
// A dynamically typed value: what crosses between templates, scenes, Lua, messages and timers.
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace engine {

class Value;
using ValueArray = std::vector<Value>;

// An opaque value owned elsewhere (a Lua table or function reference, a native record).
struct Opaque {
  virtual ~Opaque() = default;
  virtual const char* typeName() const = 0;
};

class Value {
 public:
  using Storage = std::variant<std::monostate, bool, int64_t, double, std::string, Vec2, Vec3, Vec4, Quat, Color,
                               ObjectId, std::shared_ptr<ValueArray>, std::shared_ptr<Opaque>>;
  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : v_(b) {}
  Value(int i) : v_(int64_t(i)) {}
  Value(unsigned i) : v_(int64_t(i)) {}
  Value(int64_t i) : v_(i) {}
  Value(float f) : v_(double(f)) {}
  Value(double d) : v_(d) {}
  Value(const char* s) : v_(std::string(s)) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(const Vec2& x) : v_(x) {}
  Value(const Vec3& x) : v_(x) {}
  Value(const Vec4& x) : v_(x) {}
  Value(const Quat& x) : v_(x) {}
  Value(const Color& x) : v_(x) {}
  Value(ObjectId id) : v_(id) {}
  Value(const Object* o) : v_(o ? o->id() : ObjectId{}) {}
  Value(ValueArray a) : v_(std::make_shared<ValueArray>(std::move(a))) {}
  Value(std::shared_ptr<Opaque> o) : v_(std::move(o)) {}

  bool isNull() const;
  bool isBool() const { return std::holds_alternative<bool>(v_); }
  bool isNumber() const { return std::holds_alternative<int64_t>(v_) || std::holds_alternative<double>(v_); }
  bool isString() const { return std::holds_alternative<std::string>(v_); }
  bool isObject() const { return std::holds_alternative<ObjectId>(v_); }
  bool isArray() const { return std::holds_alternative<std::shared_ptr<ValueArray>>(v_); }
  bool isOpaque() const { return std::holds_alternative<std::shared_ptr<Opaque>>(v_); }
  template <class T>
  bool is() const { return std::holds_alternative<T>(v_); }

  bool asBool() const;
  int64_t asInt() const;
  double asNumber() const;
  const std::string& asString() const;  // empty for a non-text
  Vec2 asVec2() const;
  Vec3 asVec3() const;
  Vec4 asVec4() const;
  Quat asQuat() const;
  Color asColor() const;
  ObjectId asObjectId() const;
  Object* asObject() const { return Object::find(asObjectId()); }
  template <class T>
  T* asObjectOf() const;
  const ValueArray& asArray() const;
  std::shared_ptr<Opaque> asOpaque() const;

  // The text form callers parse numbers from ("12.5", "True", a type name for an object).
  std::string toText() const;
  const Storage& storage() const { return v_; }

 private:
  Storage v_;
};

// The shortest text of a single-precision number at 7 significant digits, locale-free: "%.7G"
// without trailing zeros (12 -> "12", 0.12345678 -> "0.1234568", 12345678 -> "1.234568E+07").
std::string floatText(double v);

}  // namespace engine
