/*
 * Converts JSON into engine Values by field kind and writes them to objects through the field
 * setters. For each key, apply picks recordValue for a by-value record written as an object and
 * toValue for the rest; toValue calls itself for typed array elements, genericValue for untyped
 * ones, and apply again to fill a new shared record. The templates serve both nlohmann::json and
 * ArenaJson, with the public functions at the end choosing the type. References are looked up
 * through the callbacks in FieldContext, whose records list keeps new records alive until the
 * setter has run.
 */
#include "engine/data/FieldJson.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "engine/core/Component.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"

namespace engine {
namespace {
// The text of a key or value of either JSON type.
template <class S>
std::string text(const S& s) {
  return std::string(s.data(), s.size());
}
template <class J>
std::string dumped(const J& j) {
  return text(j.dump());
}

// Reads up to n floats from an array or a keyed object. The caller presets out, and those presets
// stand for whatever the JSON may leave out.
template <class J>
bool readFloats(const J& j, const char* const* keys, int n, float* out, std::string& error) {
  if (j.is_array()) {
    // Only a colour may drop its last number, since only kRgba has "a" as its fourth key: [1, 0,
    // 0] passes as a colour but fails as a Vec4. The n == 4 test comes first so that shorter
    // vectors get no such allowance.
    if (static_cast<int>(j.size()) < n - (n == 4 && keys[3][0] == 'a' ? 1 : 0) || static_cast<int>(j.size()) > n) {
      error = "expected " + std::to_string(n) + " numbers";
      return false;
    }
    for (size_t i = 0; i < j.size(); ++i) {
      if (!j[i].is_number()) {
        error = "expected numbers";
        return false;
      }
      out[i] = j[i].template get<float>();
    }
    return true;
  }
  if (j.is_object()) {
    for (int i = 0; i < n; ++i) {
      auto it = j.find(keys[i]);
      // A missing key keeps the preset, so {"y": 2} read over zeros as a Vec3 gives (0, 2, 0).
      if (it == j.end()) continue;
      if (!it->is_number()) {
        error = std::string("expected a number for ") + keys[i];
        return false;
      }
      out[i] = it->template get<float>();
    }
    return true;
  }
  error = "expected an array of numbers";
  return false;
}

// A whole-number field's value: fractions truncate toward zero; what lies beyond the signed 64-bit
// range is refused rather than converted.
template <class J>
bool wholeNumber(const J& j, Value& out) {
  // This test must come first: is_number_integer is also true for unsigned values, and reading one
  // above the signed maximum as int64_t would wrap to a negative number.
  if (j.is_number_unsigned()) {
    if (j.template get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max())) return false;
    out = static_cast<int64_t>(j.template get<uint64_t>());
    return true;
  }
  if (j.is_number_integer()) {
    out = j.template get<int64_t>();
    return true;
  }
  // Only floating-point numbers get this far, as the caller has checked that j is a number. 2.9
  // becomes 2 and -2.9 becomes -2. The range test is written as a negation so that NaN, which
  // fails both comparisons, is refused too.
  double d = j.template get<double>();
  // -2^63 and 2^63 are exact as doubles: [-2^63, 2^63) converts.
  if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return false;
  out = static_cast<int64_t>(d);
  return true;
}

const char* const kXyzw[] = {"x", "y", "z", "w"};
const char* const kRgba[] = {"r", "g", "b", "a"};

// A false ok means the JSON has the wrong shape. With ok true, a null result means either a JSON
// null, which is valid, or a failed lookup with error filled in, so callers check j.is_null() to
// tell them apart.
template <class J>
Object* resolveRef(const J& j, const ClassDesc* refClass, const FieldContext& ctx, std::string& error, bool& ok) {
  ok = true;
  if (j.is_null()) return nullptr;
  if (!j.is_object() || !j.contains("ref") || !j["ref"].is_string()) {
    error = "expected {\"ref\": path}";
    ok = false;
    return nullptr;
  }
  std::string comp;
  if (auto c = j.find("component"); c != j.end()) {
    if (!c->is_string()) {
      error = "\"component\" must be a text";
      ok = false;
      return nullptr;
    }
    comp = c->template get<std::string>();
  }
  // When the document names no component, a field typed as a component class supplies its own
  // class name, so a plain {"ref": path} asks for that component and not for the object.
  if (comp.empty() && refClass && refClass->isComponent) comp = refClass->name;
  Object* o = ctx.findRef ? ctx.findRef(j["ref"].template get<std::string>(), comp) : nullptr;
  if (!o) error = "no object at \"" + j["ref"].template get<std::string>() + "\"" + (comp.empty() ? "" : " with " + comp);
  return o;
}

// Reports its result the same way as resolveRef: wrong shape through ok, a failed lookup as null
// with a message.
template <class J>
Object* resolveAsset(const J& j, const FieldContext& ctx, std::string& error, bool& ok) {
  ok = true;
  if (j.is_null()) return nullptr;
  if (!j.is_object() || !j.contains("asset") || !j["asset"].is_string()) {
    error = "expected {\"asset\": name}";
    ok = false;
    return nullptr;
  }
  Object* o = ctx.findAsset ? ctx.findAsset(j["asset"].template get<std::string>()) : nullptr;
  if (!o) error = "missing asset \"" + j["asset"].template get<std::string>() + "\"";
  return o;
}
// These are declared ahead because toValue and apply call each other.
template <class J>
Value genericValue(const J& j, const FieldContext& ctx);
template <class J>
bool toValue(const J& j, FieldKind kind, FieldKind elementKind, const ClassDesc* refClass, const FieldContext& ctx,
             Value& out, std::string* errorOut);
template <class J>
void apply(Object* target, const J& fields, const FieldContext& ctx, const std::string& where);

// With no field kind to check against, the JSON's own type decides the result. Nothing is reported
// to the caller as a failure: a part that cannot be converted is logged and gives a null or empty
// Value.
template <class J>
Value genericValue(const J& j, const FieldContext& ctx) {
  switch (j.type()) {
    case J::value_t::boolean: return j.template get<bool>();
    case J::value_t::number_integer:
    case J::value_t::number_unsigned:
      // Beyond the signed 64-bit range a whole number stays a number, not a wrapped one.
      if (j.is_number_unsigned() && j.template get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max())) return j.template get<double>();
      return j.template get<int64_t>();
    case J::value_t::number_float: return j.template get<double>();
    case J::value_t::string: return j.template get<std::string>();
    case J::value_t::array: {
      ValueArray a;
      // An element that fails still takes its place, so the later ones keep their positions.
      for (auto& e : j) a.push_back(genericValue(e, ctx));
      return Value(std::move(a));
    }
    case J::value_t::object: {
      std::string err;
      bool ok;
      if (j.contains("ref")) {
        Object* o = resolveRef(j, nullptr, ctx, err, ok);
        if (!o) logError("[Data] " + err);
        return Value(o);
      }
      if (j.contains("asset")) {
        Object* o = resolveAsset(j, ctx, err, ok);
        if (!o) logError("[Data] " + err);
        return Value(o);
      }
      logError("[Data] a record must be written as an array: " + dumped(j));
      return {};
    }
    default: return {};
  }
}

