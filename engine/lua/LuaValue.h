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
// Tables with numeric fields (missing ones read 0; w of a quaternion 1; a of a colour 1).
bool isVectorLike(lua_State* L, int index);
Vec2 toVec2(lua_State* L, int index);
Vec3 toVec3(lua_State* L, int index);
Vec4 toVec4(lua_State* L, int index);
Quat toQuat(lua_State* L, int index);
Color toColor(lua_State* L, int index);
// Raise a Lua error when the argument is not a table.
Vec3 checkVec3(lua_State* L, int index);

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
