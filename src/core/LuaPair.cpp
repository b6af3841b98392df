/*
 * Looks up the parts of Lua-driven objects by position or key and calls the functions of the Lua
 * table LuaObjGenerate. Failed lookups and a missing state or function throw, with the caller's
 * owner text in front of the message, so that the failing object type can be told from the error.
 */
#include "src/core/LuaPair.h"

#include <stdexcept>

#include "src/core/LuaManager.h"

namespace tessar {

TransformMap buildTransformMap(const std::vector<LuaPair>& pairs, const char* owner) {
  TransformMap m;
  // The keys "a", "b", "a" throw at the third pair. The finished map is sorted by key and no
  // longer shows the list order.
  for (auto& p : pairs)
    if (!m.emplace(p.m_key, p.m_transform).second)
      throw std::invalid_argument(std::string(owner) + ": duplicate key '" + p.m_key + "' in the pair list");
  return m;
}

engine::SceneObject* transformAt(const TransformList& list, int index, const char* owner) {
  // With three parts, positions 0 to 2 pass, while -1 and 3 throw.
  if (index < 0 || static_cast<size_t>(index) >= list.size())
    throw std::out_of_range(std::string(owner) + ".GetTransform: position " + std::to_string(index) +
                            " is outside the part list of " + std::to_string(list.size()));
  // A valid position can still give null, when the handle has no live object.
  return list[static_cast<size_t>(index)].get();
}

engine::SceneObject* transformByKey(const TransformMap& map, const std::string& key, const char* owner) {
  auto it = map.find(key);
  if (it == map.end()) throw std::out_of_range(std::string(owner) + ".GetTransform: no part under the key '" + key + "'");
  return it->second.get();
}

engine::ValueArray callLuaObjGenerate(const std::string& function, const engine::ValueArray& args, const char* owner) {
  // The first argument as text, used only in the error messages; generateLuaObj puts the file name
  // there.
  std::string what = args.empty() ? std::string() : args[0].toText();
  LuaManager* m = LuaManager::Instance();
  engine::lua::State* s = m ? m->Lua() : nullptr;
  if (!s || !s->isOpen()) throw std::runtime_error(std::string(owner) + ": no Lua state for LuaObjGenerate." + function + " " + what);
  engine::lua::Function gen = s->getFunction("LuaObjGenerate." + function);
  if (!gen)
    throw std::runtime_error(std::string(owner) + ": LuaObjGenerate." + function + " is missing, cannot handle " + what);
  return gen.call(args);
}

engine::ValueArray generateLuaObj(const std::string& fileName, engine::Component* component, const char* owner) {
  return callLuaObjGenerate("GenerateObj", {engine::Value(fileName), engine::Value(static_cast<engine::Object*>(component))},
                            owner);
}

// An empty function is no error here, and results of the call are dropped.
void callIfSet(const engine::lua::Function& f, const engine::ValueArray& args) {
  if (f) f.callVoid(args);
}

}  // namespace tessar
