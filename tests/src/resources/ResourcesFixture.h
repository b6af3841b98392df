#pragma once
// Real bundles made by the packer from a small content folder, located through the asset locations
// as the hot update leaves them, with a fresh bundle manager and asset manager per test.
#include <chrono>
#include <string>
#include <thread>

#include "engine/assets/Bundle.h"
#include "engine/assets/Resources.h"
#include "engine/core/SceneObject.h"
#include "engine/platform/Paths.h"
#include "src/core/GameLogger.h"
#include "src/core/GlobalDefine.h"
#include "src/resources/AssetBundleManager.h"
#include "src/resources/AssetManager.h"
#include "src/resources/AssetPosition.h"
#include "src/core/CoreClasses.h"
#include "src/resources/ResourcesClasses.h"
#include "support/TestSupport.h"
#include "tools/pack/ContentFixture.h"
#include "tools/pack/Packer.h"

namespace resources_test {

class ResourcesTest : public testing_support::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    tessar::GlobalDefine::reset();
    tessar::GameLogger::m_ShowDebugLog = true;
    content_fixture::writeContent(dir / "content");
    addContent();
    std::string error;
    ASSERT_TRUE(tessar_pack::pack({(dir / "content").string(), (dir / "user").string()}, error)) << error;
    engine::Paths::setUserData((dir / "user").string());
    tessar::AssetPosition::Instance().Init();
    tessar::AssetBundleManager::DestroyInstance();
    abm = tessar::AssetBundleManager::Instance();
    abm->IsCanUseManifest = true;
    abm->InitDepandList();
    am = makeAssetManager(20);
    log.clear();
  }
  void TearDown() override {
    engine::Runtime::reset();  // routines go before the managers they run for
    engine::Bundle::unloadAll(true);
    engine::Resources::unloadAll();
    tessar::resetResourcesState();
    tessar::resetCoreState();
    WorldTest::TearDown();  // the folders too
  }
  virtual void addContent() {}

  tessar::AssetManager* makeAssetManager(int requests) {
    auto* obj = engine::SceneObject::create("AssetManager");
    obj->setActive(false);
    auto* m = obj->addComponent<tessar::AssetManager>();
    m->m_RequestMax = requests;
    obj->setActive(true);
    return m;
  }
  int depCount(const std::string& name) const {
    auto it = abm->m_DependAB_Dict.find(name);
    return it == abm->m_DependAB_Dict.end() ? -1 : it->second.refCount;
  }
  int freeRequests() const {
    int n = 0;
    for (auto& r : am->m_FreeRequest_List) n += r->IsFree;
    return n;
  }
  // Steps frames until `done` or a frame limit, giving the I/O worker time to read between frames.
  template <class F>
  void stepUntil(F done, int limit = 3000) {
    for (int i = 0; i < limit && !done(); ++i) {
      testing_support::stepFrames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  testing_support::TempDir dir;
  tessar::AssetBundleManager* abm = nullptr;
  tessar::AssetManager* am = nullptr;
};

// A component that hosts routines in tests.
class Host : public engine::Component {
  ENGINE_CLASS(Host, engine::Component)
};

}  // namespace resources_test
