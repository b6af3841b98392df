#pragma once
// A keyed part of a Lua-driven object: held in scene data as [key, {"ref": path}], seen by Lua
// as {key, part}.
#include <map>
#include <string>
#include <vector>

#include "engine/core/ClassDesc.h"
#include "engine/core/SceneObject.h"

namespace tessar {

struct LuaPair {
  std::string m_key;
  engine::Handle<engine::SceneObject> m_transform;
};

using TransformList = std::vector<engine::Handle<engine::SceneObject>>;
using TransformMap = std::map<std::string, engine::Handle<engine::SceneObject>>;

// Builds the key map from the pair list in order; throws std::invalid_argument on a duplicate key.
TransformMap buildTransformMap(const std::vector<LuaPair>& pairs, const char* owner);
// Throws std::out_of_range for a position outside the list or a key that is not registered.
engine::SceneObject* transformAt(const TransformList& list, int index, const char* owner);
engine::SceneObject* transformByKey(const TransformMap& map, const std::string& key, const char* owner);

}  // namespace tessar

namespace engine {
template <>
struct ValueTraits<tessar::LuaPair> {
  static constexpr FieldKind kind = FieldKind::Other;
  static Value to(const tessar::LuaPair& p) { return Value(ValueArray{Value(p.m_key), Value(p.m_transform.id())}); }
  static tessar::LuaPair from(const Value& v) {
    const ValueArray& a = v.asArray();
    tessar::LuaPair p;
    if (a.size() > 0) p.m_key = a[0].isString() ? a[0].asString() : a[0].toText();
    if (a.size() > 1) p.m_transform = Handle<SceneObject>(a[1].asObjectOf<SceneObject>());
    return p;
  }
};
}  // namespace engine

#include "engine/core/Component.h"
#include "engine/lua/LuaRef.h"

namespace tessar {
// Calls LuaObjGenerate.GenerateObj(fileName, component) and gives its results. Throws when the
// Lua manager, the table "LuaObjGenerate" or its function "GenerateObj" is missing.
engine::ValueArray generateLuaObj(const std::string& fileName, engine::Component* component, const char* owner);
// Calls LuaObjGenerate.<function>(args...) (GenerateGlobalObj, RemoveObj) the same way.
engine::ValueArray callLuaObjGenerate(const std::string& function, const engine::ValueArray& args, const char* owner);
// Calls `f` when it is set.
void callIfSet(const engine::lua::Function& f, const engine::ValueArray& args = {});
}  // namespace tessar
