#include "engine/lua/LuaStackCheck.h"
#include "engine/lua/LuaValue.h"

#include <lua.hpp>

#include <new>

#include "engine/lua/LuaRef.h"
#include "engine/lua/LuaState.h"

namespace engine::lua {
namespace {

// The Lua half of the value types: arithmetic and helpers on plain tables.
const char* kValueTypes = R"LUA(
local sqrt, acos, deg, min, max = math.sqrt, math.acos, math.deg, math.min, math.max
local function newType(name, fields, defaults)
  local T = {}
  T.__index = T
  T.__name = name
  T.New = function(...)
    local v, a = {}, {...}
    for i, f in ipairs(fields) do v[f] = a[i] or defaults[i] end
    return setmetatable(v, T)
  end
  setmetatable(T, { __call = function(_, ...) return T.New(...) end })
  T.Clone = function(self)
    local v = {}
    for _, f in ipairs(fields) do v[f] = self[f] end
    return setmetatable(v, T)
  end
  T.__eq = function(a, b)
    for _, f in ipairs(fields) do if a[f] ~= b[f] then return false end end
    return true
  end
  T.__tostring = function(self)
    local parts = {}
    for i, f in ipairs(fields) do parts[i] = string.format("%.2f", self[f] or 0) end
    return "(" .. table.concat(parts, ", ") .. ")"
  end
  _G[name] = T
  return T
end

local function vector(name, fields)
  local zeros = {}
  for i = 1, #fields do zeros[i] = 0 end
  local V = newType(name, fields, zeros)
  local function map2(a, b, op)
    local v = {}
    for _, f in ipairs(fields) do v[f] = op(a[f], b[f]) end
    return setmetatable(v, V)
  end
  V.__add = function(a, b) return map2(a, b, function(x, y) return x + y end) end
  V.__sub = function(a, b) return map2(a, b, function(x, y) return x - y end) end
  V.__mul = function(a, b)
    if type(a) == "number" then a, b = b, a end
    local v = {}
    for _, f in ipairs(fields) do v[f] = a[f] * b end
    return setmetatable(v, V)
  end
  V.__div = function(a, b)
    local v = {}
    for _, f in ipairs(fields) do v[f] = a[f] / b end
    return setmetatable(v, V)
  end
  V.__unm = function(a)
    local v = {}
    for _, f in ipairs(fields) do v[f] = -a[f] end
    return setmetatable(v, V)
  end
  V.Dot = function(a, b)
    local s = 0
    for _, f in ipairs(fields) do s = s + a[f] * b[f] end
    return s
  end
  V.Magnitude = function(a) return sqrt(V.Dot(a, a)) end
  V.SqrMagnitude = function(a) return V.Dot(a, a) end
  V.Normalize = function(a)
    local m = V.Magnitude(a)
    if m < 1e-5 then return V.New() end
    return a / m
  end
  V.Distance = function(a, b) return V.Magnitude(a - b) end
  V.Lerp = function(a, b, t)
    t = min(max(t, 0), 1)
    return map2(a, b, function(x, y) return x + (y - x) * t end)
  end
  V.Angle = function(a, b)
    local d = V.Magnitude(a) * V.Magnitude(b)
    if d < 1e-10 then return 0 end
    return deg(acos(min(max(V.Dot(a, b) / d, -1), 1)))
  end
  return V
end

vector("Vector2", { "x", "y" })
local V3 = vector("Vector3", { "x", "y", "z" })
vector("Vector4", { "x", "y", "z", "w" })
V3.Cross = function(a, b)
  return V3.New(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x)
end
V3.zero = function() return V3.New(0, 0, 0) end
V3.one = function() return V3.New(1, 1, 1) end
V3.up = function() return V3.New(0, 1, 0) end
V3.forward = function() return V3.New(0, 0, 1) end
V3.right = function() return V3.New(1, 0, 0) end

local Q = newType("Quaternion", { "x", "y", "z", "w" }, { 0, 0, 0, 1 })
Q.identity = function() return Q.New(0, 0, 0, 1) end
Q.__mul = function(a, b)
  if getmetatable(b) == Q then
    return Q.New(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                 a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
                 a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x,
                 a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z)
  end
  -- rotate a vector: q * v * conj(q)
  local x, y, z = a.x * 2, a.y * 2, a.z * 2
  local xx, yy, zz = a.x * x, a.y * y, a.z * z
  local xy, xz, yz = a.x * y, a.x * z, a.y * z
  local wx, wy, wz = a.w * x, a.w * y, a.w * z
  return V3.New((1 - (yy + zz)) * b.x + (xy - wz) * b.y + (xz + wy) * b.z,
                (xy + wz) * b.x + (1 - (xx + zz)) * b.y + (yz - wx) * b.z,
                (xz - wy) * b.x + (yz + wx) * b.y + (1 - (xx + yy)) * b.z)
end

local C = newType("Color", { "r", "g", "b", "a" }, { 0, 0, 0, 1 })
C.white = function() return C.New(1, 1, 1, 1) end
C.black = function() return C.New(0, 0, 0, 1) end
)LUA";

const char* kTypeNames[] = {"Vector2", "Vector3", "Vector4", "Quaternion", "Color"};

void setTypeMetatable(lua_State* L, const char* regKey) {
  lua_getfield(L, LUA_REGISTRYINDEX, regKey);
  lua_setmetatable(L, -2);
}

void setNum(lua_State* L, const char* k, double v) {
  lua_pushnumber(L, v);
  lua_setfield(L, -2, k);
}

double numField(lua_State* L, int index, const char* k, double def) {
  ENGINE_LUA_STACK_CHECK(L, 0);
  lua_getfield(L, index, k);
  double v = lua_isnumber(L, -1) ? lua_tonumber(L, -1) : def;
  lua_pop(L, 1);
  return v;
}

int absIndex(lua_State* L, int i) { return (i > 0 || i <= LUA_REGISTRYINDEX) ? i : lua_gettop(L) + i + 1; }

// Which value type's metatable the table at `index` has (0 none, 1..5 as kTypeNames).
int valueTypeOf(lua_State* L, int index) {
  ENGINE_LUA_STACK_CHECK(L, 0);
  if (!lua_getmetatable(L, index)) return 0;
  static const char* keys[] = {"engine.Vector2", "engine.Vector3", "engine.Vector4", "engine.Quaternion",
                               "engine.Color"};
  for (int i = 0; i < 5; ++i) {
    lua_getfield(L, LUA_REGISTRYINDEX, keys[i]);
    bool same = lua_rawequal(L, -1, -2);
    lua_pop(L, 1);
    if (same) {
      lua_pop(L, 1);
      return i + 1;
    }
  }
  lua_pop(L, 1);
  return 0;
}

struct OpaqueBox {
  std::shared_ptr<Opaque> value;
};
const char* kOpaqueMeta = "engine.opaque";

int opaqueGc(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 0);
  auto* b = static_cast<OpaqueBox*>(luaL_checkudata(L, 1, kOpaqueMeta));
  b->~OpaqueBox();
  return 0;
}

