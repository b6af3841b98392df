#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Shared.h"
#include "engine/lua/LuaContainer.h"
#include "engine/lua/LuaBind.h"
#include "engine/lua/LuaState.h"
#include "engine/lua/LuaValue.h"

namespace engine::lua {
namespace {
constexpr uint32_t kBoxMagic = 0x0B1EC7EDu;
// Registry slots under light userdata keys (no string hashing on the hot paths): the weak cache
// of object userdata by slot index, and the instance metatables by class description.
const char kObjectsKey = 0;
const char kClassesKey = 0;
void pushRegistry(lua_State* L, const char& key) {
  lua_pushlightuserdata(L, const_cast<char*>(&key));
  lua_rawget(L, LUA_REGISTRYINDEX);
}
// Pops a value into the registry slot.
void setRegistry(lua_State* L, const char& key) {
  lua_pushlightuserdata(L, const_cast<char*>(&key));
  lua_insert(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
}
const char* kEq = "engine.eq";
const char* kFnNames = "engine.fnames";

std::map<const ClassDesc*, std::vector<const ClassDesc*>>& extensions() {
  // Never destroyed: the descriptions it points to live as long as the program.
  static auto* e = new std::map<const ClassDesc*, std::vector<const ClassDesc*>>;
  return *e;
}

// Everything ever registered (any state); the reference keeps what a given state has.
std::vector<const ClassDesc*>& registeredDescs() {
  static auto* v = new std::vector<const ClassDesc*>;
  return *v;
}
std::map<std::string, std::vector<std::string>>& functionTables() {
  static auto* m = new std::map<std::string, std::vector<std::string>>;
  return *m;
}
std::mutex catalogueLock;

std::vector<Registrar>& registrars() {
  static std::vector<Registrar> r;
  return r;
}

const char* className(const ObjectBox* b) { return b && b->cls ? b->cls->name.c_str() : "Object"; }

// The box at `index` without entering it in the cache: for the metamethods that only look at it
// (comparison, printing, collection).
ObjectBox* peekBox(lua_State* L, int index) {
  // Null for anything but userdata; a light userdata has no length, so it fails the size test.
  auto* b = static_cast<ObjectBox*>(lua_touserdata(L, index));
  if (!b || lua_objlen(L, index) != sizeof(ObjectBox)) return nullptr;
  return b->magic == kBoxMagic ? b : nullptr;
}

int boxEq(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 1);
  ObjectBox* a = peekBox(L, 1);
  ObjectBox* b = peekBox(L, 2);
  if (!a || !b) {
    lua_pushboolean(L, 0);
    return 1;
  }
  Object* oa = Object::find(a->id);
  Object* ob = Object::find(b->id);
  // Two destroyed objects are both nil-equal, hence equal to each other.
  lua_pushboolean(L, oa == ob);
  return 1;
}

int boxToString(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 1);
  ObjectBox* b = peekBox(L, 1);
  Object* o = b ? Object::find(b->id) : nullptr;
  if (!o) lua_pushstring(L, "null");
  else lua_pushfstring(L, "%s (%s)", o->name().c_str(), className(b));
  return 1;
}

int boxGc(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 0);
  ObjectBox* b = peekBox(L, 1);
  if (b && b->shared) {
    b->shared = false;
    if (auto* s = dynamic_cast<SharedObject*>(Object::find(b->id))) s->release();
    return 0;
  }
  if (b && b->owned) {  // owned is only ever set where deleting is right
    Object* o = Object::find(b->id);
    if (o && o->pooled())
      Object::destroyPooled(o);
    else
      delete o;
  }
  return 0;
}

