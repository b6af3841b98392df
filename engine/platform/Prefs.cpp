/*
 * Serves typed preferences from one in-memory JSON object that is loaded on first use. Getters,
 * setters and key operations go through ensure(), which reloads when the user data folder has
 * changed, and changes are written to disk at once.
 */
#include "engine/platform/Prefs.h"

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/platform/Files.h"
#include "engine/platform/Paths.h"

namespace engine {
namespace {
struct Store {
  nlohmann::json data = nlohmann::json::object();
  std::string loadedFrom;
  bool loaded = false;
};
Store& st() {
  static Store s;
  return s;
}
// Comparing paths makes the store follow Paths::setUserData: after a switch, the next access reads
// the new folder's file.
Store& ensure() {
  auto& s = st();
  if (!s.loaded || s.loadedFrom != Prefs::filePath()) Prefs::reload();
  return s;
}
// A failed write is only logged; the changed value stays in memory and keeps being served.
void persist() {
  std::string err;
  if (!writeFileAtomic(Prefs::filePath(), st().data.dump(), &err)) logError("Prefs: cannot write " + Prefs::filePath() + ": " + err);
}
}  // namespace

std::string Prefs::filePath() { return joinPath(Paths::userData(), kFileName); }

void Prefs::forget() {
  auto& s = st();
  s.data = nlohmann::json::object();
  s.loadedFrom.clear();
  s.loaded = false;
}

void Prefs::reload() {
  auto& s = st();
  s.data = nlohmann::json::object();
  s.loadedFrom = filePath();
  // Marked loaded before reading, so a missing file counts as an empty store and is not looked up
  // again on each access.
  s.loaded = true;
  if (auto text = readFileBytes(s.loadedFrom)) {
    // With exceptions off, broken JSON yields a discarded value, which fails is_object() and
    // leaves the store empty.
    auto j = nlohmann::json::parse(*text, nullptr, false);
    if (j.is_object())
      s.data = std::move(j);
    else
      logError("Prefs: " + s.loadedFrom + " is not a JSON object; starting empty");
  }
}

std::string Prefs::getString(const std::string& key, const std::string& def) {
  auto& d = ensure().data;
  auto it = d.find(key);
  return it != d.end() && it->is_string() ? it->get<std::string>() : def;
}
int Prefs::getInt(const std::string& key, int def) {
  auto& d = ensure().data;
  auto it = d.find(key);
  return it != d.end() && it->is_number_integer() ? it->get<int>() : def;
}
float Prefs::getFloat(const std::string& key, float def) {
  auto& d = ensure().data;
  auto it = d.find(key);
  // The stored kind must match: a value written by setInt is an integer, so it returns `def` here.
  return it != d.end() && it->is_number_float() ? it->get<float>() : def;
}
void Prefs::setString(const std::string& key, const std::string& v) {
  ensure().data[key] = v;
  persist();
}
void Prefs::setInt(const std::string& key, int v) {
  ensure().data[key] = v;
  persist();
}
void Prefs::setFloat(const std::string& key, float v) {
  // Held as a double, 2 is written as "2.0" and read back as a float, which getFloat requires.
  ensure().data[key] = static_cast<double>(v);
  // Keep the float kind even for whole numbers.
  if (ensure().data[key].is_number_integer()) ensure().data[key] = static_cast<double>(v) + 0.0;
  persist();
}
bool Prefs::hasKey(const std::string& key) { return ensure().data.contains(key); }
void Prefs::deleteKey(const std::string& key) {
  ensure().data.erase(key);
  persist();
}
void Prefs::deleteAll() {
  ensure().data = nlohmann::json::object();
  persist();
}
void Prefs::save() { persist(); }

}  // namespace engine
