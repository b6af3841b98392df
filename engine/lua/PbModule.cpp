// "pb": protobuf messages for Lua over libprotobuf's dynamic messages.
//   pb.load(bytes)          -> true, or false and a message (bytes: a binary FileDescriptorSet)
//   pb.encode(type, table)  -> bytes; raises an error for an unknown type or a badly typed field
//   pb.decode(type, bytes)  -> table, or nil and a message for bytes that do not parse
//   pb.clear()              -> forgets every loaded type
#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/message.h>

#include <lua.hpp>

#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <string>

#include "engine/lua/LuaStackCheck.h"
#include "engine/lua/LuaValue.h"
#include "engine/lua/NativeModules.h"

namespace engine::lua {
namespace {
namespace gp = google::protobuf;

// The descriptor pool and the factory that builds messages from it. Members are destroyed in
// reverse order, so the factory goes before the pool whose descriptors its prototypes refer to.
struct PbContext {
  std::unique_ptr<gp::DescriptorPool> pool = std::make_unique<gp::DescriptorPool>();
  std::unique_ptr<gp::DynamicMessageFactory> factory = std::make_unique<gp::DynamicMessageFactory>(pool.get());
  void clear() {
    // The old factory has to go first: replacing the pool destroys the descriptors that the
    // factory's prototypes still refer to.
    factory.reset();
    pool = std::make_unique<gp::DescriptorPool>();
    factory = std::make_unique<gp::DynamicMessageFactory>(pool.get());
  }
};

const char* kPbMeta = "engine.pb";

// luaopen_pb gives its four functions the same userdata as their first upvalue, so a type loaded
// through one is visible to the others.
PbContext* ctx(lua_State* L) { return static_cast<PbContext*>(lua_touserdata(L, lua_upvalueindex(1))); }

// Lua frees just the raw memory of a userdata, so the destructor is run by hand to release the
// pool and the factory.
int ctxGc(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 0);
  static_cast<PbContext*>(lua_touserdata(L, 1))->~PbContext();
  return 0;
}

// Accepts the fully qualified form with a leading dot, so ".game.Item" finds "game.Item". The name
// is taken by value because the dot is erased in place. Gives null for an unknown type.
const gp::Descriptor* findType(PbContext* c, std::string name) {
  if (!name.empty() && name[0] == '.') name.erase(0, 1);
  return c->pool->FindMessageTypeByName(name);
}

// Keeps the first error reported for a file and drops those that follow it.
struct Collector : gp::DescriptorPool::ErrorCollector {
  std::string text;
  void AddError(const std::string& file, const std::string& element, const gp::Message*, ErrorLocation,
                const std::string& message) override {
    if (text.empty()) text = file + ": " + element + ": " + message;
  }
};

// Builds the files of a set in rounds. If A imports B and the set lists A first, round one skips A
// and builds B, and round two builds A. Files built before a failure stay in the pool.
int load(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 1);
  size_t n = 0;
  const char* data = checkString(L, 1, &n);
  PbContext* c = ctx(L);
  std::string err;
  {
    gp::FileDescriptorSet set;
    if (!set.ParseFromArray(data, static_cast<int>(n))) {
      err = "pb.load: not a descriptor set";
    } else {
      // Files may come in any order: build those whose imports are known until none is left.
      std::vector<const gp::FileDescriptorProto*> pending;
      // A file whose name is already in the pool is skipped, so loading a set twice does nothing
      // the second time. A changed file under an old name therefore takes effect only after
      // pb.clear(). The pending pointers lead into the set, which has to outlive them.
      for (auto& f : set.file())
        if (!c->pool->FindFileByName(f.name())) pending.push_back(&f);
      while (!pending.empty() && err.empty()) {
        bool progress = false;
        for (auto it = pending.begin(); it != pending.end();) {
          bool ready = true;
          for (auto& dep : (*it)->dependency())
            if (!c->pool->FindFileByName(dep)) ready = false;
          if (!ready) {
            ++it;
            continue;
          }
          Collector col;
          if (!c->pool->BuildFileCollectingErrors(**it, &col)) {
            err = "pb.load: " + col.text;
            break;
          }
          it = pending.erase(it);
          progress = true;
        }
        // A round that builds nothing would repeat forever: the files left wait for an import that
        // is in neither the pool nor the set, or for each other.
        if (!progress && err.empty()) err = "pb.load: missing imports for " + pending.front()->name();
      }
    }
  }
  if (!err.empty()) {
    lua_pushboolean(L, 0);
    lua_pushlstring(L, err.data(), err.size());
    // The check at the top expects one result; failure leaves two, false and the message.
    ENGINE_LUA_STACK_EXPECT(2);
    return 2;
  }
  lua_pushboolean(L, 1);
  return 1;
}

