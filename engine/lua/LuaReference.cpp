#include "engine/lua/LuaReference.h"

#include <lua.hpp>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"
#include "engine/lua/LuaBind.h"
#include "engine/lua/LuaState.h"

namespace engine::lua {
namespace {

const char* kHeader = R"(# Lua reference

Generated from the class descriptions the binding registers; do not edit by hand. After a change
to a binding, regenerate it with `build/test/tools/luaref/tessar-luaref > docs/lua-reference.md`
(a test fails while this file and the binding disagree). The guide is `docs/lua-api.md`.

## How values cross

- Numbers are Lua numbers. A whole-number argument truncates a fraction toward zero; a 32-bit
  argument takes the low 32 bits of any whole number within 64 bits, signed or not (so
  `bit.bnot(0)` and `4294967295` are the same unsigned value); other widths must fit. NaN and
  infinities are refused. Whole-number fields truncate and saturate.
- A flag is a boolean. An absent flag (no value, or `nil`) reads as false; anything else is an error.
- A vector is a table with every component a number, by name (`{x = 1, y = 2, z = 3}`, what
  `Vector3.New` makes) or in order (`{1, 2, 3}`, as templates write them). A colour may leave out
  its alpha (it reads 1). Any other table is refused, never read as zero.
- A wrong argument raises `bad argument #n to 'Class.Function' (what expected, got what)`,
  counting after `self` for method calls; a wrong field value raises
  `field 'name' of Class cannot take ... (what expected)`.
- Objects are userdata; a destroyed object is not `== nil` in Lua 5.1: test it with `IsNull(obj)`.
)";

const char* kindText(FieldKind k) {
  switch (k) {
    case FieldKind::Bool: return "boolean";
    case FieldKind::Int: return "whole number";
    case FieldKind::Float: return "number";
    case FieldKind::String: return "string";
    case FieldKind::Vec2: return "Vector2";
    case FieldKind::Vec3: return "Vector3";
    case FieldKind::Vec4: return "Vector4";
    case FieldKind::Quat: return "Quaternion";
    case FieldKind::Color: return "Color";
    case FieldKind::ObjectRef: return "object";
    case FieldKind::AssetRef: return "asset";
    case FieldKind::Array: return "array";
    case FieldKind::Enum: return "enum (number)";
    case FieldKind::Other: return "value";
  }
  return "value";
}

std::string fieldType(const FieldDesc& f) {
  if (f.container) return f.container->isMap ? "dictionary (live)" : "list (live)";
  std::string t = kindText(f.kind);
  if ((f.kind == FieldKind::ObjectRef || f.kind == FieldKind::AssetRef) && f.refClass.get())
    t = f.refClass->name;
  if (f.kind == FieldKind::Array && f.elementKind != FieldKind::Other) t = std::string("array of ") + kindText(f.elementKind);
  return t;
}

struct Row {
  std::string name, what, type, notes;
};

// The members a class brings to Lua: its own, its extensions', and those of bases that Lua does
// not see as classes of their own.
std::vector<Row> rowsOf(const ClassDesc& desc, const std::set<const ClassDesc*>& registered, bool constructible) {
  std::vector<const ClassDesc*> parts;
  for (const ClassDesc* c = &desc; c; c = c->base) {
    if (c != &desc && registered.count(c)) break;
    parts.push_back(c);
    for (const ClassDesc* e : extensionsOf(*c)) parts.push_back(e);
  }
  std::vector<Row> rows;
  std::set<std::string> seen;
  auto add = [&](Row r) {
    if (seen.insert(r.what + ":" + r.name).second) rows.push_back(std::move(r));
  };
  for (const ClassDesc* c : parts) {
    for (auto& f : c->fields) {
      if (!(f.flags & kLua)) continue;
      std::string notes = f.flags & kReadOnly ? "read-only" : "";
      add({f.name, f.isStatic ? "static field" : "field", fieldType(f), notes});
    }
    for (auto& m : c->methods) add({m.name, "method", "", "one optional argument; also callable by name"});
    for (auto& m : c->lua) add({m.name, m.isStatic ? "function" : "method", "", ""});
  }
  if (constructible) add({"New", "function", "", "makes an object Lua owns"});
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    return a.what != b.what ? a.what < b.what : a.name < b.name;
  });
  return rows;
}

std::string valueTypeMembers(lua_State* L, const char* name, std::vector<std::string>& ops) {
  ENGINE_LUA_STACK_CHECK(L, 0);
  std::vector<std::string> fns;
  lua_getglobal(L, name);
  if (lua_istable(L, -1)) {
    lua_pushnil(L);
    while (lua_next(L, -2)) {
      if (lua_type(L, -2) == LUA_TSTRING && lua_isfunction(L, -1)) {
        std::string k = lua_tostring(L, -2);
        (k.rfind("__", 0) == 0 ? ops : fns).push_back(k);
      }
      lua_pop(L, 1);
    }
  }
  lua_pop(L, 1);
  std::sort(fns.begin(), fns.end());
  std::sort(ops.begin(), ops.end());
  std::string out;
  for (auto& f : fns) out += (out.empty() ? "`" : ", `") + f + "`";
  return out;
}

