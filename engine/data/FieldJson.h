#pragma once
// Reading serialised fields from JSON, driven by a class's field descriptions.
//   numbers, texts, flags: plain JSON values
//   vectors, colours: [x, y, z(, w)] or {"x":..}/{"r":..}; quaternions [x, y, z, w] or {"euler": [x, y, z]}
//   object references inside the document: {"ref": "Child/Sub", "component": "ClassName"} ("" is the root)
//   asset references: {"asset": "Arts/Tex/Name"}
//   records: a shared-object field (or a list of them) as {"field": value, ...} builds a new record
//   of the field's class; a plain record held by value (a box) as {"part": value, ...}
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/ClassDesc.h"
#include "engine/core/Shared.h"
#include "engine/data/ParseArena.h"

namespace engine {

struct FieldContext {
  // An object (or, with a component name, a component on it) inside the document being built.
  std::function<Object*(const std::string& path, const std::string& component)> findRef;
  // An asset by name; null when missing.
  std::function<Object*(const std::string& name)> findAsset;
  // Records built while reading a field, held until the field takes its shares.
  mutable std::vector<Strong<SharedObject>> records;
  // Where the value lies, for messages about a record's own fields.
  std::string where;
};

// Converts one value for a field; false with a message when the JSON has the wrong shape.
bool jsonToValue(const nlohmann::json& j, FieldKind kind, FieldKind elementKind, const ClassDesc* refClass,
                 const FieldContext& ctx, Value& out, std::string* error = nullptr);
// Untyped conversion for fields whose kind says nothing more (records held as arrays).
Value jsonToGenericValue(const nlohmann::json& j, const FieldContext& ctx);

// Sets every field named in `fields` on `target`; unknown fields and bad values are logged with `where`.
void applyFields(Object* target, const nlohmann::json& fields, const FieldContext& ctx, const std::string& where);
void applyFields(Object* target, const ArenaJson& fields, const FieldContext& ctx, const std::string& where);

// Every {"asset": name} inside a JSON value, in document order.
void collectAssetRefs(const nlohmann::json& j, std::vector<std::string>& out);
void collectAssetRefs(const ArenaJson& j, std::vector<std::string>& out);

}  // namespace engine