bool kindMatches(lua_State* L, int i, const FieldDesc& f) {
  ENGINE_LUA_STACK_CHECK(L, 0);
  int t = lua_type(L, i);
  switch (f.kind) {
    case FieldKind::Bool: return t == LUA_TBOOLEAN;
    case FieldKind::Int:
    case FieldKind::Float:
    case FieldKind::Enum: return t == LUA_TNUMBER;
    case FieldKind::String: return t == LUA_TSTRING || t == LUA_TNUMBER;
    case FieldKind::Vec2:
    case FieldKind::Vec3:
    case FieldKind::Vec4:
    case FieldKind::Quat:
    case FieldKind::Color: return t == LUA_TTABLE;
    case FieldKind::Array: return t == LUA_TTABLE || t == LUA_TNIL;
    case FieldKind::ObjectRef:
    case FieldKind::AssetRef: {
      if (t == LUA_TNIL) return true;
      ObjectBox* b = toBox(L, i);
      return b && (!f.refClass || (b->cls && b->cls->derivesFrom(*f.refClass)));
    }
    default: return true;
  }
}

const char* vectorKindName(FieldKind k) {
  switch (k) {
    case FieldKind::Vec2: return "Vector2";
    case FieldKind::Vec3: return "Vector3";
    case FieldKind::Vec4: return "Vector4";
    case FieldKind::Quat: return "Quaternion";
    case FieldKind::Color: return "Color";
    default: return nullptr;
  }
}

// The value at `i` as a field of kind `k`; false (with what was expected) when it is not one.
bool kindValue(lua_State* L, int i, FieldKind k, Value& out, std::string& expected) {
  switch (k) {
    case FieldKind::Vec2: if (Vec2 v; readVec2(L, i, v)) return out = Value(v), true; break;
    case FieldKind::Vec3: if (Vec3 v; readVec3(L, i, v)) return out = Value(v), true; break;
    case FieldKind::Vec4: if (Vec4 v; readVec4(L, i, v)) return out = Value(v), true; break;
    case FieldKind::Quat: if (Quat v; readQuat(L, i, v)) return out = Value(v), true; break;
    case FieldKind::Color: if (Color v; readColor(L, i, v)) return out = Value(v), true; break;
    case FieldKind::Int:
    case FieldKind::Enum:
      if (lua_type(L, i) == LUA_TNUMBER && !std::isfinite(lua_tonumber(L, i))) {
        expected = "a finite number expected";
        return false;
      }
      out = toValue(L, i, k);
      return true;
    default: out = toValue(L, i, k); return true;
  }
  expected = std::string(vectorKindName(k)) + " expected";
  return false;
}

bool fieldValue(lua_State* L, int i, const FieldDesc& f, Value& out, std::string& expected) {
  ENGINE_LUA_STACK_CHECK(L, 0);
  if (f.kind == FieldKind::Array && lua_istable(L, i) && f.elementKind != FieldKind::Other) {
    ValueArray a;
    size_t n = lua_objlen(L, i);
    for (size_t k = 1; k <= n; ++k) {
      lua_rawgeti(L, i, static_cast<int>(k));
      Value e;
      bool ok = kindValue(L, -1, f.elementKind, e, expected);
      lua_pop(L, 1);
      if (!ok) {
        expected += " at " + std::to_string(k);
        return false;
      }
      a.push_back(std::move(e));
    }
    out = Value(std::move(a));
    return true;
  }
  return kindValue(L, i, f.kind, out, expected);
}

std::string valueText(lua_State* L, int i) {
  if (lua_type(L, i) == LUA_TNUMBER) return numberText(lua_tonumber(L, i));
  return "a " + typeName(L, i) + " value";
}

// Reads a field of `obj` (null for a static field) and pushes it.
int pushField(lua_State* L, const FieldDesc& f, Object* obj) {
  ENGINE_LUA_STACK_CHECK(L, 1);
  Value v;
  protect(L, [&] {
    v = f.get(obj);
    return 0;
  });
  pushValue(L, v);
  return 1;
}