void pushOpaque(lua_State* L, const std::shared_ptr<Opaque>& o) {
  void* mem = lua_newuserdata(L, sizeof(OpaqueBox));
  new (mem) OpaqueBox{o};
  luaL_getmetatable(L, kOpaqueMeta);
  lua_setmetatable(L, -2);
}
}  // namespace

void openValueTypes(lua_State* L) {
  if (luaL_loadbuffer(L, kValueTypes, std::char_traits<char>::length(kValueTypes), "=valuetypes") != 0 ||
      lua_pcall(L, 0, 0, 0) != 0)
    throw LuaError(std::string("value types: ") + lua_tostring(L, -1));
  for (const char* n : kTypeNames) {
    lua_getglobal(L, n);
    lua_setfield(L, LUA_REGISTRYINDEX, (std::string("engine.") + n).c_str());
  }
  luaL_newmetatable(L, kOpaqueMeta);
  lua_pushcfunction(L, opaqueGc);
  lua_setfield(L, -2, "__gc");
  lua_pushstring(L, "native value");
  lua_setfield(L, -2, "__metatable");
  lua_pop(L, 1);
}

void pushVec2(lua_State* L, const Vec2& v) {
  lua_createtable(L, 0, 2);
  setNum(L, "x", v.x);
  setNum(L, "y", v.y);
  setTypeMetatable(L, "engine.Vector2");
}
void pushVec3(lua_State* L, const Vec3& v) {
  lua_createtable(L, 0, 3);
  setNum(L, "x", v.x);
  setNum(L, "y", v.y);
  setNum(L, "z", v.z);
  setTypeMetatable(L, "engine.Vector3");
}
void pushVec4(lua_State* L, const Vec4& v) {
  lua_createtable(L, 0, 4);
  setNum(L, "x", v.x);
  setNum(L, "y", v.y);
  setNum(L, "z", v.z);
  setNum(L, "w", v.w);
  setTypeMetatable(L, "engine.Vector4");
}
void pushQuat(lua_State* L, const Quat& q) {
  lua_createtable(L, 0, 4);
  setNum(L, "x", q.x);
  setNum(L, "y", q.y);
  setNum(L, "z", q.z);
  setNum(L, "w", q.w);
  setTypeMetatable(L, "engine.Quaternion");
}
void pushColor(lua_State* L, const Color& c) {
  lua_createtable(L, 0, 4);
  setNum(L, "r", c.r);
  setNum(L, "g", c.g);
  setNum(L, "b", c.b);
  setNum(L, "a", c.a);
  setTypeMetatable(L, "engine.Color");
}