// ---- Lua table -> message ----

// A whole number in [-2^63, 2^64) as its 64-bit pattern (negative ones in two's complement);
// fractions, NaN, infinities and anything wider are refused. 32-bit fields take the low 32 bits,
// so results of `bit` and -1 go into uint32 fields.
bool wholeBits(double d, uint64_t& bits) {
  // Both ranges are tested before the casts, because converting a double that does not fit the
  // target type is undefined in C++. For example, -1 passes through int64_t and comes out with all
  // 64 bits set.
  if (!std::isfinite(d) || d != std::floor(d)) return false;
  if (d >= 0) {
    if (d >= 18446744073709551616.0) return false;
    bits = uint64_t(d);
  } else {
    if (d < -9223372036854775808.0) return false;
    bits = uint64_t(int64_t(d));
  }
  return true;
}

// Uses Lua's own number formatting by pushing a copy: lua_tostring changes the value on the stack
// in place, which must not happen to a value or key the caller is still using. Returns false so
// that callers can return the result directly.
bool outOfRange(lua_State* L, const gp::FieldDescriptor* f, double d, const char* what, std::string* err) {
  lua_pushnumber(L, d);
  std::string shown = lua_tostring(L, -1);
  lua_pop(L, 1);
  *err = "pb.encode: field '" + f->full_name() + "': " + shown + " is not " + what;
  return false;
}

