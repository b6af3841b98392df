/*
 * Calls staticClass on the component and config classes of the resources module, and resets the
 * module's shared state. The two functions are independent: a reset leaves the class registrations
 * alone.
 */
#include "src/resources/ResourcesClasses.h"

#include "src/resources/AssetBundleManager.h"
#include "src/resources/AssetLoader.h"
#include "src/resources/AssetManager.h"
#include "src/resources/AssetPosition.h"
#include "src/resources/AssetScene.h"
#include "src/resources/LightMapPrefab.h"
#include "src/resources/LightMapSetting.h"
#include "src/resources/PrefabLightmap.h"
#include "src/resources/ThreadExecuter.h"

namespace tessar {

void registerResourcesClasses() {
  AssetLoader::staticClass();
  MainCityAssetLoader::staticClass();
  AssetManager::staticClass();
  AssetScene::staticClass();
  LightMapPrefab::staticClass();
  LightMapPrefabAB::staticClass();
  LightMapConfig::staticClass();
  LightMapSetting::staticClass();
  PrefabLightmap::staticClass();
  ThreadExecuter::staticClass();
  FileThreadLoader::staticClass();
}

// The two managers are singletons and are destroyed whole. The probe and the poll interval are
// static members that outlive any instance, so they are assigned their defaults by hand.
void resetResourcesState() {
  AssetBundleManager::DestroyInstance();
  AssetPosition::DestroyInstance();
  AssetScene::IsLowMemory = &AssetScene::DefaultIsLowMemory;
  AssetManager::m_UpdateTime = AssetManager::kDefaultUpdateTime;
}

}  // namespace tessar
