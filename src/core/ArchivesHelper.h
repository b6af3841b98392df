#pragma once
// Keeps one record graph, the dungeon archive, as "Save/dungeonData.json" in the user data folder:
// the record's JSON, encrypted with AES-256-ECB (PKCS#7) under the configured 32-character key,
// in Base64 on one line.
#include <optional>
#include <string>

#include "engine/core/Log.h"
#include "src/core/Archives.h"

namespace tessar {

class ArchivesHelper {
 public:
  static constexpr const char* kFolder = "Save";
  static std::string folderName();  // the user data folder + "/Save"
  static constexpr const char* fileName = "dungeonData.json";
  static std::string filePath();

  // Writes the record, replacing any earlier file. File-system errors and a missing key are
  // raised as std::runtime_error.
  template <class T>
  static void setData(const T& record) {
    writeText(ArchiveJson(record).dump());
  }
  // Reads the file as a record of type T. A missing file, text that is not Base64, a wrong key or
  // bad padding, or text that is not the record's JSON is logged as an error and gives none;
  // `error`, when given, receives the same message.
  template <class T>
  static std::optional<T> getData(std::string* error = nullptr) {
    auto doc = readJson(error);
    if (!doc) return std::nullopt;
    try {
      T record;
      from_json(*doc, record);
      return record;
    } catch (const std::exception& e) {
      fail(std::string("not the record's JSON: ") + e.what(), error);
      return std::nullopt;
    }
  }

  static bool IsDirectoryExists();
  static void DelDirectory();
  static void CreateDirectory(const std::string& folder);  // only while the save folder is missing
  static bool IsFileExists(const std::string& path);
  static void CreateFile(const std::string& path, const std::string& content);

  // The text steps, public for the tests; none on a bad key or bad input.
  static std::optional<std::string> RijndaelEncrypt(const std::string& plain, const std::string& key);
  static std::optional<std::string> RijndaelDecrypt(const std::string& base64, const std::string& key);

 private:
  static void writeText(const std::string& json);
  static std::optional<ArchiveJson> readJson(std::string* error);
  static void fail(const std::string& why, std::string* error);
};

}  // namespace tessar
