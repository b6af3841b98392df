/*
 * Builds one set of settings on first access and hands out references into it. Every accessor goes
 * through s(), which creates the Settings object in holder() if there is none; reset() destroys it
 * so that the next access builds a new one. Values computed from other settings are worked out
 * once, during that construction, while the derived paths and IsCopy2UserFolder are computed on
 * each call.
 */
#include "src/core/GlobalDefine.h"

#include <memory>

#include "engine/platform/Paths.h"
#include "engine/platform/Prefs.h"
#include "src/core/BuildSettings.h"

namespace tessar {

const char* platformName(E_PLATFORM p) {
  switch (p) {
    case E_PLATFORM::win: return "win";
    case E_PLATFORM::and_: return "and";
    case E_PLATFORM::ios: return "ios";
  }
  // Reached only by a value outside the enumerators, for example one cast from an integer.
  return "and";
}

// Texts are found by index, so this list and englishWords() must keep the same length and order:
// index 8 is the confirm button in both, index 13 the quit button. Insert or remove an entry in
// both at once.
std::vector<std::string> WordsConfig::chineseWords() {
  return {"连接资源服失败,请重试!",
          "总共需要更新",
          "继续",
          "总共需要更新",
          "加载中...(不消耗流量)",
          "正在更新,请确保网络正常",
          "正在解压...(不消耗流量)",
          "",
          "确定",
          "",
          "MB需要下载.是否继续?",
          "下载zip包失败",
          "下载资源出错,请重启游戏.",
          "退出",
          "请检查网络,重启游戏"};
}

std::vector<std::string> WordsConfig::englishWords() {
  return {"Can't connect to resource server, please try again!",
          "The total amount of this update is",
          "Continue",
          "The total amount of this update (large) is",
          "Loading...(not consuming data)",
          "Updating, please secure the current internet condition",
          "Unloading...(not consuming data)",
          "",
          "Ok",
          "",
          "MB resources need to be downloaded. Do you want to continue?",
          "Download zip failure.",
          "Download file failure.please quit and restart the game.",
          "Quit",
          "Please check the network connection and restart the game"};
}

WordsConfig::WordsConfig() {
  // The match is exact and in lower case: "chinese" selects the Chinese list, while "Chinese"
  // falls through to English. The preference is read only here, so a later change of language has
  // no effect on a list already built.
  std::string lang = engine::Prefs::getString("Language", "");
  words = lang == "chinese" || lang == "chinesesimplified" || lang == "chinesetraditional" ? chineseWords()
                                                                                           : englishWords();
}

namespace {
// Members are initialised in the order they are declared, and some read earlier ones:
// AndroidObbName needs VersionCode, PrefabPath needs GameName, and Words needs wordsConfig. Moving
// a source below its user would read it before it is set.
struct Settings {
  std::string GameName = "tessar";
  bool IsUsePrefab = false;
  IOS_SDK IosSdkType = IOS_SDK::Ios_ApplePay;
  bool IsUseResources = false;
  bool IsUseResAB = false;
  bool IsExportToResources = false;
  bool IsUnloadABNow = false;
  bool IsABLog = false;
  bool IsNeedUpdate = true;
  bool IsMiniPackage = BuildSettings::isMiniPackage();
  int VersionCode = 12;
  // With VersionCode 12 this starts with "main.12." and ends in ".obb". Writing VersionCode later
  // does not rebuild the name; both have to be set.
  std::string AndroidObbName = "main." + std::to_string(VersionCode) + "." + BuildSettings::obbPackageId() + ".obb";
  bool IsUseAssetPosition = true;
  bool IsEncryptRes = true;
  std::string PrefabPath = engine::Paths::package() + "/_prefab/" + GameName;
  std::string AssetBundleExt = ".ab";
  std::string ScenesPath = "Scenes";
  std::string FileListName = "files.txt";
  std::string Md5FileName = "filesmd5.txt";
  std::string HotVersionID = "2017102301";
  std::string AppVersionID = "qtrandroid_12";
  std::string RequestUrl1 = BuildSettings::requestUrl1();
  std::string RequestUrl2 = BuildSettings::requestUrl2();
  WordsConfig wordsConfig;
  // A copy, so writing Words leaves wordsConfig.words as it was, and the reverse.
  std::vector<std::string> Words = wordsConfig.words;
};
// A static inside a function is built on first call, so settings can be used even while other
// files' static objects are being initialised.
std::unique_ptr<Settings>& holder() {
  static std::unique_ptr<Settings> s;
  return s;
}
Settings& s() {
  auto& h = holder();
  if (!h) h = std::make_unique<Settings>();
  return *h;
}
}  // namespace

std::string& GlobalDefine::GameName() { return s().GameName; }
bool& GlobalDefine::IsUsePrefab() { return s().IsUsePrefab; }
IOS_SDK& GlobalDefine::IosSdkType() { return s().IosSdkType; }
bool& GlobalDefine::IsUseResources() { return s().IsUseResources; }
bool& GlobalDefine::IsUseResAB() { return s().IsUseResAB; }
bool& GlobalDefine::IsExportToResources() { return s().IsExportToResources; }
bool& GlobalDefine::IsUnloadABNow() { return s().IsUnloadABNow; }
bool& GlobalDefine::IsABLog() { return s().IsABLog; }
bool& GlobalDefine::IsNeedUpdate() { return s().IsNeedUpdate; }
bool& GlobalDefine::IsMiniPackage() { return s().IsMiniPackage; }
int& GlobalDefine::VersionCode() { return s().VersionCode; }
std::string& GlobalDefine::AndroidObbName() { return s().AndroidObbName; }
bool& GlobalDefine::IsUseAssetPosition() { return s().IsUseAssetPosition; }
bool& GlobalDefine::IsEncryptRes() { return s().IsEncryptRes; }
std::string& GlobalDefine::PrefabPath() { return s().PrefabPath; }
std::string& GlobalDefine::AssetBundleExt() { return s().AssetBundleExt; }
std::string& GlobalDefine::ScenesPath() { return s().ScenesPath; }
std::string& GlobalDefine::FileListName() { return s().FileListName; }
std::string& GlobalDefine::Md5FileName() { return s().Md5FileName; }
std::string& GlobalDefine::HotVersionID() { return s().HotVersionID; }
std::string& GlobalDefine::AppVersionID() { return s().AppVersionID; }
std::string& GlobalDefine::RequestUrl1() { return s().RequestUrl1; }
std::string& GlobalDefine::RequestUrl2() { return s().RequestUrl2; }
WordsConfig& GlobalDefine::wordsConfig() { return s().wordsConfig; }
std::vector<std::string>& GlobalDefine::Words() { return s().Words; }

std::string GlobalDefine::UserDataPath() { return engine::Paths::userData(); }
std::string GlobalDefine::CurDataPath() { return engine::Paths::userData(); }
std::string GlobalDefine::LuaDataPath() { return UserDataPath() + "/lua"; }
std::string GlobalDefine::Platform() { return platformName(E_PLATFORM::and_); }
// Follows the current value of IsMiniPackage, so it changes as soon as that setting is
// overwritten.
bool GlobalDefine::IsCopy2UserFolder() { return !IsMiniPackage(); }

// References obtained from the accessors before this call dangle afterwards; fetch them again.
// Values written during the run are lost.
void GlobalDefine::reset() { holder().reset(); }

}  // namespace tessar