int writeField(lua_State* L, const FieldDesc& f, Object* obj, int valueIndex, const char* owner) {
  if (f.flags & kReadOnly) return luaL_error(L, "field '%s' of %s is read-only", f.name.c_str(), owner);
  if (!kindMatches(L, valueIndex, f))
    return luaL_error(L, "field '%s' of %s cannot take a %s value", f.name.c_str(), owner,
                      luaL_typename(L, valueIndex));
  Value v;
  std::string expected;
  if (!fieldValue(L, valueIndex, f, v, expected))
    return luaL_error(L, "field '%s' of %s cannot take %s (%s)", f.name.c_str(), owner,
                      valueText(L, valueIndex).c_str(), expected.c_str());
  try {
    f.set(obj, v);
    return 0;
  } catch (const std::exception& e) {
    // A setter refuses a value it cannot hold (a layer outside 0 to 31) with what it expects.
    expected = e.what();
  }
  return luaL_error(L, "field '%s' of %s cannot take %s (%s)", f.name.c_str(), owner, valueText(L, valueIndex).c_str(),
                    expected.c_str());
}

// __index of instances; upvalue 1: the member table.
int instIndex(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 1);
  lua_pushvalue(L, 2);
  lua_rawget(L, lua_upvalueindex(1));
  auto* f = static_cast<const FieldDesc*>(lua_touserdata(L, -1));
  if (!f) return 1;  // a method, or nil
  lua_pop(L, 1);
  ObjectBox* b = toBox(L, 1);
  Object* o = b ? Object::find(b->id) : nullptr;
  if (!o) return luaL_error(L, "attempt to read field '%s' of a destroyed %s object", f->name.c_str(), className(b));
  if (f->container) {
    pushContainer(L, o, f);
    return 1;
  }
  if (f->number.get) {
    lua_pushnumber(L, f->number.get(o, f->number.member));
    return 1;
  }
  return pushField(L, *f, o);
}

int instNewindex(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 0);
  lua_pushvalue(L, 2);
  lua_rawget(L, lua_upvalueindex(1));
  ObjectBox* b = toBox(L, 1);
  // The member table holds fields as light userdata and methods as functions (null here).
  auto* f = static_cast<const FieldDesc*>(lua_touserdata(L, -1));
  if (!f) return luaL_error(L, "%s has no field '%s'", className(b), luaL_optstring(L, 2, "?"));
  // The looked-up entry stays on the stack: the write returns no results, so Lua drops it.
  ENGINE_LUA_STACK_EXPECT(1);
  Object* o = b ? Object::find(b->id) : nullptr;
  if (!o) return luaL_error(L, "attempt to write field '%s' of a destroyed %s object", f->name.c_str(), className(b));
  if (f->container) {
    if (f->flags & kReadOnly) return luaL_error(L, "field '%s' of %s is read-only", f->name.c_str(), className(b));
    return assignContainer(L, o, f, 3);
  }
  if (f->number.set && !(f->flags & kReadOnly) && lua_type(L, 3) == LUA_TNUMBER) {
    double d = lua_tonumber(L, 3);
    // Whole fields truncate and saturate; NaN and infinities take the checked road and fail.
    if (f->kind == FieldKind::Float || std::isfinite(d)) {
      f->number.set(o, f->number.member, d);
      return 0;
    }
  }
  return writeField(L, *f, o, 3, className(b));
}

// Class tables: upvalue 1 the static field table, upvalue 2 the class name, upvalue 3 the
// instance members (so Class.Method(obj, ...) works as obj:Method(...)).
int staticIndex(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 1);
  lua_pushvalue(L, 2);
  lua_rawget(L, lua_upvalueindex(1));
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    lua_pushvalue(L, 2);
    lua_rawget(L, lua_upvalueindex(3));
    if (!lua_isfunction(L, -1)) {
      lua_pop(L, 1);
      lua_pushnil(L);
    }
    return 1;
  }
  if (lua_type(L, -1) != LUA_TLIGHTUSERDATA) return 1;
  auto* f = static_cast<const FieldDesc*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  return pushField(L, *f, nullptr);
}

