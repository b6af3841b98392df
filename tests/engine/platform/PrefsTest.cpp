/*
 * Checks stored preferences through the static Prefs interface, with prefs.json in a temporary
 * user data folder. The tests set values, then reload or switch folders, so a later read can't be
 * answered by what the setter left in memory alone. Since Prefs and Paths are shared by the whole
 * process, the fixture points them at its own folder before each test and resets the platform
 * state afterwards.
 */
#include "engine/platform/Prefs.h"

#include <gtest/gtest.h>

#include "engine/core/Thread.h"
#include "engine/platform/Paths.h"
#include "engine/platform/PlatformState.h"
#include "support/TestSupport.h"

using namespace engine;

namespace {
class PrefsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    markMainThread();
    LogHub::setEcho(false);
    Paths::setUserData(dir.str());
    // Must follow setUserData, so the values come from this test's folder.
    Prefs::reload();
  }
  void TearDown() override { resetPlatformState(); }
  testing_support::TempDir dir;
  testing_support::LogCapture log;
};
}  // namespace

TEST_F(PrefsTest, ValuesSurviveAReload) {
  Prefs::setString("Language", "chinese");
  Prefs::setInt("port", 8001);
  Prefs::setFloat("volume", 0.5f);
  Prefs::setFloat("whole", 2.0f);
  Prefs::reload();
  EXPECT_EQ(Prefs::getString("Language"), "chinese");
  EXPECT_EQ(Prefs::getInt("port"), 8001);
  EXPECT_EQ(Prefs::getFloat("volume"), 0.5f);
  EXPECT_EQ(Prefs::getFloat("whole"), 2.0f) << "a whole float keeps its kind";
  EXPECT_TRUE(Prefs::hasKey("port"));
  EXPECT_EQ(Prefs::filePath(), dir.str() + "/prefs.json");
}

TEST_F(PrefsTest, MissingAndMismatchedKeysGiveTheDefault) {
  Prefs::setString("s", "text");
  EXPECT_EQ(Prefs::getInt("s", 5), 5);
  EXPECT_EQ(Prefs::getFloat("s", 1.5f), 1.5f);
  EXPECT_EQ(Prefs::getString("none", "def"), "def");
  Prefs::deleteKey("s");
  EXPECT_FALSE(Prefs::hasKey("s"));
  Prefs::setInt("a", 1);
  Prefs::deleteAll();
  Prefs::reload();
  EXPECT_FALSE(Prefs::hasKey("a"));
}

TEST_F(PrefsTest, ADamagedFileIsLoggedAndStartsEmpty) {
  testing_support::writeFile(dir / "prefs.json", "{ broken");
  Prefs::reload();
  EXPECT_FALSE(Prefs::hasKey("anything"));
  EXPECT_TRUE(log.contains(LogKind::Error, "is not a JSON object"));
  // A damaged file doesn't block later writes.
  Prefs::setInt("x", 1);
  Prefs::reload();
  EXPECT_EQ(Prefs::getInt("x"), 1);
}

TEST_F(PrefsTest, ChangingTheUserDataFolderReadsThatFoldersFile) {
  Prefs::setInt("where", 1);
  testing_support::TempDir other;
  Paths::setUserData(other.str());
  // No reload is called: changing the folder is enough to switch the values.
  EXPECT_FALSE(Prefs::hasKey("where"));
  Prefs::setInt("where", 2);
  Paths::setUserData(dir.str());
  EXPECT_EQ(Prefs::getInt("where"), 1);
}