// A case that breaks out of the switch gets the general message at the end, while one that returns
// false has set its own. out is written only on success.
template <class J>
bool toValue(const J& j, FieldKind kind, FieldKind elementKind, const ClassDesc* refClass, const FieldContext& ctx,
             Value& out, std::string* errorOut) {
  std::string unused;
  std::string& error = errorOut ? *errorOut : unused;
  switch (kind) {
    case FieldKind::Bool:
      if (j.is_boolean()) out = j.template get<bool>();
      else if (j.is_number()) out = j.template get<double>() != 0;
      else break;
      return true;
    case FieldKind::Int:
    case FieldKind::Enum:
      if (!j.is_number()) break;
      if (!wholeNumber(j, out)) {
        error = "number out of range " + dumped(j);
        return false;
      }
      return true;
    case FieldKind::Float:
      if (!j.is_number()) break;
      out = j.template get<double>();
      return true;
    case FieldKind::String:
      if (j.is_string()) out = j.template get<std::string>();
      else if (j.is_null()) out = std::string();
      else break;
      return true;
    case FieldKind::Vec2: {
      float v[2] = {0, 0};
      if (!readFloats(j, kXyzw, 2, v, error)) return false;
      out = Vec2(v[0], v[1]);
      return true;
    }
    case FieldKind::Vec3: {
      float v[3] = {0, 0, 0};
      if (!readFloats(j, kXyzw, 3, v, error)) return false;
      out = Vec3(v[0], v[1], v[2]);
      return true;
    }
    case FieldKind::Vec4: {
      float v[4] = {0, 0, 0, 0};
      if (!readFloats(j, kXyzw, 4, v, error)) return false;
      out = Vec4(v[0], v[1], v[2], v[3]);
      return true;
    }
    case FieldKind::Quat: {
      // The angles go through readFloats as well, so "euler" may be an array or an object with x,
      // y and z.
      if (j.is_object() && j.contains("euler")) {
        float e[3] = {0, 0, 0};
        if (!readFloats(j["euler"], kXyzw, 3, e, error)) return false;
        out = eulerToQuat(Vec3(e[0], e[1], e[2]));
        return true;
      }
      // Starts from the identity, so an object that names none of the four keys gives no rotation.
      float v[4] = {0, 0, 0, 1};
      if (!readFloats(j, kXyzw, 4, v, error)) return false;
      out = Quat(v[3], v[0], v[1], v[2]);
      return true;
    }
    case FieldKind::Color: {
      // Starts from opaque white: [1, 0, 0] keeps alpha at 1, and {"r": 0} gives (0, 1, 1, 1).
      float v[4] = {1, 1, 1, 1};
      if (!readFloats(j, kRgba, 4, v, error)) return false;
      out = Color{v[0], v[1], v[2], v[3]};
      return true;
    }
    case FieldKind::ObjectRef: {
      // An object with neither "ref" nor "asset" holds the fields of a new record, provided the
      // field's class is a shared one. Anything else is read as a reference below.
      if (j.is_object() && !j.contains("ref") && !j.contains("asset") && refClass &&
          refClass->derivesFrom(SharedObject::staticClass())) {
        if (!refClass->create) {
          error = refClass->name + " cannot be built from a document";
          return false;
        }
        Strong<SharedObject> rec(static_cast<SharedObject*>(refClass->create()));
        // The copy keeps the lookup callbacks but starts with no records, so the nested fields do
        // not share this level's list.
        FieldContext inner = ctx;
        inner.records.clear();
        apply(rec.get(), j, inner, ctx.where);
        // rec gives up its share when this block ends. The copy in the caller's list keeps the
        // record alive until the field's setter has taken it.
        ctx.records.push_back(rec);
        out = Value(rec.get());
        return true;
      }
      bool ok;
      // A handle field may also hold an asset (a texture, a config).
      Object* o = j.is_object() && j.contains("asset") ? resolveAsset(j, ctx, error, ok) : resolveRef(j, refClass, ctx, error, ok);
      if (!ok) return false;
      // A reference that finds nothing is an error, but a written null is a valid way to clear the
      // field.
      if (!o && !j.is_null()) return false;
      if (o && refClass && !o->isA(*refClass)) {
        error = "the referenced object is not a " + refClass->name;
        return false;
      }
      out = Value(o);
      return true;
    }
    case FieldKind::AssetRef: {
      bool ok;
      Object* o = resolveAsset(j, ctx, error, ok);
      if (!ok) return false;
      if (!o && !j.is_null()) return false;
      if (o && refClass && !o->isA(*refClass)) {
        error = "the asset is not a " + refClass->name;
        return false;
      }
      out = Value(o);
      return true;
    }
    case FieldKind::Array: {
      if (!j.is_array()) break;
      ValueArray a;
      for (auto& e : j) {
        Value v;
        // Untyped elements and arrays within arrays have no further kind to check, so they are
        // read generically. For typed elements, one bad entry refuses the whole array.
        if (elementKind == FieldKind::Other || elementKind == FieldKind::Array) {
          v = genericValue(e, ctx);
        } else if (!toValue(e, elementKind, FieldKind::Other, refClass, ctx, v, &error)) {
          return false;
        }
        a.push_back(std::move(v));
      }
      out = Value(std::move(a));
      return true;
    }
    case FieldKind::Other:
      out = genericValue(j, ctx);
      return true;
  }
  error = "unexpected value " + dumped(j);
  return false;
}