int staticNewindex(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 0);
  lua_pushvalue(L, 2);
  lua_rawget(L, lua_upvalueindex(1));
  const char* owner = lua_tostring(L, lua_upvalueindex(2));
  if (lua_type(L, -1) != LUA_TLIGHTUSERDATA)
    return luaL_error(L, "%s has no static field '%s'", owner, luaL_optstring(L, 2, "?"));
  auto* f = static_cast<const FieldDesc*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  return writeField(L, *f, nullptr, 3, owner);
}

// A by-name method of the class description; upvalues: MethodDesc*, ClassDesc*.
int callMethod(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 0);
  auto* m = static_cast<const MethodDesc*>(lua_touserdata(L, lua_upvalueindex(1)));
  auto* cls = static_cast<const ClassDesc*>(lua_touserdata(L, lua_upvalueindex(2)));
  Object* o = checkObject(L, 1, *cls);
  Value arg = toValue(L, 2);
  return protect(L, [&] {
    m->call(o, arg);
    return 0;
  });
}

ObjectBox* newBox(lua_State* L, Object* obj, bool owned, SharedObject* shared, int meta, bool enter = true);

// New of a plain class; upvalues: the ClassDesc and the instance metatable. Lua alone owns the
// object, so it comes from the pools, and its box stays out of the cache until it reaches native
// code (nothing native can hold it before). The userdata is made first: a memory error raised
// there leaves no object behind.
int constructPooled(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 1);
  auto* cls = static_cast<const ClassDesc*>(lua_touserdata(L, lua_upvalueindex(1)));
  auto* b = static_cast<ObjectBox*>(lua_newuserdata(L, sizeof(ObjectBox)));
  Object* o = nullptr;
  protect(L, [&] {
    o = Object::makePooled(*cls);
    return 0;
  });
  if (!o) {
    lua_pop(L, 1);
    lua_pushnil(L);
    return 1;
  }
  *b = ObjectBox{kBoxMagic, true, false, false, o->id(), cls};
  lua_pushvalue(L, lua_upvalueindex(2));
  lua_setmetatable(L, -2);
  return 1;
}

// New of a shared class: native holders delete the object when the last share goes, so it stays
// on the heap and the box holds one share.
int constructShared(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 1);
  auto* cls = static_cast<const ClassDesc*>(lua_touserdata(L, lua_upvalueindex(1)));
  Object* o = nullptr;
  protect(L, [&] {
    o = cls->create();
    return 0;
  });
  if (!o) {
    lua_pushnil(L);
    return 1;
  }
  newBox(L, o, true, static_cast<SharedObject*>(o), lua_upvalueindex(2), false);
  return 1;
}

// Calling a class table: T(...) is T.New(...).
int callClass(lua_State* L) {
  int args = lua_gettop(L);
  ENGINE_LUA_STACK_CHECK(L, 0);
  lua_getfield(L, 1, "New");
  if (!lua_isfunction(L, -1)) return luaL_error(L, "class cannot be constructed");
  lua_replace(L, 1);
  lua_call(L, args - 1, LUA_MULTRET);
  ENGINE_LUA_STACK_EXPECT(lua_gettop(L) - args);
  return lua_gettop(L);
}

// Pushes the global table at a dotted name, creating missing parts.
void pushGlobalTable(lua_State* L, const std::string& dotted) {
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  size_t start = 0;
  while (true) {
    size_t dot = dotted.find('.', start);
    std::string part = dotted.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    lua_getfield(L, -1, part.c_str());
    if (!lua_istable(L, -1)) {
      lua_pop(L, 1);
      lua_newtable(L);
      lua_pushvalue(L, -1);
      lua_setfield(L, -3, part.c_str());
    }
    lua_remove(L, -2);
    if (dot == std::string::npos) return;
    start = dot + 1;
  }
}

void pushClassMeta(lua_State* L, const ClassDesc* desc) {
  pushRegistry(L, kClassesKey);
  for (const ClassDesc* c = desc; c; c = c->base) {
    lua_pushlightuserdata(L, const_cast<ClassDesc*>(c));
    lua_rawget(L, -2);
    if (lua_istable(L, -1)) {
      lua_remove(L, -2);
      return;
    }
    lua_pop(L, 1);
  }
  lua_pushlightuserdata(L, const_cast<ClassDesc*>(&Object::staticClass()));
  lua_rawget(L, -2);
  lua_remove(L, -2);
}

