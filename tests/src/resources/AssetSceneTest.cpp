/*
 * Checks how AssetScene loads and unloads scenes, when it reports back, and how it holds scene
 * bundles and their dependencies. Every load goes through LoadLevel or LoadLevelAsync, and the
 * tests then step frames of a chosen length, so each delay can be worked out from frame count
 * times step. Bundle entries and dependency counts show whether a scene's bundles live exactly as
 * long as the scene.
 */
#include <gtest/gtest.h>

#include "ResourcesFixture.h"
#include "engine/core/Device.h"
#include "engine/core/Time.h"
#include "src/resources/AssetScene.h"

using namespace engine;
using namespace tessar;

namespace {

class AssetSceneTest : public resources_test::ResourcesTest {
 protected:
  void SetUp() override {
    ResourcesTest::SetUp();
    SceneObject* o = SceneObject::create("SceneLoader");
    // Loads in Single mode replace the scene's objects. The loader must outlive them, or it could
    // neither call back nor release the old bundles.
    o->dontDestroyOnLoad();
    loader = o->addComponent<AssetScene>();
    // The hook reads the flag at the time of the call, so a test can switch the memory state after
    // set-up.
    AssetScene::IsLowMemory = [this] { return lowMemory; };
  }
  AssetScene::LoadLevelCallback record() {
    return [this](const std::string& n) { called.push_back(n + "@" + std::to_string(Time::frameCount())); };
  }
  AssetScene* loader = nullptr;
  bool lowMemory = false;
  std::vector<std::string> called;
};

TEST_F(AssetSceneTest, MainCallsBackAtOnceOtherScenesATenthOfASecondLater) {
  ASSERT_EQ(AssetScene::Instance(), loader);
  loader->LoadLevel("Main", LoadSceneMode::Single, [this](const std::string& n) { called.push_back(n); });
  EXPECT_EQ(called, (std::vector<std::string>{"Main"}));
  // The callback came before any frame had passed; the loaded message only follows with the next
  // step.
  testing_support::stepFrames(1);
  EXPECT_TRUE(log.contains(LogKind::Log, "&& OnSceneWasLoaded : Main"));
  called.clear();
  loader->LoadLevel("Level1", LoadSceneMode::Additive, [this](const std::string& n) { called.push_back(n); });
  // The first step brings the scene in but is too short for the tenth of a second; two more steps
  // of 0.05 s carry the wait past it.
  testing_support::stepFrames(1, 0.05f);
  EXPECT_TRUE(SceneObject::find("LevelRoot"));
  EXPECT_TRUE(called.empty());
  testing_support::stepFrames(2, 0.05f);
  EXPECT_EQ(called, (std::vector<std::string>{"Level1"}));
  // Only "Main" itself calls back at once: "main" waits a tenth like any other scene.
  called.clear();
  loader->LoadLevel("main", LoadSceneMode::Additive, [this](const std::string& n) { called.push_back(n); });
  EXPECT_TRUE(called.empty());
  testing_support::stepFrames(1, 0.05f);
  EXPECT_TRUE(called.empty());
  testing_support::stepFrames(2, 0.05f);
  EXPECT_EQ(called, (std::vector<std::string>{"main"}));
  // A null callback is fine: the scene is still requested.
  log.clear();
  loader->LoadLevel("Level1", LoadSceneMode::Additive, nullptr);
  testing_support::stepFrames(4, 0.05f);
  EXPECT_TRUE(log.contains(LogKind::Log, "&& OnSceneWasLoaded : Level1"));
}

TEST_F(AssetSceneTest, ReloadingTheCurrentSceneInSingleModeKeepsItsBundles) {
  loader->LoadLevel("Level1", LoadSceneMode::Single, nullptr);
  testing_support::stepFrames(1);
  ASSERT_EQ(depCount("arts/tex/other.ab"), 1);
  loader->LoadLevel("Level1", LoadSceneMode::Single, nullptr);
  // The old copy goes and the new one arrives around this step. The dependency count must end at
  // 1: at 0 the running scene would lose its textures to the next sweep, and at 2 they would stay
  // loaded after it.
  testing_support::stepFrames(1);
  EXPECT_TRUE(log.contains(LogKind::Log, "&& OnSceneWasUnloaded :Level1"));
  EXPECT_TRUE(SceneObject::find("LevelRoot"));
  EXPECT_TRUE(abm->m_AssetBundle_Dict.count("scenes/level1.ab"));
  EXPECT_EQ(depCount("arts/tex/other.ab"), 1);
  // The sweep frees bundles nobody counts, so their surviving it proves that the reloaded scene
  // still holds them.
  abm->UnloadUnusedAssetBundle();
  EXPECT_TRUE(Bundle::findLoaded("arts/tex/other.ab"));
  EXPECT_TRUE(Bundle::findLoaded("scenes/level1.ab"));
  // The last copy going releases them.
  loader->UnloadLevel("Level1");
  EXPECT_FALSE(abm->m_AssetBundle_Dict.count("scenes/level1.ab"));
  EXPECT_EQ(depCount("arts/tex/other.ab"), 0);
  abm->UnloadUnusedAssetBundle();
  EXPECT_FALSE(Bundle::findLoaded("arts/tex/other.ab"));
}

TEST_F(AssetSceneTest, AReplacedSceneIsLoggedAndItsBundleReleased) {
  loader->LoadLevel("Start", LoadSceneMode::Single, nullptr);
  testing_support::stepFrames(1);
  EXPECT_TRUE(abm->m_AssetBundle_Dict.count("scenes/start.ab"));
  loader->LoadLevel("Level1", LoadSceneMode::Single, nullptr);
  testing_support::stepFrames(1);
  EXPECT_TRUE(log.contains(LogKind::Log, "&& OnSceneWasUnloaded :Start"));
  EXPECT_FALSE(abm->m_AssetBundle_Dict.count("scenes/start.ab"));
  EXPECT_TRUE(abm->m_AssetBundle_Dict.count("scenes/level1.ab"));
  EXPECT_TRUE(SceneObject::find("SceneLoader"));
  loader->UnloadLevel("Level1");
  // The message and the release are there as soon as UnloadLevel returns, without a frame step.
  EXPECT_TRUE(log.contains(LogKind::Log, "&& OnSceneWasUnloaded :Level1"));
  EXPECT_FALSE(abm->m_AssetBundle_Dict.count("scenes/level1.ab"));
  EXPECT_EQ(depCount("arts/tex/other.ab"), 0);
}

TEST_F(AssetSceneTest, AsyncMainWaitsTwoSecondsOnlyOnLowMemory) {
  for (bool low : {false, true}) {
    lowMemory = low;
    called.clear();
    bool loaded = false;
    // The delay runs from the moment the scene is loaded, not from the request, so the listener
    // marks where the timing starts.
    int id = SceneLoader::addLoadedListener([&](Scene* s, LoadSceneMode) { loaded |= s->name() == "Main"; });
    loader->LoadLevelAsync("Main", LoadSceneMode::Single, [&](const std::string& n) { called.push_back(n); });
    stepUntil([&] { return loaded; });
    ASSERT_TRUE(loaded);
    testing_support::stepFrames(1, 0.1f);
    EXPECT_EQ(called.size(), low ? 0u : 1u) << low;
    // Brings the time since loading to 0.1 + 15 * 0.1 = 1.6 s, short of the two seconds; the ten
    // steps after it reach 2.6 s.
    testing_support::stepFrames(15, 0.1f);
    EXPECT_EQ(called.size(), low ? 0u : 1u) << low;  // 1.6 s after loading
    testing_support::stepFrames(10, 0.1f);
    EXPECT_EQ(called.size(), 1u) << low;
    // The listener captures a variable of this pass by reference, so it has to go before the pass
    // ends.
    SceneLoader::removeListener(id);
  }
}

TEST_F(AssetSceneTest, AsyncOtherSceneWaitsATenthAfterLoading) {
  loader->LoadLevelAsync("Level1", LoadSceneMode::Additive, record());
  stepUntil([&] { return SceneObject::find("LevelRoot") != nullptr; });
  ASSERT_TRUE(SceneObject::find("LevelRoot"));
  EXPECT_TRUE(called.empty());
  // Three steps of 0.05 s make 0.15 s, just past the tenth.
  testing_support::stepFrames(3, 0.05f);
  EXPECT_EQ(called.size(), 1u);
  EXPECT_EQ(depCount("arts/tex/other.ab"), 1);
}

TEST_F(AssetSceneTest, ADestroyedLoaderNeverCallsBack) {
  loader->LoadLevel("Level1", LoadSceneMode::Additive, record());
  engine::destroy(loader->sceneObject());
  // The loader is destroyed with its callback still waiting; 0.25 s is well beyond the delay after
  // which it would have run.
  testing_support::stepFrames(5, 0.05f);
  EXPECT_TRUE(called.empty());
}

}  // namespace
