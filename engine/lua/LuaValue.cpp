/*
 * Moves values between native code and the Lua stack, and sets up the Lua side of the vector,
 * quaternion and colour types. openValueTypes has to run first on a state: it runs the embedded
 * Lua chunk and stores each type's table in the registry, where the push functions find their
 * metatables and valueTypeOf compares against them. pushValue chooses by what the Value holds;
 * toValue goes by Lua type, then metatable, then the caller's hint, and keeps other tables and
 * functions as references. The check functions wrap the readers and turn a refusal into a Lua
 * argument error.
 */
#include "engine/lua/LuaStackCheck.h"
#include "engine/lua/LuaValue.h"

#include <lua.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "engine/lua/LuaRef.h"
#include "engine/lua/LuaState.h"

namespace engine::lua {
namespace {

// The Lua half of the value types: arithmetic and helpers on plain tables.
const char* kValueTypes = R"LUA(
local sqrt, acos, deg, min, max = math.sqrt, math.acos, math.deg, math.min, math.max
local type, setmetatable, getmetatable, error, format = type, setmetatable, getmetatable, error, string.format
local concat, loadstring = table.concat, loadstring

local function bad(fname, i, v)
  error(format("bad argument #%d to '%s' (number expected, got %s)", i, fname, type(v)), 3)
end

-- Each type's constructor and arithmetic are generated with the components written out, so a
-- call costs what the same code written by hand costs. An absent component (nil) takes its
-- default; anything but a number is an argument error.
local function newType(name, fields, defaults, arithmetic)
  local T = {}
  T.__index = T
  T.__name = name
  local n = #fields
  local args, checks, ctor, parts = {}, {}, {}, {}
  local add, sub, mul, div, unm, eq, dot = {}, {}, {}, {}, {}, {}, {}
  for i, f in ipairs(fields) do
    args[i] = f
    checks[i] = format("if %s == nil then %s = %s elseif type(%s) ~= 'number' then bad('%s.New', %d, %s) end",
                       f, f, defaults[i], f, name, i, f)
    ctor[i] = format("%s = %s", f, f)
    add[i] = format("%s = a.%s + b.%s", f, f, f)
    sub[i] = format("%s = a.%s - b.%s", f, f, f)
    mul[i] = format("%s = a.%s * b", f, f)
    div[i] = format("%s = a.%s / b", f, f)
    unm[i] = format("%s = -a.%s", f, f)
    eq[i] = format("a.%s == b.%s", f, f)
    dot[i] = format("a.%s * b.%s", f, f)
    parts[i] = format("fmt(self.%s)", f)
  end
  local src = {
    "local T, setmetatable, type, bad, fmt = ...",
    format("T.New = function(%s) %s return setmetatable({%s}, T) end", concat(args, ", "), concat(checks, " "), concat(ctor, ", ")),
    format("T.Clone = function(a) return setmetatable({%s}, T) end", concat(ctor, ", "):gsub("= (%a)", "= a.%1")),
    format("T.__eq = function(a, b) return %s end", concat(eq, " and ")),
    format("T.__tostring = function(self) return '(' .. %s .. ')' end", concat(parts, " .. ', ' .. ")),
  }
  if arithmetic then
    src[#src + 1] = format("T.__add = function(a, b) return setmetatable({%s}, T) end", concat(add, ", "))
    src[#src + 1] = format("T.__sub = function(a, b) return setmetatable({%s}, T) end", concat(sub, ", "))
    src[#src + 1] = format("T.__mul = function(a, b) if type(a) == 'number' then a, b = b, a end return setmetatable({%s}, T) end", concat(mul, ", "))
    src[#src + 1] = format("T.__div = function(a, b) return setmetatable({%s}, T) end", concat(div, ", "))
    src[#src + 1] = format("T.__unm = function(a) return setmetatable({%s}, T) end", concat(unm, ", "))
    src[#src + 1] = format("T.Dot = function(a, b) return %s end", concat(dot, " + "))
  end
  -- Nine significant digits tell any two floats (what the native side holds) apart.
  local function fmt(v)
    if type(v) ~= "number" then return tostring(v) end
    return format("%.9g", v)
  end
  assert(loadstring(concat(src, "\n"), "=" .. name))(T, setmetatable, type, bad, fmt)
  setmetatable(T, { __call = function(_, ...) return T.New(...) end })
  _G[name] = T
  return T
end

local function vector(name, fields)
  local zeros = {}
  for i = 1, #fields do zeros[i] = 0 end
  local V = newType(name, fields, zeros, true)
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
    return a + (b - a) * t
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

local Q = newType("Quaternion", { "x", "y", "z", "w" }, { 0, 0, 0, 1 }, false)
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

local C = newType("Color", { "r", "g", "b", "a" }, { 0, 0, 0, 1 }, false)
C.white = function() return C.New(1, 1, 1, 1) end
C.black = function() return C.New(0, 0, 0, 1) end
)LUA";

// The order is shared: valueTypeOf lists its registry keys in the same order, and toValue's cases
// 1 to 5 count from it. Each name is also the global that the Lua chunk defines.
const char* kTypeNames[] = {"Vector2", "Vector3", "Vector4", "Quaternion", "Color"};

// Expects the table on top of the stack and leaves it there: the metatable goes above it, so the
// table is at -2, and lua_setmetatable pops the metatable again.
void setTypeMetatable(lua_State* L, const char* regKey) {
  lua_getfield(L, LUA_REGISTRYINDEX, regKey);
  lua_setmetatable(L, -2);
}

// Sets a field of the table on top. Once the number is pushed the table sits at -2, and
// lua_setfield pops the number, so calls can follow one another.
void setNum(lua_State* L, const char* k, double v) {
  lua_pushnumber(L, v);
  lua_setfield(L, -2, k);
}

// Fixes a relative index before further pushes change what it means: with 5 values on the stack,
// -1 becomes 5. Pseudo-indices such as the registry are not stack positions and pass unchanged.
int absIndex(lua_State* L, int i) { return (i > 0 || i <= LUA_REGISTRYINDEX) ? i : lua_gettop(L) + i + 1; }

// Which value type's metatable the table at `index` has (0 none, 1..5 as kTypeNames).
int valueTypeOf(lua_State* L, int index) {
  ENGINE_LUA_STACK_CHECK(L, 0);
  // lua_getmetatable pushes nothing when there is no metatable, so there is nothing to pop on this
  // path.
  if (!lua_getmetatable(L, index)) return 0;
  // These must match the keys that openValueTypes composes as "engine." plus the type name.
  static const char* keys[] = {"engine.Vector2", "engine.Vector3", "engine.Vector4", "engine.Quaternion",
                               "engine.Color"};
  for (int i = 0; i < 5; ++i) {
    lua_getfield(L, LUA_REGISTRYINDEX, keys[i]);
    // Compares identity, with the registered metatable at -1 and the value's own at -2. A script
    // class that merely inherits from Vector3 has a different metatable and counts as 0.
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

// Lives in memory that Lua allocates and frees without running C++ destructors, so the share it
// holds is given back by opaqueGc.
struct OpaqueBox {
  std::shared_ptr<Opaque> value;
};
const char* kOpaqueMeta = "engine.opaque";

// Ends the box's share of the native value. Only the destructor runs here; the memory itself
// belongs to Lua, which frees it after the finalizer.
int opaqueGc(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 0);
  auto* b = static_cast<OpaqueBox*>(luaL_checkudata(L, 1, kOpaqueMeta));
  b->~OpaqueBox();
  return 0;
}

void pushOpaque(lua_State* L, const std::shared_ptr<Opaque>& o) {
  void* mem = lua_newuserdata(L, sizeof(OpaqueBox));
  // The box is constructed before the metatable is attached, so __gc can never run on raw memory.
  // Each push makes a new userdata with its own share of the value.
  new (mem) OpaqueBox{o};
  luaL_getmetatable(L, kOpaqueMeta);
  lua_setmetatable(L, -2);
}
}  // namespace

// Throws LuaError when the chunk fails to load or run. The chunk creates the types as globals, so
// it has to finish before the loop can copy them into the registry.
void openValueTypes(lua_State* L) {
  if (luaL_loadbuffer(L, kValueTypes, std::char_traits<char>::length(kValueTypes), "=valuetypes") != 0 ||
      lua_pcall(L, 0, 0, 0) != 0)
    throw LuaError(std::string("value types: ") + lua_tostring(L, -1));
  for (const char* n : kTypeNames) {
    lua_getglobal(L, n);
    // The registry keeps the original table, so a script that later assigns another value to the
    // global Vector3 does not change what pushVec3 attaches.
    lua_setfield(L, LUA_REGISTRYINDEX, (std::string("engine.") + n).c_str());
  }
  luaL_newmetatable(L, kOpaqueMeta);
  lua_pushcfunction(L, opaqueGc);
  lua_setfield(L, -2, "__gc");
  // With __metatable set, Lua's getmetatable returns this string and setmetatable raises an error,
  // which keeps __gc out of reach of those two functions. The C API ignores the field, so
  // luaL_checkudata still recognises the box.
  lua_pushstring(L, "native value");
  lua_setfield(L, -2, "__metatable");
  // Drops only the stack's copy; luaL_newmetatable has already stored the metatable in the
  // registry under kOpaqueMeta.
  lua_pop(L, 1);
}

// Like the four push functions after it, builds a new table with its hash part sized for the
// fields and leaves just that on the stack. The numbers are copied, so writing to the table in Lua
// does not reach the native value.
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

// Tests only for a table, so {} passes as well; whether the components are there is found out by
// the read functions.
bool isVectorLike(lua_State* L, int index) { return lua_istable(L, index); }

namespace {
// Reads `n` components by name, or 1..n in order; the ones from `required` on may be absent and
// keep what `out` holds.
bool readComponents(lua_State* L, int i, const char* const* names, int n, int required, double* out) {
  ENGINE_LUA_STACK_CHECK(L, 0);
  if (!lua_istable(L, i)) return false;
  i = absIndex(L, i);
  // The first name decides the form for the whole table: with x present every component is read by
  // name, otherwise by position. {x=1, 2, 3} is therefore refused as a Vec3, because y is missing.
  lua_getfield(L, i, names[0]);
  bool named = !lua_isnil(L, -1);
  lua_pop(L, 1);
  for (int k = 0; k < n; ++k) {
    // The named read honours __index, so a component may come from a metatable; the positional
    // read is raw and sees only the table's own entries.
    if (named) lua_getfield(L, i, names[k]);
    else lua_rawgeti(L, i, k + 1);
    int t = lua_type(L, -1);
    if (t == LUA_TNUMBER) out[k] = lua_tonumber(L, -1);
    lua_pop(L, 1);
    // Only a missing component may be skipped, and only from `required` on; a string such as "1"
    // is refused even there. For the colour {1, 0.5, 0}, k = 3 finds nil at index 4, 3 >= 3 holds,
    // and out[3] keeps the caller's 1.
    if (t != LUA_TNUMBER && !(t == LUA_TNIL && k >= required)) return false;
  }
  return true;
}
// One list serves vectors of two to four components and quaternions, since readComponents uses
// only the first n names.
const char* const kXYZW[] = {"x", "y", "z", "w"};
const char* const kRGBA[] = {"r", "g", "b", "a"};
}  // namespace

// A failed read may have filled some components already, so each reader collects into a local
// array and assigns `out` only on success.
bool readVec2(lua_State* L, int i, Vec2& out) {
  double c[2];
  if (!readComponents(L, i, kXYZW, 2, 2, c)) return false;
  out = Vec2(c[0], c[1]);
  return true;
}
bool readVec3(lua_State* L, int i, Vec3& out) {
  double c[3];
  if (!readComponents(L, i, kXYZW, 3, 3, c)) return false;
  out = Vec3(c[0], c[1], c[2]);
  return true;
}
bool readVec4(lua_State* L, int i, Vec4& out) {
  double c[4];
  if (!readComponents(L, i, kXYZW, 4, 4, c)) return false;
  out = Vec4(c[0], c[1], c[2], c[3]);
  return true;
}
bool readQuat(lua_State* L, int i, Quat& out) {
  double c[4];
  if (!readComponents(L, i, kXYZW, 4, 4, c)) return false;
  // The constructor takes w first while the Lua form has it last: {0, 0, 0, 1} becomes Quat(1, 0,
  // 0, 0), the identity.
  out = Quat(float(c[3]), float(c[0]), float(c[1]), float(c[2]));
  return true;
}
bool readColor(lua_State* L, int i, Color& out) {
  // Only the alpha default can survive a successful read, as the first three components are
  // required.
  double c[4] = {0, 0, 0, 1};
  if (!readComponents(L, i, kRGBA, 4, 3, c)) return false;
  out = Color{float(c[0]), float(c[1]), float(c[2]), float(c[3])};
  return true;
}

// Generates checkVec2 to checkColor. argError raises a Lua error and does not come back, so `v` is
// returned only after a successful read.
#define ENGINE_LUA_CHECK_VECTOR(T, READ, NAME)      \
  T check##T(lua_State* L, int i) {                 \
    T v{};                                          \
    if (!READ(L, i, v)) argError(L, i, NAME);       \
    return v;                                       \
  }
ENGINE_LUA_CHECK_VECTOR(Vec2, readVec2, "Vector2")
ENGINE_LUA_CHECK_VECTOR(Vec3, readVec3, "Vector3")
ENGINE_LUA_CHECK_VECTOR(Vec4, readVec4, "Vector4")
ENGINE_LUA_CHECK_VECTOR(Quat, readQuat, "Quaternion")
ENGINE_LUA_CHECK_VECTOR(Color, readColor, "Color")
#undef ENGINE_LUA_CHECK_VECTOR

std::string numberText(double d) {
  // NaN is the one value that differs from itself. It and the infinities get fixed spellings here,
  // as they have no digits to search for.
  if (d != d) return "nan";
  if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
  char buf[32];
  // Takes the first precision whose text reads back as the same double, so 0.1 stays "0.1" while
  // 1.0/3 needs 16 digits. 17 are enough for every double, and the longest such text, with sign
  // and exponent, fits the buffer.
  for (int digits = 9; digits <= 17; ++digits) {
    std::snprintf(buf, sizeof buf, "%.*g", digits, d);
    if (std::strtod(buf, nullptr) == d) break;
  }
  return buf;
}

// NaN and the infinities are refused too, with their text as the value received, so callers can
// count on a finite result. The final return only satisfies the signature, because argError
// raises.
double checkNumber(lua_State* L, int arg) {
  if (lua_isnumber(L, arg)) {
    double d = lua_tonumber(L, arg);
    if (std::isfinite(d)) return d;
    numberError(L, arg, d, "finite number");
  }
  argError(L, arg, "number");
  return 0;
}

const char* checkString(lua_State* L, int arg, size_t* len) {
  // lua_isstring also accepts numbers, and lua_tolstring then turns the stack slot itself into a
  // string. The text belongs to Lua and is valid while that value stays on the stack.
  const char* s = lua_isstring(L, arg) ? lua_tolstring(L, arg, len) : nullptr;
  if (!s) argError(L, arg, "string");
  return s;
}

void checkType(lua_State* L, int arg, int type) {
  // Compares the exact type without conversion: "5" is not a LUA_TNUMBER, and an absent argument
  // is LUA_TNONE, which does not match LUA_TNIL.
  if (lua_type(L, arg) != type) argError(L, arg, lua_typename(L, type));
}

// For an argument that is a number but not an acceptable one: the message shows its value in place
// of its type, as in "finite number expected, got inf".
int numberError(lua_State* L, int arg, double got, const char* expected) {
  return argError(L, arg, expected, numberText(got));
}

// Limits go through numberText so that large ones stay exact: 4294967295 does not survive nine
// digits and is printed with ten.
int rangeError(lua_State* L, int arg, double got, double lo, double hi) {
  std::string expected = "whole number from " + numberText(lo) + " to " + numberText(hi);
  return argError(L, arg, expected.c_str(), numberText(got));
}

void pushValue(lua_State* L, const Value& v) {
  ENGINE_LUA_STACK_CHECK(L, 1);
  // Numbers are the common case (fields, arguments); they skip the visit.
  if (auto d = std::get_if<double>(&v.storage())) return lua_pushnumber(L, *d);
  // Lua numbers are doubles, so integers beyond 2^53 may round: 9007199254740993 arrives as
  // 9007199254740992.
  if (auto i = std::get_if<int64_t>(&v.storage())) return lua_pushnumber(L, lua_Number(*i));
  // std::visit needs an overload for every alternative, so int64_t and double appear here although
  // both have been handled above.
  struct V {
    lua_State* L;
    void operator()(std::monostate) const { lua_pushnil(L); }
    void operator()(bool b) const { lua_pushboolean(L, b); }
    void operator()(int64_t i) const { lua_pushnumber(L, lua_Number(i)); }
    void operator()(double d) const { lua_pushnumber(L, d); }
    // The length is passed along, so text with zero bytes inside arrives whole.
    void operator()(const std::string& s) const { lua_pushlstring(L, s.data(), s.size()); }
    void operator()(const Vec2& x) const { pushVec2(L, x); }
    void operator()(const Vec3& x) const { pushVec3(L, x); }
    void operator()(const Vec4& x) const { pushVec4(L, x); }
    void operator()(const Quat& x) const { pushQuat(L, x); }
    void operator()(const Color& x) const { pushColor(L, x); }
    // A Value holds only the object's id, so the object is looked up at each push, and one that is
    // gone by then becomes nil.
    void operator()(ObjectId id) const { pushObject(L, Object::find(id)); }
    void operator()(const std::shared_ptr<ValueArray>& a) const {
      // Nested arrays need room; without it the array reads as nil rather than overflow.
      if (!lua_checkstack(L, 3)) return lua_pushnil(L);
      // The three slots cover this table, an element's table, and that one's field value or
      // metatable. A nested array asks for its own three in the recursive call.
      lua_createtable(L, static_cast<int>(a->size()), 0);
      int i = 1;
      for (auto& e : *a) {
        pushValue(L, e);
        // The element is on top and the array at -2; Lua sequences start at 1. An empty element
        // stores nil and so leaves a hole.
        lua_rawseti(L, -2, i++);
      }
    }
    void operator()(const std::shared_ptr<Opaque>& o) const {
      if (!o) return lua_pushnil(L);
      // A reference to a Lua value goes back as that value itself, so a table or function that
      // passed through native code is not wrapped in a userdata.
      if (auto* rv = dynamic_cast<RefValue*>(o.get())) {
        rv->ref.push(L);
        return;
      }
      pushOpaque(L, o);
    }
  };
  std::visit(V{L}, v.storage());
}

// Leaves the stack as it found it. Whatever is not copied comes back as a reference; nothing here
// raises an argument error, so callers have to look at the kind they receive.
Value toValue(lua_State* L, int index, FieldKind hint) {
  ENGINE_LUA_STACK_CHECK(L, 0);
  index = absIndex(L, index);
  switch (lua_type(L, index)) {
    case LUA_TNONE:
    case LUA_TNIL: return {};
    case LUA_TBOOLEAN: return Value(lua_toboolean(L, index) != 0);
    case LUA_TNUMBER: {
      double d = lua_tonumber(L, index);
      // Only the hint yields an integer; without it the Lua number 3 becomes the double 3.0.
      if (hint == FieldKind::Int || hint == FieldKind::Enum) return Value(numberTo<int64_t>(d));
      return Value(d);
    }
    case LUA_TSTRING: {
      size_t n = 0;
      const char* s = lua_tolstring(L, index, &n);
      return Value(std::string(s, n));
    }
    case LUA_TUSERDATA: {
      // Engine objects are tried first, then the boxes made by pushOpaque, which give back a share
      // of the same native value. Other userdata is held by reference.
      if (ObjectBox* b = toBox(L, index)) return Value(b->id);
      if (auto* ob = static_cast<OpaqueBox*>(luaL_testudata(L, index, kOpaqueMeta))) return Value(ob->value);
      return toValue(Ref(L, index));
    }
    case LUA_TTABLE: {
      int vt = valueTypeOf(L, index);
      // A value type's metatable outranks the hint, so a Vector3 stays a Vec3 even where a Vec2
      // was hinted. The hint decides only for other tables, such as {1, 2, 3} from a template.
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
      // A table that does not read as its vector kind stays a table (the caller refuses it).
      switch (vt) {
        case 1: if (Vec2 x; readVec2(L, index, x)) return Value(x); break;
        case 2: if (Vec3 x; readVec3(L, index, x)) return Value(x); break;
        case 3: if (Vec4 x; readVec4(L, index, x)) return Value(x); break;
        case 4: if (Quat x; readQuat(L, index, x)) return Value(x); break;
        case 5: if (Color x; readColor(L, index, x)) return Value(x); break;
        default: break;
      }
      // Without this hint a sequence stays a reference to the Lua table. With it the elements are
      // copied, and later changes to the table do not reach the array.
      if (hint == FieldKind::Array) {
        // Without room on the Lua stack the result is an empty Value, not a partial array.
        if (!lua_checkstack(L, 2)) return {};
        ValueArray a;
        size_t n = lua_objlen(L, index);
        a.reserve(n);
        for (size_t i = 1; i <= n; ++i) {
          lua_rawgeti(L, index, static_cast<int>(i));
          // Elements are converted without a hint, so a Vector3 inside is copied but a plain inner
          // table becomes a reference. A table that contains itself therefore ends after one
          // level.
          a.push_back(toValue(L, -1));
          lua_pop(L, 1);
        }
        return Value(std::move(a));
      }
      return toValue(Ref(L, index));
    }
    // Functions and coroutines end up here; they have no native form and are kept as references.
    default: return toValue(Ref(L, index));
  }
}

}  // namespace engine::lua