void setCommonMeta(lua_State* L, const char* name) {
  lua_getfield(L, LUA_REGISTRYINDEX, kEq);
  lua_setfield(L, -2, "__eq");
  lua_pushcfunction(L, boxToString);
  lua_setfield(L, -2, "__tostring");
  lua_pushcfunction(L, boxGc);
  lua_setfield(L, -2, "__gc");
  lua_pushstring(L, name);
  lua_setfield(L, -2, "__name");
}

// The cache holds each live object's userdata at its slot index + 1 (the array part, as slots are
// dense); an entry of an older generation in the slot is replaced.
bool pushCached(lua_State* L, ObjectId id) {
  pushRegistry(L, kObjectsKey);
  lua_rawgeti(L, -1, int(id.index) + 1);
  if (lua_isuserdata(L, -1)) {
    auto* cached = static_cast<ObjectBox*>(lua_touserdata(L, -1));
    if (cached->id == id) {
      lua_remove(L, -2);
      return true;
    }
  }
  lua_pop(L, 2);
  return false;
}

// Enters the box at `index` (absolute) in the cache, unless a box of the same object is there.
void enterCache(lua_State* L, int index, ObjectBox* b) {
  b->cached = true;
  if (b->id.index >= (1u << 30)) return;
  pushRegistry(L, kObjectsKey);
  lua_rawgeti(L, -1, int(b->id.index) + 1);
  auto* there = lua_isuserdata(L, -1) ? static_cast<ObjectBox*>(lua_touserdata(L, -1)) : nullptr;
  bool keep = there && there != b && there->id == b->id;
  lua_pop(L, 1);
  if (!keep) {
    lua_pushvalue(L, index);
    lua_rawseti(L, -2, int(b->id.index) + 1);
  }
  lua_pop(L, 1);
}

// A new userdata for `obj` with the metatable at `meta` (0: looked up), entered in the cache
// unless `enter` is false (it is then entered when it first reaches native code).
ObjectBox* newBox(lua_State* L, Object* obj, bool owned, SharedObject* shared, int meta, bool enter) {
  ObjectId id = obj->id();
  if (meta < 0 && meta > LUA_REGISTRYINDEX) meta = lua_gettop(L) + meta + 1;
  auto* b = static_cast<ObjectBox*>(lua_newuserdata(L, sizeof(ObjectBox)));
  // A shared object is never deleted by the box itself: the box holds one share instead.
  *b = ObjectBox{kBoxMagic, owned && !shared, shared != nullptr, false, id, obj->classDesc()};
  if (shared) shared->retain();
  if (meta) lua_pushvalue(L, meta);
  else pushClassMeta(L, obj->classDesc());
  lua_setmetatable(L, -2);
  if (enter) enterCache(L, lua_gettop(L), b);
  return b;
}

void pushBox(lua_State* L, Object* obj, bool owned) {
  ObjectId id = obj->id();
  // Components and scene objects belong to the world: Lua never deletes them.
  if (owned && (dynamic_cast<Component*>(obj) || dynamic_cast<SceneObject*>(obj))) owned = false;
  if (id.index < (1u << 30) && pushCached(L, id)) {
    auto* cached = static_cast<ObjectBox*>(lua_touserdata(L, -1));
    if (owned && !cached->shared) cached->owned = true;
    return;
  }
  newBox(L, obj, owned, dynamic_cast<SharedObject*>(obj), 0);
}
}  // namespace

