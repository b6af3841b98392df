/*
 * Checks the values built into the program, the settings file that can replace some of them, and
 * the choice of language for the texts shown to the user. BuildSettings takes in the file, and
 * GlobalDefine hands out its endpoints and package id beside values of its own that can be changed
 * at run time. Both hold static state, so SetUp resets them once the folders and preferences are
 * set. The word list is chosen on first use and then kept, so a changed language shows only after
 * GlobalDefine::reset.
 */
#include "src/core/GlobalDefine.h"

#include <gtest/gtest.h>

#include "engine/core/Device.h"
#include "engine/core/Thread.h"
#include "engine/platform/Paths.h"
#include "engine/platform/Prefs.h"
#include "src/core/BuildSettings.h"
#include "engine/core/CoreClasses.h"
#include "engine/platform/PlatformState.h"
#include "src/core/CoreClasses.h"
#include "support/TestSupport.h"

using tessar::BuildSettings;
using tessar::GlobalDefine;

namespace {
class BuildSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::markMainThread();
    engine::LogHub::setEcho(false);
    engine::Paths::setUserData(dir.str());
    engine::Paths::setPackage((dir / "pkg").string());
    engine::Prefs::reload();
    BuildSettings::reset();
    GlobalDefine::reset();
  }
  void TearDown() override {
    tessar::resetCoreState();
    engine::resetPlatformState();
    engine::resetCoreState();
  }
  // Overwrites the same file at each call and returns its path. The text is not checked here, so
  // broken JSON can be written as well.
  std::string settingsFile(const std::string& text) {
    testing_support::writeFile(dir / "settings.json", text);
    return (dir / "settings.json").string();
  }
  testing_support::TempDir dir;
  testing_support::LogCapture log;
};
}  // namespace

TEST_F(BuildSettingsTest, DefaultsOfThisBuild) {
  EXPECT_EQ(GlobalDefine::GameName(), "tessar");
  EXPECT_EQ(GlobalDefine::VersionCode(), 12);
  EXPECT_EQ(GlobalDefine::IosSdkType(), tessar::IOS_SDK::Ios_ApplePay);
  EXPECT_FALSE(GlobalDefine::IsUseResAB());
  EXPECT_TRUE(GlobalDefine::IsNeedUpdate());
  EXPECT_TRUE(GlobalDefine::IsMiniPackage());
  EXPECT_FALSE(GlobalDefine::IsCopy2UserFolder());
  // Put together from the version code, 12, and the package id, so a new version code changes this
  // name too.
  EXPECT_EQ(GlobalDefine::AndroidObbName(), "main.12.com.tessar.game.obb");
  EXPECT_EQ(GlobalDefine::PrefabPath(), (dir / "pkg").string() + "/_prefab/tessar");
  EXPECT_EQ(GlobalDefine::AssetBundleExt(), ".ab");
  EXPECT_EQ(GlobalDefine::FileListName(), "files.txt");
  EXPECT_EQ(GlobalDefine::Md5FileName(), "filesmd5.txt");
  EXPECT_EQ(GlobalDefine::HotVersionID(), "2017102301");
  EXPECT_EQ(GlobalDefine::AppVersionID(), "qtrandroid_12");
  EXPECT_EQ(GlobalDefine::RequestUrl1(), "http://127.0.0.1:8080");
  EXPECT_EQ(GlobalDefine::RequestUrl2(), GlobalDefine::RequestUrl1());
  EXPECT_EQ(GlobalDefine::UserDataPath(), dir.str());
  EXPECT_EQ(GlobalDefine::CurDataPath(), dir.str());
  EXPECT_EQ(GlobalDefine::LuaDataPath(), dir.str() + "/lua");
  EXPECT_EQ(GlobalDefine::Platform(), "and");
  EXPECT_TRUE(BuildSettings::archiveKey().empty()) << "no key is built in";
  EXPECT_FALSE(BuildSettings::isEditor());
}

TEST_F(BuildSettingsTest, WritesByReferenceStickAndDerivedValuesFollow) {
  // The accessor returns a reference, so this assignment changes the stored value.
  // IsCopy2UserFolder is worked out from it: false in the defaults test, where IsMiniPackage is
  // true, and true once it is false.
  GlobalDefine::IsMiniPackage() = false;
  EXPECT_TRUE(GlobalDefine::IsCopy2UserFolder());
  GlobalDefine::reset();
  EXPECT_TRUE(GlobalDefine::IsMiniPackage()) << "a new run starts from the build's values";
}