// Writes one Lua value into a field, appending to a repeated field when add is true and setting a
// single one otherwise. Types are matched strictly, without Lua's usual conversions: the string
// "12" is refused for a number field. On failure the reason is in *err and the field is left as it
// was.
bool setScalar(lua_State* L, int idx, gp::Message* m, const gp::FieldDescriptor* f, bool add, std::string* err) {
  const gp::Reflection* r = m->GetReflection();
  using CT = gp::FieldDescriptor::CppType;
  int t = lua_type(L, idx);
  auto want = [&](const char* what) {
    *err = "pb.encode: field '" + f->full_name() + "': " + what + " expected, got " + lua_typename(L, t);
    return false;
  };
  switch (f->cpp_type()) {
    case CT::CPPTYPE_INT32:
    case CT::CPPTYPE_INT64:
    case CT::CPPTYPE_UINT32:
    case CT::CPPTYPE_UINT64:
    case CT::CPPTYPE_DOUBLE:
    case CT::CPPTYPE_FLOAT: {
      if (t != LUA_TNUMBER) return want("number");
      double d = lua_tonumber(L, idx);
      CT ct = f->cpp_type();
      if (ct == CT::CPPTYPE_DOUBLE) {
        add ? r->AddDouble(m, f, d) : r->SetDouble(m, f, d);
        return true;
      }
      if (ct == CT::CPPTYPE_FLOAT) {
        add ? r->AddFloat(m, f, float(d)) : r->SetFloat(m, f, float(d));
        return true;
      }
      uint64_t bits = 0;
      if (!wholeBits(d, bits)) return outOfRange(L, f, d, "a whole number within 64 bits", err);
      switch (ct) {
        case CT::CPPTYPE_INT32: {
          // Keeps the low 32 bits: 4294967295 becomes -1 and 4294967296 becomes 0.
          int32_t v = int32_t(uint32_t(bits));
          add ? r->AddInt32(m, f, v) : r->SetInt32(m, f, v);
          break;
        }
        case CT::CPPTYPE_UINT32: add ? r->AddUInt32(m, f, uint32_t(bits)) : r->SetUInt32(m, f, uint32_t(bits)); break;
        case CT::CPPTYPE_INT64:
          // 2^63 and above (an int64 maximum once it went through a Lua number) has no int64 value.
          if (d >= 9223372036854775808.0) return outOfRange(L, f, d, "within the int64 range", err);
          add ? r->AddInt64(m, f, int64_t(bits)) : r->SetInt64(m, f, int64_t(bits));
          break;
        // Negative numbers are taken here as well: -1 is stored as 18446744073709551615.
        default: add ? r->AddUInt64(m, f, bits) : r->SetUInt64(m, f, bits); break;
      }
      return true;
    }
    case CT::CPPTYPE_BOOL:
      if (t != LUA_TBOOLEAN) return want("boolean");
      add ? r->AddBool(m, f, lua_toboolean(L, idx)) : r->SetBool(m, f, lua_toboolean(L, idx));
      return true;
    case CT::CPPTYPE_STRING: {
      if (t != LUA_TSTRING) return want("string");
      size_t n = 0;
      // The length comes from Lua rather than from a terminating zero, so bytes fields may contain
      // zeros.
      const char* s = lua_tolstring(L, idx, &n);
      add ? r->AddString(m, f, std::string(s, n)) : r->SetString(m, f, std::string(s, n));
      return true;
    }
    case CT::CPPTYPE_ENUM: {
      const gp::EnumValueDescriptor* ev = nullptr;
      if (t == LUA_TNUMBER) {
        uint64_t bits = 0;
        if (!wholeBits(lua_tonumber(L, idx), bits))
          return outOfRange(L, f, lua_tonumber(L, idx), "a whole number within 64 bits", err);
        // The number is cut to its low 32 bits before the lookup, so 4294967297 finds value 1. A
        // number the enum does not declare gives null and is refused below.
        ev = f->enum_type()->FindValueByNumber(int32_t(uint32_t(bits)));
      }
      else if (t == LUA_TSTRING) ev = f->enum_type()->FindValueByName(lua_tostring(L, idx));
      else return want("enum name or number");
      if (!ev) {
        *err = "pb.encode: field '" + f->full_name() + "': unknown enum value";
        return false;
      }
      add ? r->AddEnum(m, f, ev) : r->SetEnum(m, f, ev);
      return true;
    }
    default: return want("value");
  }
}

bool fill(lua_State* L, int idx, gp::Message* m, std::string* err, int depth = 0);

// Sends one value the right way: a table goes into a sub-message, one level deeper, and anything
// else to setScalar. With add a new element is appended; without it the field's single sub-message
// is created or reused.
bool fillField(lua_State* L, int idx, gp::Message* m, const gp::FieldDescriptor* f, bool add, std::string* err,
               int depth) {
  if (f->cpp_type() == gp::FieldDescriptor::CPPTYPE_MESSAGE) {
    if (!lua_istable(L, idx)) {
      *err = "pb.encode: field '" + f->full_name() + "': table expected, got " + luaL_typename(L, idx);
      return false;
    }
    const gp::Reflection* r = m->GetReflection();
    gp::Message* sub = add ? r->AddMessage(m, f) : r->MutableMessage(m, f);
    return fill(L, idx, sub, err, depth + 1);
  }
  return setScalar(L, idx, m, f, add, err);
}