void openObjectSupport(lua_State* L) {
  lua_newtable(L);
  lua_createtable(L, 0, 1);
  lua_pushstring(L, "v");
  lua_setfield(L, -2, "__mode");
  lua_setmetatable(L, -2);
  setRegistry(L, kObjectsKey);
  lua_newtable(L);
  setRegistry(L, kClassesKey);
  lua_pushcfunction(L, boxEq);
  lua_setfield(L, LUA_REGISTRYINDEX, kEq);
  // The plain object metatable, for objects of classes without a registration.
  pushRegistry(L, kClassesKey);
  lua_pushlightuserdata(L, const_cast<ClassDesc*>(&Object::staticClass()));
  lua_newtable(L);
  lua_newtable(L);
  lua_pushcclosure(L, instIndex, 1);
  lua_setfield(L, -2, "__index");
  setCommonMeta(L, "Object");
  lua_rawset(L, -3);
  lua_pop(L, 1);
  openContainerSupport(L);
}

ObjectBox* toBox(lua_State* L, int index) {
  ObjectBox* b = peekBox(L, index);
  // Native code may keep what it is handed and push it back later: from here on that push must
  // find this same userdata.
  if (b && !b->cached) enterCache(L, index > 0 || index <= LUA_REGISTRYINDEX ? index : lua_gettop(L) + index + 1, b);
  return b;
}

void pushObject(lua_State* L, Object* obj) {
  ENGINE_LUA_STACK_CHECK(L, 1);
  if (!obj) return lua_pushnil(L);
  pushBox(L, obj, false);
}

void pushOwnedObject(lua_State* L, Object* obj) {
  ENGINE_LUA_STACK_CHECK(L, 1);
  if (!obj) return lua_pushnil(L);
  pushBox(L, obj, true);
}

Object* toObject(lua_State* L, int index, const ClassDesc* cls) {
  ObjectBox* b = toBox(L, index);
  if (!b) return nullptr;
  Object* o = Object::find(b->id);
  if (!o || (cls && !o->isA(*cls))) return nullptr;
  return o;
}

Object* checkObject(lua_State* L, int index, const ClassDesc& cls) {
  ObjectBox* b = toBox(L, index);
  if (!b) {
    argError(L, index, cls.name.c_str());
    return nullptr;
  }
  Object* o = Object::find(b->id);
  if (!o) {
    luaL_error(L, "%s: attempt to use a destroyed %s object", functionName(L).c_str(), className(b));
    return nullptr;
  }
  if (!o->isA(cls)) {
    argError(L, index, cls.name.c_str());
    return nullptr;
  }
  return o;
}

void nameFunction(lua_State* L, int index, const std::string& name) {
  ENGINE_LUA_STACK_CHECK(L, 0);
  index = (index > 0 || index <= LUA_REGISTRYINDEX) ? index : lua_gettop(L) + index + 1;
  lua_getfield(L, LUA_REGISTRYINDEX, kFnNames);
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_createtable(L, 0, 1);
    lua_pushstring(L, "k");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_REGISTRYINDEX, kFnNames);
  }
  lua_pushvalue(L, index);
  lua_pushlstring(L, name.data(), name.size());
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

std::string functionName(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 0);
  lua_Debug ar;
  if (!lua_getstack(L, 0, &ar)) return "?";
  lua_getinfo(L, "nf", &ar);
  std::string name;
  lua_getfield(L, LUA_REGISTRYINDEX, kFnNames);
  if (lua_istable(L, -1)) {
    lua_pushvalue(L, -2);
    lua_rawget(L, -2);
    if (lua_type(L, -1) == LUA_TSTRING) name = lua_tostring(L, -1);
    lua_pop(L, 1);
  }
  lua_pop(L, 2);
  if (name.empty()) name = ar.name ? ar.name : "?";
  return name;
}

std::string typeName(lua_State* L, int index) {
  if (ObjectBox* b = toBox(L, index)) return className(b);
  if (lua_istable(L, index) && luaL_getmetafield(L, index, "__name")) {
    std::string n = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "table";
    lua_pop(L, 1);
    return n;
  }
  return luaL_typename(L, index);
}