TEST_F(BuildSettingsTest, SettingsFileFeedsTheEndpointsPackageIdKeyAndLuaConstants) {
  // The text also holds an unknown member, somethingElse, and a Lua constant that is a number.
  // Neither may make the load fail.
  ASSERT_TRUE(BuildSettings::load(settingsFile(R"({
    "requestUrl1": "http://127.0.0.1:9000/a/", "requestUrl2": "http://127.0.0.1:9000/b/",
    "obbPackageId": "org.example.game", "archiveKey": "0123456789abcdef0123456789ABCDEF",
    "luaRestore": {"marker": "--restore", "count": 3}, "isEditor": true, "somethingElse": 1 })")));
  EXPECT_EQ(GlobalDefine::RequestUrl1(), "http://127.0.0.1:9000/a/");
  EXPECT_EQ(GlobalDefine::RequestUrl2(), "http://127.0.0.1:9000/b/");
  // Only the package id is replaced; the 12 still comes from the build's version code.
  EXPECT_EQ(GlobalDefine::AndroidObbName(), "main.12.org.example.game.obb");
  EXPECT_EQ(BuildSettings::archiveKey(), "0123456789abcdef0123456789ABCDEF");
  EXPECT_EQ(BuildSettings::luaRestore().at("marker"), "--restore");
  EXPECT_TRUE(BuildSettings::isEditor());
  // Loading reaches beyond BuildSettings: the editor flag is passed on to the engine's device
  // state, which is why TearDown resets the engine as well.
  EXPECT_TRUE(engine::device().isEditor);
}

TEST_F(BuildSettingsTest, TheSampleContentSettingsLoad) {
  ASSERT_TRUE(BuildSettings::load((testing_support::sourceDir() / "content/settings.json").string()));
  // Checks the length, not the value, so the sample key may be changed as long as it keeps the 32
  // characters AES-256 needs.
  EXPECT_EQ(BuildSettings::archiveKey().size(), 32u);
  EXPECT_NE(BuildSettings::requestUrl1().find("127.0.0.1"), std::string::npos);
}

TEST_F(BuildSettingsTest, BadFilesAreLoggedAndChangeNothing) {
  // Besides broken syntax and wrong member types there are keys of 5 and of 33 characters, as the
  // length must be exactly 32. The case with the short key also carries a valid requestUrl1. That
  // address must not be taken over, so a file has to be checked as a whole before any of it is
  // stored.
  const char* cases[] = {
      "",
      "{ not json",
      "[1, 2]",
      R"({"requestUrl1": 5})",
      R"({"requestUrl1": "http://127.0.0.1:1/", "archiveKey": "short"})",
      R"({"archiveKey": "0123456789abcdef0123456789ABCDEFX"})",
      R"({"luaRestore": [1]})",
      R"({"isEditor": "yes"})",
  };
  for (const char* text : cases) {
    log.clear();
    // Nothing is reset between the cases, so a value that slipped through in one would make the
    // following ones fail too.
    EXPECT_FALSE(BuildSettings::load(settingsFile(text))) << text;
    EXPECT_TRUE(log.contains(engine::LogKind::Error, "BuildSettings: ")) << text;
    EXPECT_EQ(BuildSettings::requestUrl1(), "http://127.0.0.1:8080") << text;
    EXPECT_TRUE(BuildSettings::archiveKey().empty()) << text;
    EXPECT_FALSE(BuildSettings::isEditor()) << text;
  }
  EXPECT_FALSE(BuildSettings::load((dir / "missing.json").string()));
  EXPECT_FALSE(BuildSettings::load(dir.str())) << "a folder is not a settings file";
}

TEST_F(BuildSettingsTest, LanguageIsChosenOnceFromTheEnginePreference) {
  // The preference is compared exactly: a capital letter or a trailing blank already leads to
  // English, as does an empty preference.
  struct Case {
    const char* language;
    bool chinese;
  } cases[] = {{"", false},          {"english", false},          {"chinese", true},
               {"Chinese", false},   {"chinesesimplified", true}, {"chinesetraditional", true},
               {"chinese ", false}};
  for (auto& c : cases) {
    engine::Prefs::setString("Language", c.language);
    // Without the reset the words chosen for the previous case would still be in use.
    GlobalDefine::reset();
    auto& words = GlobalDefine::Words();
    ASSERT_EQ(words.size(), 15u);
    EXPECT_EQ(words[0], c.chinese ? "连接资源服失败,请重试!" : "Can't connect to resource server, please try again!")
        << c.language;
  }
  engine::Prefs::setString("Language", "english");
  GlobalDefine::reset();
  EXPECT_EQ(GlobalDefine::Words()[13], "Quit");
  // No reset follows this change, so the English words picked above stay.
  engine::Prefs::setString("Language", "chinese");
  EXPECT_EQ(GlobalDefine::Words()[13], "Quit") << "the language of the first use holds for the run";
  EXPECT_EQ(GlobalDefine::wordsConfig().words, GlobalDefine::Words());
}

TEST_F(BuildSettingsTest, TextsAreStoredExactly) {
  auto en = tessar::WordsConfig::englishWords();
  EXPECT_EQ(en[6], "Unloading...(not consuming data)");
  EXPECT_EQ(en[12], "Download file failure.please quit and restart the game.");
  EXPECT_EQ(en[10], "MB resources need to be downloaded. Do you want to continue?");
  // The texts are compared byte by byte, so this source and the one that holds them must be
  // compiled with the same encoding.
  auto zh = tessar::WordsConfig::chineseWords();
  EXPECT_EQ(zh[4], "加载中...(不消耗流量)");
  EXPECT_EQ(zh[8], "确定");
  // Texts are picked by position, as with 13 for "Quit", so both languages need the same number of
  // entries in the same order.
  EXPECT_EQ(zh.size(), en.size());
}
