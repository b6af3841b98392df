#pragma once
// The system's own key/value store: typed values in memory for the whole run. The entries whose
// key contains "save_" can be written to a per-account, per-server "PlayerPrefs.txt" (records of
// three lines: type tag, key, value) or to a file the caller names, and read back.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Value.h"

namespace tessar {

// A typed getter or offset used on a value of another kind.
class PrefsCastError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class MyPlayerPrefs {
 public:
  enum NUM_TYPE { NT_TYPE = 0, NT_KEY = 1, NT_VALUE = 2 };
  // Null, one of the five kinds a file can hold, or any other value (kept in memory only).
  using Entry = std::variant<std::monostate, int32_t, float, std::string, engine::Vec3, engine::Quat, engine::Value>;
  // What the caller of RestoreSpecialDir found: no asset, a text asset, or an asset of another kind.
  enum class AssetKind { Missing, Text, Other };

  static constexpr const char* m_FileName = "PlayerPrefs.txt";
  static constexpr size_t kMinRestoreBytes = 1000;

  MyPlayerPrefs() = default;  // Lua may create one; all state is static

  static void SetInt(const std::string& key, int32_t i);
  static void SetFloat(const std::string& key, float f);
  static void SetString(const std::string& key, std::optional<std::string> str);
  // A vector, quaternion, text or null keeps its kind; any other value is kept as it is.
  static void SetObject(const std::string& key, const engine::Value& obj);
  static int32_t GetInt(const std::string& key);      // -1 when absent
  static float GetFloat(const std::string& key);      // -1 when absent
  static std::optional<std::string> GetString(const std::string& key);  // "" when absent, none for null
  static engine::Value GetObject(const std::string& key);               // null when absent
  static void OffsetInt(const std::string& key, int32_t i);
  static void OffsetFloat(const std::string& key, float f);
  static void OffsetString(const std::string& key, const std::optional<std::string>& val);
  static void DeleteKey(const std::string& key);
  static bool HasKey(const std::string& key);
  static void CleanSaveKeys();  // every key containing "save"

  static void Save();  // the per-account file; only in the editor
  static bool Restore();
  static void SaveSpecailDir(const std::string& finalName);
  static bool RestoreSpecialDir(AssetKind kind, std::string_view assetBytes = {});
  static std::vector<int> TestArray() { return {1, 3, 5, 9}; }  // always these four, by definition

  // Native helpers, not part of the Lua surface.
  static std::string FilePath();  // the user data folder followed by "/"
  // The per-account file, or none (logged) when the account id or server address cannot name a folder.
  static std::optional<std::string> AccountFilePath();
  static std::string SerializeSaveKeys();          // the records of every "save_" entry
  static void RestoreRecords(std::string_view text);  // adds the records' keys that are not held yet
  static const Entry* Find(const std::string& key);
  static void Clear();  // empties the store (tests; a new run)

  static const char* TagInt() { return "int32_t"; }
  static const char* TagFloat() { return "float"; }
  static const char* TagString() { return "std::string"; }
  static const char* TagVector3() { return "engine::Vec3"; }
  static const char* TagQuaternion() { return "engine::Quat"; }

  // Locale-independent number text; the float form is the shortest that reads back exactly.
  static std::string FloatText(float f);
  static std::optional<float> ParseFloat(std::string_view s);
  static std::optional<int32_t> ParseInt(std::string_view s);
};

}  // namespace tessar
