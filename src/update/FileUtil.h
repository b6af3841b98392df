#pragma once
// Static file helpers of the hot update: whole-file reads and writes, the package copy, folder
// walks and the small key=value files. They keep no state and may run on any thread.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tessar {

class FileUtil {
 public:
  using FileOperateProc = std::function<void(const std::string& fileName)>;

  // The whole file; none when it is missing, empty or unreadable (the last is logged).
  static std::optional<std::string> GetFileData(const std::string& fn);
  // Writes `data` as the whole file through a temporary file in the same folder, synced and
  // renamed into place, so a reader never sees half a file. A folder that cannot be created
  // throws; a failed write gives false (logged, the reason in `error`).
  static bool SaveFileData(const std::string& fn, const std::string& data, std::string* error = nullptr);
  // Copies the packaged resource `fn` to localPath/fn through SaveFileData; false when the
  // package lacks it (a warning) or when it cannot be written (`writeError` says why).
  static bool CopyResFile2UserFolder(const std::string& localPath, const std::string& fn,
                                     std::string* writeError = nullptr);
  // The raw bytes of a packaged resource by its list path; none when missing or unsafe.
  static std::optional<std::string> LoadPackageBytes(const std::string& fn);
  // Deletes every file below the folder; the folders stay.
  static void DeleteChildFloder(const std::string& floderPath);
  static void DoFileOperate(const FileOperateProc& proc, const std::string& path, const std::string& filter,
                            bool includeSubDir);
  // Full paths of the files matching `filter` ("*" is any run of characters), each folder's files
  // in name order before its sub-folders; empty when the folder does not exist.
  static std::vector<std::string> GetFiles(const std::string& path, const std::string& filter, bool includeSubDir);
  static std::vector<std::string> GetDirs(const std::string& path, const std::string& filter, bool includeSubDir);
  static bool SaveTextFile(const std::string& fn, const std::string& txt);
  static std::optional<std::string> GetTextFile(const std::string& fn);
  static void checkDir(const std::string& dir);
  static void checkFileDir(const std::string& fileName);
  static void DeleteFile(const std::string& filePath);
  static std::optional<std::map<std::string, std::string>> GetDictionaryFromFile(const std::string& fn);
  static bool SaveDictionary(const std::string& fn, const std::map<std::string, std::string>& dic);
  // The path-only "files.txt" of a folder.
  static void createFileList(const std::string& path);
  using ListLineProc = std::function<std::optional<std::string>(const std::string& rel, const std::string& full)>;
  // Writes path/"files.txt" with one line per file below `under` matching `filter`, in walk order,
  // each named relative to `path` with "/" separators; `line` gives the line, none leaving the file
  // out. A missing folder, or a list that cannot be written, throws (nothing is made up).
  static void WriteFileList(const std::string& path, const std::string& under, const std::string& filter,
                            const ListLineProc& line);

  static bool matchPattern(const std::string& name, const std::string& pattern);
  // A relative path as the path of an address: each "/"-separated segment percent-encoded
  // (RFC 3986), every byte but the unreserved letters, digits and "-._~".
  static std::string EncodeUrlPath(const std::string& relative);
  // Every occurrence of `what` in `text` replaced by `with`.
  static std::string replaceAll(std::string text, const std::string& what, const std::string& with);
};

}  // namespace tessar