bool isVectorLike(lua_State* L, int index) { return lua_istable(L, index); }
Vec2 toVec2(lua_State* L, int i) {
  i = absIndex(L, i);
  return Vec2(numField(L, i, "x", 0), numField(L, i, "y", 0));
}
Vec3 toVec3(lua_State* L, int i) {
  i = absIndex(L, i);
  return Vec3(numField(L, i, "x", 0), numField(L, i, "y", 0), numField(L, i, "z", 0));
}
Vec4 toVec4(lua_State* L, int i) {
  i = absIndex(L, i);
  return Vec4(numField(L, i, "x", 0), numField(L, i, "y", 0), numField(L, i, "z", 0), numField(L, i, "w", 0));
}
Quat toQuat(lua_State* L, int i) {
  i = absIndex(L, i);
  return Quat(float(numField(L, i, "w", 1)), float(numField(L, i, "x", 0)), float(numField(L, i, "y", 0)),
              float(numField(L, i, "z", 0)));
}
Color toColor(lua_State* L, int i) {
  i = absIndex(L, i);
  return Color{float(numField(L, i, "r", 0)), float(numField(L, i, "g", 0)), float(numField(L, i, "b", 0)),
               float(numField(L, i, "a", 1))};
}
Vec3 checkVec3(lua_State* L, int index) {
  luaL_checktype(L, index, LUA_TTABLE);
  return toVec3(L, index);
}

void pushValue(lua_State* L, const Value& v) {
  ENGINE_LUA_STACK_CHECK(L, 1);
  // Numbers are the common case (fields, arguments); they skip the visit.
  if (auto d = std::get_if<double>(&v.storage())) return lua_pushnumber(L, *d);
  if (auto i = std::get_if<int64_t>(&v.storage())) return lua_pushnumber(L, lua_Number(*i));
  struct V {
    lua_State* L;
    void operator()(std::monostate) const { lua_pushnil(L); }
    void operator()(bool b) const { lua_pushboolean(L, b); }
    void operator()(int64_t i) const { lua_pushnumber(L, lua_Number(i)); }
    void operator()(double d) const { lua_pushnumber(L, d); }
    void operator()(const std::string& s) const { lua_pushlstring(L, s.data(), s.size()); }
    void operator()(const Vec2& x) const { pushVec2(L, x); }
    void operator()(const Vec3& x) const { pushVec3(L, x); }
    void operator()(const Vec4& x) const { pushVec4(L, x); }
    void operator()(const Quat& x) const { pushQuat(L, x); }
    void operator()(const Color& x) const { pushColor(L, x); }
    void operator()(ObjectId id) const { pushObject(L, Object::find(id)); }
    void operator()(const std::shared_ptr<ValueArray>& a) const {
      // Nested arrays need room; without it the array reads as nil rather than overflow.
      if (!lua_checkstack(L, 3)) return lua_pushnil(L);
      lua_createtable(L, static_cast<int>(a->size()), 0);
      int i = 1;
      for (auto& e : *a) {
        pushValue(L, e);
        lua_rawseti(L, -2, i++);
      }
    }
    void operator()(const std::shared_ptr<Opaque>& o) const {
      if (!o) return lua_pushnil(L);
      if (auto* rv = dynamic_cast<RefValue*>(o.get())) {
        rv->ref.push(L);
        return;
      }
      pushOpaque(L, o);
    }
  };
  std::visit(V{L}, v.storage());
}

Value toValue(lua_State* L, int index, FieldKind hint) {
  ENGINE_LUA_STACK_CHECK(L, 0);
  index = absIndex(L, index);
  switch (lua_type(L, index)) {
    case LUA_TNONE:
    case LUA_TNIL: return {};
    case LUA_TBOOLEAN: return Value(lua_toboolean(L, index) != 0);
    case LUA_TNUMBER: {
      double d = lua_tonumber(L, index);
      if (hint == FieldKind::Int || hint == FieldKind::Enum) return Value(int64_t(d));
      return Value(d);
    }
    case LUA_TSTRING: {
      size_t n = 0;
      const char* s = lua_tolstring(L, index, &n);
      return Value(std::string(s, n));
    }
    case LUA_TUSERDATA: {
      if (ObjectBox* b = toBox(L, index)) return Value(b->id);
      if (auto* ob = static_cast<OpaqueBox*>(luaL_testudata(L, index, kOpaqueMeta))) return Value(ob->value);
      return toValue(Ref(L, index));
    }
    case LUA_TTABLE: {
      int vt = valueTypeOf(L, index);
      if (vt == 0) {
        switch (hint) {
          case FieldKind::Vec2: vt = 1; break;
          case FieldKind::Vec3: vt = 2; break;
          case FieldKind::Vec4: vt = 3; break;
          case FieldKind::Quat: vt = 4; break;
          case FieldKind::Color: vt = 5; break;
          default: break;
        }
      }
      switch (vt) {
        case 1: return Value(toVec2(L, index));
        case 2: return Value(toVec3(L, index));
        case 3: return Value(toVec4(L, index));
        case 4: return Value(toQuat(L, index));
        case 5: return Value(toColor(L, index));
        default: break;
      }
      if (hint == FieldKind::Array) {
        if (!lua_checkstack(L, 2)) return {};
        ValueArray a;
        size_t n = lua_objlen(L, index);
        a.reserve(n);
        for (size_t i = 1; i <= n; ++i) {
          lua_rawgeti(L, index, static_cast<int>(i));
          a.push_back(toValue(L, -1));
          lua_pop(L, 1);
        }
        return Value(std::move(a));
      }
      return toValue(Ref(L, index));
    }
    default: return toValue(Ref(L, index));
  }
}

}  // namespace engine::lua