void table(std::ostringstream& o, const std::vector<Row>& rows) {
  o << "| member | kind | type | notes |\n|---|---|---|---|\n";
  for (auto& r : rows) o << "| `" << r.name << "` | " << r.what << " | " << r.type << " | " << r.notes << " |\n";
}
}  // namespace

std::string referenceMarkdown(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 0);
  std::vector<const ClassDesc*> classes = registeredClasses(L);
  std::set<const ClassDesc*> registered(classes.begin(), classes.end());
  std::map<std::string, std::vector<std::string>> tables;
  for (auto& [t, names] : registeredFunctionTables(L)) tables[t] = names;
  std::vector<std::string> delegates;

  std::ostringstream o;
  o << kHeader;
  o << "\n## Value types\n\nWritten in Lua; the native side reads and writes the same tables.\n\n";
  o << "| type | components | functions | operators |\n|---|---|---|---|\n";
  const char* types[][2] = {{"Vector2", "x, y"},
                            {"Vector3", "x, y, z"},
                            {"Vector4", "x, y, z, w"},
                            {"Quaternion", "x, y, z, w (w defaults to 1)"},
                            {"Color", "r, g, b, a (a defaults to 1)"}};
  for (auto& t : types) {
    std::vector<std::string> ops;
    std::string fns = valueTypeMembers(L, t[0], ops);
    std::string opText;
    for (auto& op : ops) opText += (opText.empty() ? "`" : ", `") + op + "`";
    o << "| `" << t[0] << "` | " << t[1] << " | " << fns << " | " << opText << " |\n";
  }

  std::vector<std::string> ignored;
  o << "\n## Routines and globals\n\n`Routine`: " << valueTypeMembers(L, "Routine", ignored)
    << " (waits are in seconds of game time; `waitReal` in real seconds). `IsNull(obj)`: true for nil and for a "
       "destroyed object.\n";

  o << "\n## Classes\n";
  for (const ClassDesc* d : classes) {
    pushPath(L, d->name + ".New");
    bool hasNew = lua_isfunction(L, -1);
    lua_pop(L, 1);
    bool explicitNew = false;
    for (const ClassDesc* c = d; c && !explicitNew; c = c->base)
      for (auto& m : c->lua)
        if (m.isStatic && m.name == "New") explicitNew = true;
    bool constructible = hasNew && !explicitNew;
    o << "\n### " << d->name << "\n\n";
    std::vector<std::string> facts;
    const ClassDesc* base = d->base;
    while (base && !registered.count(base)) base = base->base;
    if (base) facts.push_back("base `" + base->name + "`");
    if (d->isComponent) facts.push_back("component");
    else if (d->derivesFrom(SceneObject::staticClass())) facts.push_back("scene object");
    if (!facts.empty()) {
      o << facts[0];
      for (size_t i = 1; i < facts.size(); ++i) o << "; " << facts[i];
      o << ".\n\n";
    }
    std::vector<Row> rows = rowsOf(*d, registered, constructible);
    auto t = tables.find(d->name);
    if (t != tables.end()) {
      for (auto& n : t->second)
        if (std::none_of(rows.begin(), rows.end(), [&](const Row& r) { return r.name == n; }))
          rows.push_back({n, "function", "", ""});
      tables.erase(t);
    }
    for (auto& r : rows)
      if (r.name.size() > 8 && r.name.compare(r.name.size() - 8, 8, "Delegate") == 0) delegates.push_back(d->name + "." + r.name);
    if (!rows.empty()) table(o, rows);
    if (!d->enumValues.empty()) {
      std::vector<std::pair<int64_t, std::string>> values;
      for (auto& [n, v] : d->enumValues) values.emplace_back(v, n);
      std::sort(values.begin(), values.end());
      o << (rows.empty() ? "" : "\n") << "Enum values: ";
      for (size_t i = 0; i < values.size(); ++i)
        o << (i ? ", " : "") << "`" << values[i].second << "` = " << values[i].first;
      o << ".\n";
    }
  }

  o << "\n## Function tables\n";
  for (auto& [t, names] : tables) {
    o << "\n### " << t << "\n\n";
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    for (size_t i = 0; i < sorted.size(); ++i) {
      o << (i ? ", " : "") << "`" << sorted[i] << "`";
      if (sorted[i].size() > 8 && sorted[i].compare(sorted[i].size() - 8, 8, "Delegate") == 0)
        delegates.push_back(t + "." + sorted[i]);
    }
    o << "\n";
  }

  o << "\n## Delegates\n\nFunctions that make a delegate from a Lua function (in Lua a delegate and its function are one thing):\n";
  std::sort(delegates.begin(), delegates.end());
  for (auto& d : delegates) o << "- `" << d << "`\n";
  return o.str();
}

}  // namespace engine::lua
