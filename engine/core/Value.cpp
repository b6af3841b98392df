/*
 * Reads a variant as whatever type the caller asks for. The conversions try the type itself, then
 * a few related ones, and otherwise return a default instead of failing. Objects are held by id
 * and looked up on each query, so isNull(), asBool() and toText() can change their answer when an
 * object dies. Text is not parsed here: asInt() and asNumber() give 0 for the string "12".
 */
#include "engine/core/Value.h"

#include <charconv>
#include <cmath>

#include <cstdio>
#include <initializer_list>
#include <limits>

namespace engine {

bool Value::isNull() const {
  if (std::holds_alternative<std::monostate>(v_)) return true;
  if (auto id = std::get_if<ObjectId>(&v_)) return Object::find(*id) == nullptr;
  return false;
}

bool Value::asBool() const {
  if (auto b = std::get_if<bool>(&v_)) return *b;
  if (auto i = std::get_if<int64_t>(&v_)) return *i != 0;
  if (auto d = std::get_if<double>(&v_)) return *d != 0;
  // Whatever is not a bool or number counts as true unless null, so an empty string and a zero
  // vector are both true.
  return !isNull();
}

int64_t Value::asInt() const {
  if (auto i = std::get_if<int64_t>(&v_)) return *i;
  if (auto d = std::get_if<double>(&v_)) {
    // Toward zero, saturating: a number beyond the range (or NaN) is never cast as it stands.
    if (!(*d == *d)) return 0;
    // The largest int64_t has no exact double; the nearest is 2^63, already out of range, hence >=
    // here. -2^63 does fit, so the lower test is a strict <.
    if (*d >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
    if (*d < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(*d);
  }
  if (auto b = std::get_if<bool>(&v_)) return *b ? 1 : 0;
  return 0;
}

double Value::asNumber() const {
  if (auto d = std::get_if<double>(&v_)) return *d;
  if (auto i = std::get_if<int64_t>(&v_)) return double(*i);
  if (auto b = std::get_if<bool>(&v_)) return *b ? 1 : 0;
  return 0;
}

const std::string& Value::asString() const {
  // A static gives the returned reference something to point at that outlives the call.
  static const std::string empty;
  if (auto s = std::get_if<std::string>(&v_)) return *s;
  return empty;
}

Vec2 Value::asVec2() const {
  if (auto x = std::get_if<Vec2>(&v_)) return *x;
  // Drops z. A Vec4 is not narrowed here and gives zero, unlike in asVec3().
  if (auto x = std::get_if<Vec3>(&v_)) return Vec2(x->x, x->y);
  return Vec2(0);
}
Vec3 Value::asVec3() const {
  if (auto x = std::get_if<Vec3>(&v_)) return *x;
  if (auto x = std::get_if<Vec2>(&v_)) return Vec3(x->x, x->y, 0);
  if (auto x = std::get_if<Vec4>(&v_)) return Vec3(*x);
  return Vec3(0);
}
Vec4 Value::asVec4() const {
  if (auto x = std::get_if<Vec4>(&v_)) return *x;
  if (auto x = std::get_if<Vec3>(&v_)) return Vec4(*x, 0);
  if (auto x = std::get_if<Quat>(&v_)) return Vec4(x->x, x->y, x->z, x->w);
  if (auto c = std::get_if<Color>(&v_)) return Vec4(c->r, c->g, c->b, c->a);
  return Vec4(0);
}
Quat Value::asQuat() const {
  if (auto x = std::get_if<Quat>(&v_)) return *x;
  // The constructor takes w first, while Vec4 keeps it last: a Vec4 of (0, 0, 0, 1) becomes the
  // identity returned below.
  if (auto x = std::get_if<Vec4>(&v_)) return Quat(x->w, x->x, x->y, x->z);
  return Quat(1, 0, 0, 0);
}
Color Value::asColor() const {
  if (auto c = std::get_if<Color>(&v_)) return *c;
  if (auto x = std::get_if<Vec4>(&v_)) return Color{x->x, x->y, x->z, x->w};
  return Color{};
}
ObjectId Value::asObjectId() const {
  if (auto id = std::get_if<ObjectId>(&v_)) return *id;
  return {};
}
const ValueArray& Value::asArray() const {
  static const ValueArray empty;
  // Copies of a Value share one array through the shared_ptr, and the reference lasts as long as
  // one of them holds it.
  if (auto a = std::get_if<std::shared_ptr<ValueArray>>(&v_)) return **a;
  return empty;
}
std::shared_ptr<Opaque> Value::asOpaque() const {
  if (auto o = std::get_if<std::shared_ptr<Opaque>>(&v_)) return *o;
  return nullptr;
}

static std::string num(double d) {
  char buf[64];
  // Nine significant digits tell any two floats apart, but show the rounding of a widened one:
  // 0.1f prints as 0.100000001, the double 0.1 as 0.1.
  std::snprintf(buf, sizeof buf, "%.9g", d);
  return buf;
}

// "(a, b, ...)" after its opening text, each number as num() writes it.
static std::string tuple(const char* open, std::initializer_list<double> parts) {
  std::string s = open;
  const char* sep = "";
  for (double d : parts) {
    s += sep;
    s += num(d);
    sep = ", ";
  }
  s += ')';
  return s;
}

std::string floatText(double v) {
  float f = static_cast<float>(v);
  if (std::isnan(f)) return "NaN";
  if (std::isinf(f)) return f > 0 ? "Infinity" : "-Infinity";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, double(f), std::chars_format::general, 7);
  // to_chars writes no terminating zero, so the end comes from r.ptr.
  std::string s(buf, r.ptr);
  // NaN and infinity have already returned, so an 'e' here can only be the exponent mark.
  for (char& c : s)
    if (c == 'e') c = 'E';
  return s;
}

std::string Value::toText() const {
  // std::visit picks the overload by the held type, so true gives "True" while the integer 1 gives
  // "1".
  struct V {
    std::string operator()(std::monostate) const { return ""; }
    std::string operator()(bool b) const { return b ? "True" : "False"; }
    std::string operator()(int64_t i) const { return std::to_string(i); }
    std::string operator()(double d) const { return num(d); }
    std::string operator()(const std::string& s) const { return s; }
    std::string operator()(const Vec2& v) const { return tuple("(", {v.x, v.y}); }
    std::string operator()(const Vec3& v) const { return tuple("(", {v.x, v.y, v.z}); }
    std::string operator()(const Vec4& v) const { return tuple("(", {v.x, v.y, v.z, v.w}); }
    std::string operator()(const Quat& q) const { return tuple("(", {q.x, q.y, q.z, q.w}); }
    std::string operator()(const Color& c) const { return tuple("RGBA(", {c.r, c.g, c.b, c.a}); }
    std::string operator()(ObjectId id) const {
      // The name is looked up at the time of the call; once the object is gone the text is "null".
      Object* o = Object::find(id);
      return o ? o->name() : "null";
    }
    std::string operator()(const std::shared_ptr<ValueArray>& a) const { return "Array[" + std::to_string(a->size()) + "]"; }
    std::string operator()(const std::shared_ptr<Opaque>& o) const { return o ? o->typeName() : "null"; }
  };
  return std::visit(V{}, v_);
}

}  // namespace engine
