#pragma once
// The engine's preference store: string, int and float values under text keys, kept in one JSON
// file in the user data folder and written atomically (temp file, fsync, rename).
#include <string>

namespace engine {

class Prefs {
 public:
  static std::string getString(const std::string& key, const std::string& def = "");
  static int getInt(const std::string& key, int def = 0);
  static float getFloat(const std::string& key, float def = 0);
  static void setString(const std::string& key, const std::string& v);
  static void setInt(const std::string& key, int v);
  static void setFloat(const std::string& key, float v);
  static bool hasKey(const std::string& key);
  static void deleteKey(const std::string& key);
  static void deleteAll();
  static void save();    // writes the file now
  static void reload();  // forgets memory and reads the file of the current user data folder
  static constexpr const char* kFileName = "prefs.json";
  static void forget();  // forgets memory; the next use reads the file of the folder then set
  static std::string filePath();
};

}  // namespace engine
