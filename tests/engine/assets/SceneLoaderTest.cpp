/*
 * Checks that scenes load by name from the package or from an open bundle, and that listeners hear
 * of it in the right order. A load is only a request until the next frame, so the tests look at
 * the world both before and after a step. The listeners of the fixture write each event into one
 * list of strings, which is compared as a whole and so proves the order too.
 */
#include <gtest/gtest.h>

#include "AssetsTestUtil.h"
#include "engine/assets/SceneLoader.h"
#include "engine/platform/Paths.h"

using namespace engine;

namespace {

class SceneLoaderTest : public assets_test::AssetsTest {
 protected:
  void SetUp() override {
    AssetsTest::SetUp();
    oldPackage = Paths::package();
    Paths::setPackage(dir.str());
    testing_support::writeFile(dir / "scenes/Launcher.json",
                               R"({"kind":"scene","objects":[{"name":"Boot"}]})");
    engine::BundleData d;
    d.name = "scenes/level.ab";
    d.entries["scenes/Level.json"] = R"({"kind":"scene","objects":[{"name":"Room","children":[{"name":"Door"}]}]})";
    // The bundle is written here but not opened; a test that loads Level has to open it first.
    d.scenes.push_back({"Level", "scenes/Level.json"});
    std::string error;
    ASSERT_TRUE(writeBundle((dir / "level.ab").string(), d, &error)) << error;
    // The listeners capture this fixture, so their ids are kept and TearDown removes them before
    // it is destroyed.
    loadedId = SceneLoader::addLoadedListener([this](Scene* s, LoadSceneMode m) {
      events.push_back("loaded " + s->name() + (m == LoadSceneMode::Additive ? " additive" : " single"));
    });
    unloadedId = SceneLoader::addUnloadedListener([this](const std::string& n) { events.push_back("unloaded " + n); });
  }
  void TearDown() override {
    SceneLoader::removeListener(loadedId);
    SceneLoader::removeListener(unloadedId);
    Paths::setPackage(oldPackage);
    AssetsTest::TearDown();
  }
  std::string oldPackage;
  std::vector<std::string> events;
  int loadedId = 0, unloadedId = 0;
};

TEST_F(SceneLoaderTest, RequestTakesEffectNextFrameAndSingleReplacesTheOthers) {
  SceneObject::create("Old");
  // Read now, because this scene is gone after the step and its name is needed for the expected
  // event.
  std::string first = World::get().activeScene()->name();
  SceneLoader::loadScene("Launcher", LoadSceneMode::Single);
  // The request alone changes nothing: the old object is still there and no listener has been
  // called.
  EXPECT_TRUE(SceneObject::find("Old"));
  EXPECT_TRUE(events.empty());
  testing_support::stepFrames(1);
  EXPECT_FALSE(SceneObject::find("Old"));
  ASSERT_TRUE(SceneObject::find("Boot"));
  EXPECT_EQ(World::get().activeScene()->name(), "Launcher");
  // The old scene is reported as unloaded before the new one is reported as loaded.
  EXPECT_EQ(events, (std::vector<std::string>{"unloaded " + first, "loaded Launcher single"}));
}

TEST_F(SceneLoaderTest, AdditiveFromABundleAsyncWithDoneFlagThenUnloadByName) {
  ASSERT_TRUE(Bundle::loadFromFile((dir / "level.ab").string()));
  SceneObject::create("Keep");
  auto op = SceneLoader::loadSceneAsync("Level", LoadSceneMode::Additive);
  EXPECT_FALSE(op->isDone());
  testing_support::stepFrames(1);
  EXPECT_TRUE(op->isDone());
  EXPECT_TRUE(SceneObject::find("Keep"));
  EXPECT_TRUE(SceneObject::find("Room/Door"));
  // Unlike a load, an unload acts at once, without a frame. The second call finds no scene of that
  // name, returns false and sends no event.
  EXPECT_TRUE(SceneLoader::unloadScene("Level"));
  EXPECT_FALSE(SceneObject::find("Room"));
  EXPECT_FALSE(SceneLoader::unloadScene("Level"));
  EXPECT_EQ(events, (std::vector<std::string>{"loaded Level additive", "unloaded Level"}));
}

TEST_F(SceneLoaderTest, AMissingSceneIsLoggedAndItsOperationStillEnds) {
  auto op = SceneLoader::loadSceneAsync("Nowhere", LoadSceneMode::Single);
  testing_support::stepFrames(1);
  // The operation ends even on failure, so code that waits for isDone does not wait forever.
  EXPECT_TRUE(op->isDone());
  EXPECT_TRUE(log.contains(LogKind::Error, "Scene 'Nowhere'"));
  // Even in Single mode, a scene that cannot be found does not cause the present ones to be
  // unloaded.
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(SceneLoader::exists("../Launcher"));
}

}  // namespace