int argError(lua_State* L, int arg, const char* expected, const std::string& got) {
  lua_Debug ar;
  bool method = false;
  if (lua_getstack(L, 0, &ar)) {
    lua_getinfo(L, "n", &ar);
    method = ar.namewhat && std::string(ar.namewhat) == "method";
  }
  std::string fn = functionName(L);
  if (method && --arg == 0)
    return luaL_error(L, "calling '%s' on bad self (%s expected, got %s)", fn.c_str(), expected, got.c_str());
  return luaL_error(L, "bad argument #%d to '%s' (%s expected, got %s)", arg, fn.c_str(), expected, got.c_str());
}

int argError(lua_State* L, int arg, const char* expected) {
  return argError(L, arg, expected, lua_type(L, arg) == LUA_TNONE ? std::string("no value") : typeName(L, arg));
}

bool isNullLike(lua_State* L, int index) {
  if (lua_isnoneornil(L, index)) return true;
  ObjectBox* b = toBox(L, index);
  return b && !Object::find(b->id);
}

void extendClass(const ClassDesc& target, const ClassDesc& extra) {
  auto& list = extensions()[&target];
  for (auto* e : list)
    if (e == &extra) return;
  list.push_back(&extra);
}

bool isRegistered(lua_State* L, const ClassDesc& desc) {
  pushRegistry(L, kClassesKey);
  lua_pushlightuserdata(L, const_cast<ClassDesc*>(&desc));
  lua_rawget(L, -2);
  bool yes = !lua_isnil(L, -1);
  lua_pop(L, 2);
  return yes;
}

void registerClass(lua_State* L, const ClassDesc& desc) {
  if (isRegistered(L, desc)) return;
  {
    std::lock_guard g(catalogueLock);
    auto& all = registeredDescs();
    if (std::find(all.begin(), all.end(), &desc) == all.end()) all.push_back(&desc);
  }
  int top = lua_gettop(L);
  // (members, the class their objects must be): extensions count as their target class.
  std::vector<std::pair<const ClassDesc*, const ClassDesc*>> chain;
  for (const ClassDesc* c = &desc; c; c = c->base) {
    auto it = extensions().find(c);
    if (it != extensions().end())
      for (auto e = it->second.rbegin(); e != it->second.rend(); ++e) chain.insert(chain.begin(), {*e, c});
    chain.insert(chain.begin(), {c, c});
  }

  // Instance members, flattened from the root down so a subclass shadows its bases.
  lua_newtable(L);
  int members = lua_gettop(L);
  lua_newtable(L);
  int statics = lua_gettop(L);
  pushGlobalTable(L, desc.name);
  int cls = lua_gettop(L);
  bool hasNew = false;
  for (auto [c, owner] : chain) {
    for (auto& m : c->methods) {
      lua_pushlightuserdata(L, const_cast<MethodDesc*>(&m));
      lua_pushlightuserdata(L, const_cast<ClassDesc*>(owner));
      lua_pushcclosure(L, callMethod, 2);
      nameFunction(L, -1, desc.name + "." + m.name);
      lua_setfield(L, members, m.name.c_str());
    }
    for (auto& f : c->fields) {
      if (!(f.flags & kLua)) continue;
      lua_pushlightuserdata(L, const_cast<FieldDesc*>(&f));
      lua_setfield(L, f.isStatic ? statics : members, f.name.c_str());
    }
    for (auto& m : c->lua) {
      lua_pushcfunction(L, m.fn);
      nameFunction(L, -1, desc.name + "." + m.name);
      if (m.isStatic) {
        lua_setfield(L, cls, m.name.c_str());
        if (m.name == "New") hasNew = true;
      } else {
        lua_setfield(L, members, m.name.c_str());
      }
    }
  }
  for (auto& [name, v] : desc.enumValues) {
    lua_pushnumber(L, lua_Number(v));
    lua_setfield(L, cls, name.c_str());
  }
  // Instance metatable (New's second upvalue).
  lua_newtable(L);
  int meta = lua_gettop(L);
  lua_pushvalue(L, members);
  lua_pushcclosure(L, instIndex, 1);
  lua_setfield(L, -2, "__index");
  lua_pushvalue(L, members);
  lua_pushcclosure(L, instNewindex, 1);
  lua_setfield(L, -2, "__newindex");
  setCommonMeta(L, desc.name.c_str());

  bool constructible = desc.create && !desc.isComponent && !desc.derivesFrom(SceneObject::staticClass());
  if (!hasNew && constructible) {
    lua_pushlightuserdata(L, const_cast<ClassDesc*>(&desc));
    lua_pushvalue(L, meta);
    lua_pushcclosure(L, desc.derivesFrom(SharedObject::staticClass()) ? constructShared : constructPooled, 2);
    nameFunction(L, -1, desc.name + ".New");
    lua_setfield(L, cls, "New");
  }

  // Class table metatable: static fields and construction by call.
  lua_newtable(L);
  lua_pushvalue(L, statics);
  lua_pushstring(L, desc.name.c_str());
  lua_pushvalue(L, members);
  lua_pushcclosure(L, staticIndex, 3);
  lua_setfield(L, -2, "__index");
  lua_pushvalue(L, statics);
  lua_pushstring(L, desc.name.c_str());
  lua_pushcclosure(L, staticNewindex, 2);
  lua_setfield(L, -2, "__newindex");
  lua_pushcfunction(L, callClass);
  lua_setfield(L, -2, "__call");
  lua_setmetatable(L, cls);

  pushRegistry(L, kClassesKey);
  lua_pushlightuserdata(L, const_cast<ClassDesc*>(&desc));
  lua_pushvalue(L, meta);
  lua_rawset(L, -3);
  lua_settop(L, top);
}

