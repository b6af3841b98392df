#pragma once
// The location table of the downloaded resources: for every file of "files.txt", where to read it
// from (a file in the user data folder, or a text resource of the package).
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "src/core/Singleton.h"

namespace tessar {

enum ASSET_POSITION : int32_t {
  AP_ABSOLUTE_PATH = 1,
  AP_RESOURCES = 2,
};

class AssetPosition : public Singleton<AssetPosition> {
 public:
  AssetPosition() = default;
  struct AssetState {
    std::string AssetPath;
    ASSET_POSITION ApPos = AP_ABSOLUTE_PATH;
    AssetState() = default;
    explicit AssetState(std::string path) : AssetPath(std::move(path)) {}
    AssetState(std::string path, ASSET_POSITION pos) : AssetPath(std::move(path)), ApPos(pos) {}
  };

  struct AssetStateEx {
    std::string AssetPath;
    std::string md5;
    int32_t len = 0;
    AssetStateEx(std::string path, std::string digest, int32_t size)
        : AssetPath(std::move(path)), md5(std::move(digest)), len(size) {}
  };

  using FileDict = std::map<std::string, AssetStateEx>;

  static AssetPosition& Instance() { return *GetInstance(); }

  void Init();
  void CompareMd5();
  // Null when the table has no such key (keys are already lower case).
  const AssetState* GetAssetState(const std::string& _path) const;
  void ForceVerifyAsset(const std::string& assetName);
  void PrintAssetPathDict() const;

  // Steps of Init, public for the hot update and tests.
  void ReadLocalFileTxt(FileDict& dict);
  void ReadPersistentFileTxt(FileDict& dict);
  // Reads list lines from `text`; see the file-list format.
  void DoReadFile(const std::string& text, FileDict& dict);
  std::string ReadLocalMd5File();
  std::optional<std::string> ReadPersistentMd5File();
  void CompareFileData(const FileDict& localDict, const FileDict& persistentDict);
  void AddAssetState(const std::string& _path, const std::string& _fullName, bool _isInRes);
  void AddLoadAssetList(const AssetStateEx& ase);
  std::string GetInternalPath() const;
  std::string GetExternalPath() const;

  // A text resource of the application package, or nullopt when it is missing.
  static std::optional<std::string> LoadPackageText(const std::string& name);

  std::map<std::string, AssetState> m_AssetPath_Dict;
  std::vector<AssetStateEx> m_AssetLoadList;
  bool m_IsMd5Equal = true;

 private:
  std::string joinBase(const std::string& base, const std::string& rel) const;
  std::string packageLocation(const std::string& rel, bool* isInRes) const;
};

}  // namespace tessar