// A by-value record written as an object: each part named is read with its kind, the others keep
// the field's current value.
template <class J>
bool recordValue(Object* target, const FieldDesc& f, const J& j, const FieldContext& ctx, Value& out, std::string& error) {
  ValueArray parts = f.get ? f.get(target).asArray() : ValueArray{};
  // Guarantees a slot for each part, even when there is no getter or it returned fewer values.
  // With parts a and b now at 1 and 5, {"b": 2} gives 1 and 2.
  parts.resize(f.recordParts.size());
  for (size_t i = 0; i < f.recordParts.size(); ++i) {
    auto it = j.find(f.recordParts[i].first.c_str());
    if (it == j.end()) continue;
    if (!toValue(*it, f.recordParts[i].second, FieldKind::Other, nullptr, ctx, parts[i], &error)) {
      error = f.recordParts[i].first + ": " + error;
      return false;
    }
  }
  // A second pass over the JSON catches names that match no part; one such name refuses the whole
  // value.
  for (auto& [k, v] : j.items()) {
    bool known = false;
    for (auto& p : f.recordParts) known = known || std::string_view(p.first) == std::string_view(k);
    if (!known) {
      error = "no part named " + text(k);
      return false;
    }
  }
  out = Value(std::move(parts));
  return true;
}

// A bad or unknown field is logged and skipped, and the remaining ones are still set. A null
// target or fields that are not an object do nothing.
template <class J>
void apply(Object* target, const J& fields, const FieldContext& ctx, const std::string& where) {
  if (!target || !fields.is_object()) return;
  const ClassDesc* cls = target->classDesc();
  // In the class's own field order (bases first), not the document's key order: a field's setter
  // may rely on an earlier one (a mesh's triangles are checked against its vertices).
  std::vector<const ClassDesc*> chain;
  // Inserting at the front turns the walk from derived to base into a list that starts at the root
  // class.
  for (const ClassDesc* c = cls; c; c = c->base) chain.insert(chain.begin(), c);
  // The rank is the field's position counted across the chain. With a and b in the base and c in
  // the derived class, c ranks 2 and an unknown name 3.
  auto rank = [&](std::string_view name) {
    size_t r = 0;
    for (const ClassDesc* c : chain)
      for (auto& f : c->fields) {
        if (f.name == name) return r;
        ++r;
      }
    return r;  // unknown names last, in document order
  };
  std::vector<std::pair<size_t, typename J::const_iterator>> ordered;
  for (auto it = fields.begin(); it != fields.end(); ++it) ordered.emplace_back(rank(it.key()), it);
  // The sort must be stable, as all unknown names share one rank and keep their relative order
  // only that way.
  std::stable_sort(ordered.begin(), ordered.end(), [](auto& a, auto& b) { return a.first < b.first; });
  for (auto& [r, it] : ordered) {
    const std::string name = text(it.key());
    const J& j = it.value();
    const FieldDesc* f = cls->findField(name);
    if (!f || f->isStatic || !(f->flags & kSerialized) || !f->set) {
      logError("[Data] " + where + ": " + cls->name + " has no serialised field " + name);
      continue;
    }
    Value v;
    std::string error;
    // Each field gets its own record list, so its records are released once that field is done.
    // The extended where lets messages from nested records name the full path.
    FieldContext inner = ctx;
    inner.records.clear();
    inner.where = where + ": " + cls->name + "." + name;
    // Only the object form goes through recordValue; the same field written in another form is
    // read by its declared kind.
    bool ok = !f->recordParts.empty() && j.is_object()
                  ? recordValue(target, *f, j, inner, v, error)
                  : toValue(j, f->kind, f->elementKind, f->refClass, inner, v, &error);
    if (!ok) {
      logError("[Data] " + where + ": field " + cls->name + "." + name + ": " + error);
      continue;
    }
    f->set(target, v);  // takes its shares of the records built for it; `inner` drops the rest
  }
}