void registerFunctions(lua_State* L, const char* table, std::initializer_list<FunctionEntry> fns) {
  ENGINE_LUA_STACK_CHECK(L, 0);
  pushGlobalTable(L, table);
  {
    std::lock_guard g(catalogueLock);
    auto& names = functionTables()[table];
    for (auto& e : fns)
      if (std::find(names.begin(), names.end(), e.name) == names.end()) names.push_back(e.name);
  }
  for (auto& e : fns) {
    lua_pushstring(L, e.name);
    lua_pushcfunction(L, e.fn);
    nameFunction(L, -1, std::string(table) + "." + e.name);
    lua_rawset(L, -3);  // raw: a class table's __newindex only takes its fields
  }
  lua_pop(L, 1);
}

std::vector<const ClassDesc*> registeredClasses(lua_State* L) {
  std::vector<const ClassDesc*> out;
  {
    std::lock_guard g(catalogueLock);
    for (const ClassDesc* d : registeredDescs())
      if (isRegistered(L, *d)) out.push_back(d);
  }
  std::stable_sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->name < b->name; });
  return out;
}

std::vector<std::pair<std::string, std::vector<std::string>>> registeredFunctionTables(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 0);
  std::vector<std::pair<std::string, std::vector<std::string>>> out;
  std::lock_guard g(catalogueLock);
  for (auto& [table, names] : functionTables()) {
    std::vector<std::string> present;
    for (auto& n : names) {
      pushPath(L, table + "." + n);
      if (lua_isfunction(L, -1)) present.push_back(n);
      lua_pop(L, 1);
    }
    if (!present.empty()) out.emplace_back(table, std::move(present));
  }
  return out;
}

std::vector<const ClassDesc*> extensionsOf(const ClassDesc& target) {
  auto it = extensions().find(&target);
  return it == extensions().end() ? std::vector<const ClassDesc*>{} : it->second;
}

void addRegistrar(Registrar r) {
  for (Registrar x : registrars())
    if (x == r) return;
  registrars().push_back(r);
}

void registerAll(lua_State* L) {
  // A bare state (not made by State) gets the object support first.
  pushRegistry(L, kClassesKey);
  bool bare = lua_isnil(L, -1);
  lua_pop(L, 1);
  if (bare) openObjectSupport(L);
  for (Registrar r : registrars()) r(L);
  for (const ClassDesc* d : ClassRegistry::all())
    if (d->luaVisible && d != &Object::staticClass()) registerClass(L, *d);
}

}  // namespace engine::lua