// Walks the table and writes each pair whose key names a field of the message. Stops at the first
// bad value with *err set and the message partly filled. On every return the stack is as high as
// it was on entry.
bool fill(lua_State* L, int idx, gp::Message* m, std::string* err, int depth) {
  // The depth limit also ends the walk of a table that contains itself. The outermost table has
  // depth 0, so 65 levels are accepted. The stack slots cover the keys and values of this walk and
  // of a nested map walk, plus a temporary.
  if (depth > 64 || !lua_checkstack(L, 6)) {
    *err = "pb.encode: table nested too deeply";
    return false;
  }
  // Made absolute, because a relative index would point elsewhere after the pushes below.
  idx = idx < 0 ? lua_gettop(L) + idx + 1 : idx;
  const gp::Descriptor* d = m->GetDescriptor();
  lua_pushnil(L);
  while (lua_next(L, idx)) {
    // Tested before lua_tostring, which would turn a numeric key into a string in place and
    // confuse the next lua_next.
    if (lua_type(L, -2) != LUA_TSTRING) {
      lua_pop(L, 1);
      continue;
    }
    const gp::FieldDescriptor* f = d->FindFieldByName(lua_tostring(L, -2));
    if (!f) {  // unknown keys are ignored, as for any table with extra fields
      lua_pop(L, 1);
      continue;
    }
    int v = lua_gettop(L);
    bool ok = true;
    if (f->is_map()) {
      if (!lua_istable(L, v)) {
        *err = "pb.encode: field '" + f->full_name() + "': table expected";
        ok = false;
      } else {
        const gp::FieldDescriptor* kf = f->message_type()->map_key();
        const gp::FieldDescriptor* vf = f->message_type()->map_value();
        lua_pushnil(L);
        while (ok && lua_next(L, v)) {
          // Reflection shows a map as a repeated field of entry messages, each with a key field
          // and a value field.
          gp::Message* entry = m->GetReflection()->AddMessage(m, f);
          // The key sits at -2 and its value at -1. Because setScalar does not convert types, a
          // numeric key in a map with string keys is an error rather than being changed under
          // lua_next.
          ok = fillField(L, -2, entry, kf, false, err, depth) && fillField(L, -1, entry, vf, false, err, depth);
          lua_pop(L, 1);
        }
        if (!ok) lua_pop(L, 1);  // the key left by the interrupted walk
      }
    } else if (f->is_repeated()) {
      if (!lua_istable(L, v)) {
        *err = "pb.encode: field '" + f->full_name() + "': table expected";
        ok = false;
      } else {
        // Only the array part up to Lua's length is read. A nil inside that length is not skipped
        // but fails the type check, so a list with holes can raise an error.
        size_t n = lua_objlen(L, v);
        for (size_t i = 1; ok && i <= n; ++i) {
          lua_rawgeti(L, v, int(i));
          ok = fillField(L, -1, m, f, true, err, depth);
          lua_pop(L, 1);
        }
      }
    } else {
      ok = fillField(L, v, m, f, false, err, depth);
    }
    // Pops the value and leaves the key, which lua_next needs to find the following pair.
    lua_pop(L, 1);
    if (!ok) {
      lua_pop(L, 1);  // the key
      return false;
    }
  }
  return true;
}

int encode(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 1);
  std::string type = checkString(L, 1);
  checkType(L, 2, LUA_TTABLE);
  PbContext* c = ctx(L);
  std::string err, out;
  {
    const gp::Descriptor* d = findType(c, type);
    if (!d) {
      err = "pb.encode: unknown type '" + type + "'";
    } else {
      // The prototype belongs to the factory; New() makes a separate message that the unique_ptr
      // owns. The prototype must not be used after pb.clear().
      std::unique_ptr<gp::Message> m(c->factory->GetPrototype(d)->New());
      // When fill fails it has already set err, and the short circuit keeps that message.
      if (fill(L, 2, m.get(), &err) && !m->SerializeToString(&out)) err = "pb.encode: serialisation failed";
    }
  }
  if (!err.empty()) {
    lua_pushlstring(L, err.data(), err.size());
    return lua_error(L);
  }
  lua_pushlstring(L, out.data(), out.size());
  return 1;
}

