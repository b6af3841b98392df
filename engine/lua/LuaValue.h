#pragma once
// How values cross between native code and Lua.
//   numbers <-> Lua numbers (doubles); text <-> strings; flags <-> booleans; null <-> nil;
//   engine objects <-> userdata holding the object's id (one userdata per live object);
//   Vec2/Vec3/Vec4/Quat/Color <-> copied tables {x,y[,z[,w]]} / {r,g,b,a} with the metatables
//   Vector2, Vector3, Vector4, Quaternion, Color;
//   arrays -> sequence tables (copied); Lua tables and functions -> references (RefValue).
#include <string>

#include "engine/core/ClassDesc.h"
#include "engine/core/Value.h"

struct lua_State;

namespace engine::lua {

// The userdata behind every object that crosses into Lua.
struct ObjectBox {
  uint32_t magic;
  bool owned;  // made by Lua (`New`): deleted when Lua collects the userdata
  bool shared;  // holds a share of a SharedObject, given back when Lua collects the userdata
  // In the userdata cache (or needing no entry). Lua's New leaves it out until the box first
  // reaches native code, so objects made and dropped in Lua never pay for the weak entry.
  bool cached;
  ObjectId id;
  const ClassDesc* cls;
};

void pushValue(lua_State* L, const Value& v);
// Converts the Lua value at `index`. `hint` chooses the form of tables (vectors, arrays).
Value toValue(lua_State* L, int index, FieldKind hint = FieldKind::Other);

void pushVec2(lua_State* L, const Vec2& v);
void pushVec3(lua_State* L, const Vec3& v);
void pushVec4(lua_State* L, const Vec4& v);
void pushQuat(lua_State* L, const Quat& q);
void pushColor(lua_State* L, const Color& c);
// A vector is a table with every component as a number: named ({x=1, y=2, z=3}, what the value
// types make) or in order ({1, 2, 3}, as templates write them). A colour's alpha may be left out
// (it reads 1). Anything else is not a vector: the read fails, nothing reads as zero.
bool isVectorLike(lua_State* L, int index);
bool readVec2(lua_State* L, int index, Vec2& out);
bool readVec3(lua_State* L, int index, Vec3& out);
bool readVec4(lua_State* L, int index, Vec4& out);
bool readQuat(lua_State* L, int index, Quat& out);
bool readColor(lua_State* L, int index, Color& out);
// The same as arguments: a Lua argument error naming the function when the value is not one.
Vec2 checkVec2(lua_State* L, int index);
Vec3 checkVec3(lua_State* L, int index);
Vec4 checkVec4(lua_State* L, int index);
Quat checkQuat(lua_State* L, int index);
Color checkColor(lua_State* L, int index);
inline Vec2 toVec2(lua_State* L, int index) { return checkVec2(L, index); }
inline Vec3 toVec3(lua_State* L, int index) { return checkVec3(L, index); }
inline Vec4 toVec4(lua_State* L, int index) { return checkVec4(L, index); }
inline Quat toQuat(lua_State* L, int index) { return checkQuat(L, index); }
inline Color toColor(lua_State* L, int index) { return checkColor(L, index); }

// ---- argument errors, worded as Lua's own library words them ----
// "bad argument #2 to 'SceneObject.SetActive' (boolean expected, got string)". The function is
// named as it was registered; a method call counts its arguments after self, as Lua does.
// These raise a Lua error and do not return normally.
int argError(lua_State* L, int arg, const char* expected);
int argError(lua_State* L, int arg, const char* expected, const std::string& got);
// The number at `arg` (numeric strings convert, as in Lua), else an argument error.
double checkNumber(lua_State* L, int arg);
// The string at `arg` (numbers convert, as in Lua), else an argument error.
const char* checkString(lua_State* L, int arg, size_t* len = nullptr);
// An argument error unless the value at `arg` is of Lua type `type` (LUA_TTABLE, ...).
void checkType(lua_State* L, int arg, int type);
int numberError(lua_State* L, int arg, double got, const char* expected);
int rangeError(lua_State* L, int arg, double got, double lo, double hi);
// The running native function's registered name ("Vector3.New"), else Lua's name for it, or "?".
std::string functionName(lua_State* L);
// The name of the value's kind for messages: a class name for objects, a value type's name for
// its tables, else Lua's type name.
std::string typeName(lua_State* L, int index);
// Text of a number that tells it apart from its neighbours (17 significant digits at most).
std::string numberText(double d);
// Makes `fn` (the function at `index`) known by `name` to argument errors.
void nameFunction(lua_State* L, int index, const std::string& name);

// Objects. Pushes nil for null or a destroyed object.
void pushObject(lua_State* L, Object* obj);
// Lua takes ownership: the object is deleted when the userdata is collected.
void pushOwnedObject(lua_State* L, Object* obj);
ObjectBox* toBox(lua_State* L, int index);  // null when the value is not one of ours
// The live object at `index` (null for nil, a destroyed object, or another class).
Object* toObject(lua_State* L, int index, const ClassDesc* cls = nullptr);
// Raises a Lua error for a destroyed object, a wrong class or a non-object.
Object* checkObject(lua_State* L, int index, const ClassDesc& cls);
template <class T>
T* checkObject(lua_State* L, int index) {
  return static_cast<T*>(checkObject(L, index, T::staticClass()));
}
template <class T>
T* toObject(lua_State* L, int index) {
  return static_cast<T*>(toObject(L, index, &T::staticClass()));
}
// True for nil, and for an object userdata whose object is gone.
bool isNullLike(lua_State* L, int index);

}  // namespace engine::lua
