/*
 * Touches each home component's static class object so that the engine has it registered, and puts
 * the statics shared across scenes back to their starting values.
 */
#include "src/home/HomeClasses.h"

#include <lua.hpp>

#include "engine/lua/LuaBind.h"
#include "engine/physics/Physics.h"
#include "src/home/GridManager.h"
#include "src/home/HomeEntity.h"
#include "src/home/HomeEntityManager.h"
#include "src/home/HomeInputCtrl.h"
#include "src/home/HomeSmall.h"

namespace tessar {

void registerHomeLua(lua_State* L);  // HomeLua.cpp

void registerHomeClasses() {
  GridManager::staticClass();
  HomeGrid::staticClass();
  LineController::staticClass();
  HomeEntity::staticClass();
  HomeEntityManager::staticClass();
  HomeInputCtrl::staticClass();
  Home4Points::staticClass();
  HomeMonsterPlayAI::staticClass();
  RotateEntity::staticClass();
  UIEntitySelectCtrl::staticClass();
  HomeManager::staticClass();
  HomeShipBattleTest::staticClass();
  // The flag outlives resetHomeState, so registering again after a reset does not add the
  // registrar twice.
  static bool added = false;
  if (!added) engine::lua::addRegistrar(&registerHomeLua);
  added = true;
}

void resetHomeState() {
  GridManager::s_Instance.reset();
  HomeEntityManager::s_Instance.reset();
  HomeInputCtrl::s_Instance.reset();
  Home4Points::s_Instance.reset();
  // Every layer is the value HomeEntity::awake takes as not yet set, so the next entity to wake
  // works the mask out again.
  HomeEntity::m_FloorLayer = engine::kAllLayers;
  HomeEntityManager::m_IsTest = false;
  HomeEntityManager::playDropAndFly = nullptr;
  HomeEntityManager::resetWarnings();
}

}  // namespace tessar