// Only an object whose sole key is "asset", with a text value, counts as a reference. Other
// objects and arrays are searched inside.
template <class J>
void assetRefs(const J& j, std::vector<std::string>& out) {
  if (j.is_object()) {
    if (j.size() == 1 && j.contains("asset") && j["asset"].is_string()) {
      out.push_back(j["asset"].template get<std::string>());
      return;
    }
    for (auto& [k, v] : j.items()) assetRefs(v, out);
  } else if (j.is_array()) {
    for (auto& v : j) assetRefs(v, out);
  }
}
}  // namespace

Value jsonToGenericValue(const nlohmann::json& j, const FieldContext& ctx) { return genericValue(j, ctx); }

// A record built by this call is held in ctx.records, so ctx must live until the caller has stored
// the value.
bool jsonToValue(const nlohmann::json& j, FieldKind kind, FieldKind elementKind, const ClassDesc* refClass,
                 const FieldContext& ctx, Value& out, std::string* error) {
  return toValue(j, kind, elementKind, refClass, ctx, out, error);
}

void applyFields(Object* target, const nlohmann::json& fields, const FieldContext& ctx, const std::string& where) {
  apply(target, fields, ctx, where);
}
void applyFields(Object* target, const ArenaJson& fields, const FieldContext& ctx, const std::string& where) {
  apply(target, fields, ctx, where);
}

void collectAssetRefs(const nlohmann::json& j, std::vector<std::string>& out) { assetRefs(j, out); }
void collectAssetRefs(const ArenaJson& j, std::vector<std::string>& out) { assetRefs(j, out); }

}  // namespace engine
