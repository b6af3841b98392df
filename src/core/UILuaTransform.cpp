/*
 * Gives Lua access to a component's listed parts by index or by key. awake builds the key map from
 * the pairs, and scripts can also read or replace the whole map as a table.
 */
#include "src/core/UILuaTransform.h"

#include <lua.hpp>

#include "engine/lua/LuaBind.h"
#include "src/core/LuaManager.h"

namespace tessar {
namespace {
// The key map crosses as a Lua table {key = part}, copied each way.
engine::Value mapToLua(const TransformMap& m) {
  LuaManager* mgr = LuaManager::Instance();
  engine::lua::State* s = mgr ? mgr->Lua() : nullptr;
  // With no manager or an already closed state there is nowhere to build a table, so the result is
  // an empty Value.
  if (!s || !s->isOpen()) return {};
  lua_State* L = s->L();
  lua_createtable(L, 0, static_cast<int>(m.size()));
  for (auto& [k, v] : m) {
    engine::lua::pushObject(L, v.get());
    lua_setfield(L, -2, k.c_str());
  }
  // The reference is taken before the pop, because the stack slot is what keeps the new table
  // alive until then.
  engine::lua::Ref r(L, -1);
  lua_pop(L, 1);
  return engine::lua::toValue(std::move(r));
}

TransformMap mapFromLua(const engine::Value& v) {
  TransformMap m;
  engine::lua::Table t = engine::lua::tableOf(v);
  lua_State* L = t.state();
  if (!L) return m;
  t.push(L);
  lua_pushnil(L);
  while (lua_next(L, -2)) {
    // The type is tested first because lua_tostring would turn a number key into a string in place
    // and upset lua_next. Entries with other keys are left out.
    if (lua_type(L, -2) == LUA_TSTRING)
      m[lua_tostring(L, -2)] = engine::Handle<engine::SceneObject>(engine::lua::toObject<engine::SceneObject>(L, -1));
    // Drops the value but leaves the key, from which lua_next continues.
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  return m;
}
}  // namespace

void UILuaTransform::describe(engine::ClassBuilder<UILuaTransform>& b) {
  using namespace engine::lua;
  using C = UILuaTransform;
  b.field("m_arrTransform", &C::m_arrTransform);
  b.field("m_arrPair", &C::m_arrPair);
  // A script that changes an entry in the table it read changes its own copy; it must assign the
  // table back to affect GetTransform.
  b.property(
      "m_dicTransform", engine::FieldKind::Other, [](C* c) { return mapToLua(c->m_dicTransform); },
      [](C* c, const engine::Value& v) { c->m_dicTransform = mapFromLua(v); });
  b.lua("GetTransform", overloads<static_cast<engine::SceneObject* (C::*)(int)>(&C::GetTransform),
                                  static_cast<engine::SceneObject* (C::*)(const std::string&)>(&C::GetTransform)>);
}

engine::SceneObject* UILuaTransform::GetTransform(int index) { return transformAt(m_arrTransform, index, "UILuaTransform"); }

engine::SceneObject* UILuaTransform::GetTransform(const std::string& key) {
  return transformByKey(m_dicTransform, key, "UILuaTransform");
}

void UILuaTransform::awake() { m_dicTransform = buildTransformMap(m_arrPair, "UILuaTransform"); }

}  // namespace tessar
