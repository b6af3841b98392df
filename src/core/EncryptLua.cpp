/*
 * Turns scrambled Lua scripts back into plain bytes. Decrypt reads a file and passes it to
 * Restore, which takes the key from the build settings and rewrites the buffer in place if it
 * begins with the marker. Scramble is the exact inverse, and RestoredHeader gives the four bytes a
 * text must begin with for its scrambled form to carry the marker.
 */
#include "src/core/EncryptLua.h"

#include "engine/platform/Files.h"
#include "src/core/BuildSettings.h"
#include "src/core/GameLogger.h"

namespace tessar {
namespace {
// False for a missing member, a non-integer or a value outside 0 to 255, so 256 is refused instead
// of being cut to 0.
bool readByte(const nlohmann::json& j, const char* name, uint8_t* out) {
  auto it = j.find(name);
  if (it == j.end() || !it->is_number_integer()) return false;
  auto v = it->get<int64_t>();
  if (v < 0 || v > 255) return false;
  *out = static_cast<uint8_t>(v);
  return true;
}
}  // namespace

std::optional<EncryptLua::Key> EncryptLua::CurrentKey() {
  const nlohmann::json& j = BuildSettings::luaRestore();
  Key k;
  bool ok = j.is_object() && readByte(j, "k1", &k.k1) && readByte(j, "k2", &k.k2) && readByte(j, "k3", &k.k3) &&
            readByte(j, "k4", &k.k4);
  // find runs only after the checks above, and the end iterator stands in otherwise.
  auto m = ok ? j.find("marker") : j.end();
  ok = ok && m != j.end() && m->is_array() && m->size() == 4;
  for (size_t i = 0; ok && i < 4; ++i) {
    const auto& e = (*m)[i];
    ok = e.is_number_integer() && e.get<int64_t>() >= 0 && e.get<int64_t>() <= 255;
    if (ok) k.marker[i] = static_cast<uint8_t>(e.get<int64_t>());
  }
  if (!ok) {
    // Lasts for the whole process, so a lasting misconfiguration gives one log line and not one
    // per script.
    static bool logged = false;
    if (!logged) {
      logged = true;
      GameLogger::LogError(
          "EncryptLua: the build settings hold no valid \"luaRestore\" (marker: 4 bytes, k1..k4: 0..255); "
          "scripts are used unchanged");
    }
    return std::nullopt;
  }
  return k;
}

void EncryptLua::Restore(YieldArgs& args) {
  // Short input leaves before the key is looked up, so it cannot trigger the missing-key message.
  if (!args.bytes || args.bytes->size() < kMinLength) return;
  if (auto key = CurrentKey()) Restore(args, *key);
}

void EncryptLua::Restore(YieldArgs& args, const Key& key) {
  std::string* s = args.bytes;
  if (!s || s->size() < kMinLength) return;
  auto* b = reinterpret_cast<uint8_t*>(s->data());
  for (size_t i = 0; i < 4; ++i)
    if (b[i] != key.marker[i]) return;
  args.is_encrypted = true;
  // Each step needs the previous byte already restored, so the loop must run forward; byte 0 is
  // never changed. With k1..k4 = 1, 2, 3, 4 and bytes 10, 4: (4 + 1) ^ 2 = 7, 10 ^ 7 = 13, (13 +
  // 3) ^ 4 = 20.
  for (size_t i = 1; i < s->size(); ++i) {
    uint8_t x = static_cast<uint8_t>((b[i] + key.k1) & 0xff) ^ key.k2;
    b[i] = static_cast<uint8_t>(((b[i - 1] ^ x) + key.k3) & 0xff) ^ key.k4;
  }
}

std::string EncryptLua::RestoredHeader(const Key& key) {
  std::string h(reinterpret_cast<const char*>(key.marker.data()), 4);
  auto* b = reinterpret_cast<uint8_t*>(h.data());
  for (size_t i = 1; i < 4; ++i) {
    uint8_t x = static_cast<uint8_t>((b[i] + key.k1) & 0xff) ^ key.k2;
    b[i] = static_cast<uint8_t>(((b[i - 1] ^ x) + key.k3) & 0xff) ^ key.k4;
  }
  return h;
}

// Undoes the steps of Restore in reverse order, modulo 256. It chains on the previous plain byte,
// which is why it reads from plain and writes to a copy. With k1..k4 = 1, 2, 3, 4, the bytes 10,
// 20 become 10, 4.
std::string EncryptLua::Scramble(const std::string& plain, const Key& key) {
  std::string out = plain;
  auto* p = reinterpret_cast<const uint8_t*>(plain.data());
  auto* s = reinterpret_cast<uint8_t*>(out.data());
  for (size_t i = 1; i < plain.size(); ++i) {
    uint8_t t = static_cast<uint8_t>(((p[i] ^ key.k4) - key.k3) & 0xff);
    uint8_t u = t ^ p[i - 1];
    s[i] = static_cast<uint8_t>(((u ^ key.k2) - key.k1) & 0xff);
  }
  return out;
}

std::optional<std::string> EncryptLua::Decrypt(const std::string& fullName) {
  if (!engine::fileExists(fullName)) {
    GameLogger::LogError("EncryptLua::Decrypt() error: not exists file:" + fullName);
    return std::nullopt;
  }
  std::optional<std::string> bytes = engine::readFileBytes(fullName);
  if (!bytes) return std::nullopt;
  // Restored synchronously: the bytes are the same as after a routine's first step.
  YieldArgs args{&*bytes};
  // Without the marker or a valid key the bytes stay as read, and they are still returned.
  Restore(args);
  return bytes;
}

}  // namespace tessar