// ---- message -> Lua table ----

void pushScalar(lua_State* L, const gp::Message& m, const gp::FieldDescriptor* f, int i);
void pushMessage(lua_State* L, const gp::Message& m, int depth);

// Pushes exactly one value. A negative i reads a single field; zero or more is an index into a
// repeated one.
void pushFieldValue(lua_State* L, const gp::Message& m, const gp::FieldDescriptor* f, int i, int depth) {
  ENGINE_LUA_STACK_CHECK(L, 1);
  const gp::Reflection* r = m.GetReflection();
  if (f->cpp_type() == gp::FieldDescriptor::CPPTYPE_MESSAGE) {
    pushMessage(L, i < 0 ? r->GetMessage(m, f) : r->GetRepeatedMessage(m, f, i), depth + 1);
    return;
  }
  pushScalar(L, m, f, i);
}

void pushScalar(lua_State* L, const gp::Message& m, const gp::FieldDescriptor* f, int i) {
  ENGINE_LUA_STACK_CHECK(L, 1);
  const gp::Reflection* r = m.GetReflection();
  using CT = gp::FieldDescriptor::CppType;
  bool rep = i >= 0;
  switch (f->cpp_type()) {
    case CT::CPPTYPE_INT32: lua_pushnumber(L, rep ? r->GetRepeatedInt32(m, f, i) : r->GetInt32(m, f)); break;
    // Lua numbers are doubles, so integers beyond 2^53 may be rounded: 9007199254740993 arrives as
    // 9007199254740992. The same holds for the unsigned case below.
    case CT::CPPTYPE_INT64: lua_pushnumber(L, lua_Number(rep ? r->GetRepeatedInt64(m, f, i) : r->GetInt64(m, f))); break;
    case CT::CPPTYPE_UINT32: lua_pushnumber(L, rep ? r->GetRepeatedUInt32(m, f, i) : r->GetUInt32(m, f)); break;
    case CT::CPPTYPE_UINT64:
      lua_pushnumber(L, lua_Number(rep ? r->GetRepeatedUInt64(m, f, i) : r->GetUInt64(m, f)));
      break;
    case CT::CPPTYPE_DOUBLE: lua_pushnumber(L, rep ? r->GetRepeatedDouble(m, f, i) : r->GetDouble(m, f)); break;
    case CT::CPPTYPE_FLOAT: lua_pushnumber(L, rep ? r->GetRepeatedFloat(m, f, i) : r->GetFloat(m, f)); break;
    case CT::CPPTYPE_BOOL: lua_pushboolean(L, rep ? r->GetRepeatedBool(m, f, i) : r->GetBool(m, f)); break;
    case CT::CPPTYPE_STRING: {
      std::string s = rep ? r->GetRepeatedString(m, f, i) : r->GetString(m, f);
      lua_pushlstring(L, s.data(), s.size());
      break;
    }
    case CT::CPPTYPE_ENUM: {
      const gp::EnumValueDescriptor* ev = rep ? r->GetRepeatedEnum(m, f, i) : r->GetEnum(m, f);
      // A declared enum value comes out by name, a form that setScalar accepts in return.
      lua_pushstring(L, ev->name().c_str());
      break;
    }
    default: lua_pushnil(L); break;
  }
}

