#pragma once
// Restore of scrambled Lua scripts. A script of at least 50 bytes that begins with the 4-byte
// marker is restored in place; any other bytes are used unchanged. The marker and the four
// constants come from the build settings ("luaRestore": marker, k1..k4).
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace tessar {

class EncryptLua {
 public:
  static constexpr size_t kMinLength = 50;

  struct YieldArgs {
    std::string* bytes = nullptr;  // restored in place
    bool is_encrypted = false;
  };

  struct Key {
    std::array<uint8_t, 4> marker{};
    uint8_t k1 = 0, k2 = 0, k3 = 0, k4 = 0;
  };
  // The key of the build settings; none (logged once) when the settings lack a valid one.
  static std::optional<Key> CurrentKey();

  // The restored bytes of a file in the user data folder, or none (logged) when it is missing.
  static std::optional<std::string> Decrypt(const std::string& fullName);
  // Restores in place, in one pass; sets is_encrypted when the marker was found.
  static void Restore(YieldArgs& args);
  static void Restore(YieldArgs& args, const Key& key);
  // The scrambling tool's side: the text's first four bytes must be the restored marker
  // (RestoredHeader), so that the scrambled file begins with the marker.
  static std::string RestoredHeader(const Key& key);
  static std::string Scramble(const std::string& plain, const Key& key);
};

}  // namespace tessar
