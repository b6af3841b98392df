#pragma once
// An interactive scene object of the dungeon whose behaviour Lua supplies: Lua sets its kind and
// flags and up to four functions, called on the hero's trigger entry, any collider's exit, a
// skill's damage and every physics step.
#include <string>

#include "engine/core/Component.h"
#include "engine/lua/LuaRef.h"

namespace tessar {

enum class ENTITY_TYPE : int32_t {
  ET_PLAYER = 0,
  ET_COMMON_MONSTER = 1,
  ET_INFERNAL_MOBS = 2,
  ET_BOSS = 3,
  ET_COMMON_DESTORY_ITEM = 4,
  ET_SKILL_DESTORY_ITEM = 5,
  ET_TRAP = 6,
  ET_CHEST = 7,
  ET_SOUL_BINDING = 8,
  ET_ENCHANTMENT = 9,
  ET_ITEM_TRADER = 10,
  ET_TRANSMIT = 11,
  ET_CRYSTAL_TOWER = 12,
  ET_ITEM_CRYSTAL = 13,
  ET_DIAMOND_CHEST = 14,
  ET_GUARD_TOWER = 15,
  ET_TRAP_2 = 16,
  ET_TRAP_3 = 17,
  ET_TRAP_4 = 18,
  ET_CHESTROOM_CHEST = 19,
  ET_FLY_CHEST = 20,
  ET_ITEM_TRADER_SPEC = 21,
  ET_TRAP_5 = 22,
  ET_SUMMON_MONSTER1 = 50,
  ET_SUMMON_MONSTER2 = 51,
  ET_SUMMON_MONSTER3 = 52,
};

class EntityController : public engine::Component {
  ENGINE_CLASS(EntityController, engine::Component)

 public:
  static void describe(engine::ClassBuilder<EntityController>& b);

  engine::lua::Function m_LuaEnterTriggerCallback;
  engine::lua::Function m_LuaExitTriggerCallback;
  engine::lua::Function m_LuaOnDamageCallback;
  engine::lua::Function m_LuaFixedUpdateFunc;
  ENTITY_TYPE m_EntityType = ENTITY_TYPE::ET_COMMON_DESTORY_ITEM;
  engine::Handle<engine::SceneObject> m_EntityUITipObj;
  bool m_IsPlayed = false;
  bool m_isShowSoulBind = false;
  int32_t beAtkSkillId = 0;
  int32_t iObjectType = 0;
  std::string m_uniqueId = "0";
  bool m_IsDisableWalk = false;

  // A later call replaces the function; the old reference is released at once.
  void SetLuaTriggerCallback(engine::lua::Function func) { m_LuaEnterTriggerCallback = std::move(func); }
  void SetLuaExitTriggerCallback(engine::lua::Function func) { m_LuaExitTriggerCallback = std::move(func); }
  void SetLuaOnDamageCallback(engine::lua::Function func) { m_LuaOnDamageCallback = std::move(func); }
  void SetFixedUpdateFunc(engine::lua::Function func) { m_LuaFixedUpdateFunc = std::move(func); }
  void OnDamage();
  engine::Vec3 CalcUIPos(const engine::Vec3& pos3d);

  void onTriggerEnter(engine::Collider* other) override;
  void onTriggerExit(engine::Collider* other) override;
  void fixedUpdate() override;
  void onDestroy() override;
};

class EntityUIController : public engine::Component {
  ENGINE_CLASS(EntityUIController, engine::Component)
};

}  // namespace tessar