// Pushes a table for the message. ListFields reports only fields that are present, so unset fields
// and empty lists or maps are missing from the table instead of showing defaults.
void pushMessage(lua_State* L, const gp::Message& m, int depth) {
  ENGINE_LUA_STACK_CHECK(L, 1);
  // Nil keeps the promise of one pushed value. Assigned by the caller, it simply leaves that field
  // or element out.
  if (depth > 64 || !lua_checkstack(L, 6)) {
    lua_pushnil(L);
    return;
  }
  const gp::Reflection* r = m.GetReflection();
  std::vector<const gp::FieldDescriptor*> fields;
  r->ListFields(m, &fields);
  lua_createtable(L, 0, int(fields.size()));
  for (const gp::FieldDescriptor* f : fields) {
    if (f->is_map()) {
      lua_newtable(L);
      const gp::FieldDescriptor* kf = f->message_type()->map_key();
      const gp::FieldDescriptor* vf = f->message_type()->map_value();
      for (int i = 0; i < r->FieldSize(m, f); ++i) {
        const gp::Message& e = r->GetRepeatedMessage(m, f, i);
        // An entry is read with the getters for single fields, which give the default for an unset
        // key or value, so the key pushed is not nil.
        pushFieldValue(L, e, kf, -1, depth);
        pushFieldValue(L, e, vf, -1, depth);
        lua_rawset(L, -3);
      }
    } else if (f->is_repeated()) {
      int n = r->FieldSize(m, f);
      lua_createtable(L, n, 0);
      for (int i = 0; i < n; ++i) {
        pushFieldValue(L, m, f, i, depth);
        // Protobuf counts elements from 0 and Lua from 1.
        lua_rawseti(L, -2, i + 1);
      }
    } else {
      pushFieldValue(L, m, f, -1, depth);
    }
    lua_setfield(L, -2, f->name().c_str());
  }
}

int decode(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 1);
  std::string type = checkString(L, 1);
  size_t n = 0;
  const char* data = checkString(L, 2, &n);
  PbContext* c = ctx(L);
  const gp::Descriptor* d = findType(c, type);
  if (!d) {
    std::string err = "pb.decode: unknown type '" + type + "'";
    lua_pushlstring(L, err.data(), err.size());
    return lua_error(L);
  }
  std::unique_ptr<gp::Message> m(c->factory->GetPrototype(d)->New());
  // Bad bytes are an ordinary result, nil and a message, whereas an unknown type above raises an
  // error.
  if (!m->ParseFromArray(data, static_cast<int>(n))) {
    lua_pushnil(L);
    lua_pushstring(L, ("pb.decode: bytes are not a valid " + type).c_str());
    ENGINE_LUA_STACK_EXPECT(2);
    return 2;
  }
  pushMessage(L, *m, 0);
  return 1;
}

int clear(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 0);
  // The context stays at the same address and only its contents are replaced, so the Lua functions
  // holding it go on working and can load types again.
  ctx(L)->clear();
  return 0;
}
}  // namespace

// Makes the context, ties its lifetime to the Lua collector, and builds the module table with
// functions that share it.
int luaopen_pb(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 1);
  void* mem = lua_newuserdata(L, sizeof(PbContext));
  // Constructed before the metatable is attached, so that __gc cannot run on raw memory.
  new (mem) PbContext();
  luaL_newmetatable(L, kPbMeta);
  lua_pushcfunction(L, ctxGc);
  lua_setfield(L, -2, "__gc");
  lua_setmetatable(L, -2);
  int c = lua_gettop(L);
  lua_newtable(L);
  const luaL_Reg fns[] = {{"load", load}, {"encode", encode}, {"decode", decode}, {"clear", clear}};
  for (auto& f : fns) {
    lua_pushvalue(L, c);
    lua_pushcclosure(L, f.func, 1);
    nameFunction(L, -1, std::string("pb.") + f.name);
    lua_setfield(L, -2, f.name);
  }
  // The module enters itself in _LOADED, so openModule finds an entry and leaves it alone.
  lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
  lua_pushvalue(L, -2);
  lua_setfield(L, -2, "pb");
  lua_pop(L, 1);
  // The userdata leaves the stack but stays alive as the upvalue of the four functions.
  lua_remove(L, c);
  return 1;
}

}  // namespace engine::lua
