#pragma once
// The build settings: the game's internal name, switches of the resource pipeline, version numbers,
// update list names, the resource server endpoints and the data folders. They are set on first use
// and live for the run; only Lua overwrites them. Each accessor gives a reference, so
// `GlobalDefine::VersionCode() = 13` writes a setting.
#include <string>
#include <vector>

namespace tessar {

enum class IOS_SDK { None = 1, XY_ApplePay = 2, XY_AllPay = 3, Ios_ApplePay = 4 };
// "and" is a reserved word in C++, hence the trailing underscore; platformName() gives the text.
enum class E_PLATFORM { win = 1, and_ = 2, ios = 3 };
const char* platformName(E_PLATFORM p);

// The hot update's screen texts, looked up by position; the language is chosen once.
class WordsConfig {
 public:
  WordsConfig();  // reads the engine preference "Language"
  std::vector<std::string> words;
  static std::vector<std::string> chineseWords();
  static std::vector<std::string> englishWords();
};

class GlobalDefine {
 public:
  GlobalDefine() = default;  // Lua may create one; all state is static

  static std::string& GameName();
  static bool& IsUsePrefab();
  static IOS_SDK& IosSdkType();
  static bool& IsUseResources();
  static bool& IsUseResAB();
  static bool& IsExportToResources();
  static bool& IsUnloadABNow();
  static bool& IsABLog();
  static bool& IsNeedUpdate();
  static bool& IsMiniPackage();
  static int& VersionCode();
  static std::string& AndroidObbName();
  static bool& IsUseAssetPosition();
  static bool& IsEncryptRes();
  static std::string& PrefabPath();
  static std::string& AssetBundleExt();
  static std::string& ScenesPath();
  static std::string& FileListName();
  static std::string& Md5FileName();
  static std::string& HotVersionID();
  static std::string& AppVersionID();
  static std::string& RequestUrl1();
  static std::string& RequestUrl2();
  static WordsConfig& wordsConfig();
  static std::vector<std::string>& Words();

  // Derived values, read only.
  static std::string UserDataPath();
  static std::string CurDataPath();
  static std::string LuaDataPath();
  static std::string Platform();
  static bool IsCopy2UserFolder();

  // Forgets every value so the next use runs the initialiser again, as a new run would.
  static void reset();
};

}  // namespace tessar
