/*
 * Holds the deployment settings in one process-wide Values object and replaces them as a whole.
 * load parses a file and passes it to loadJson, which checks the document against a copy and
 * commits only when every check has passed. The editor switch is the exception in storage: it
 * lives in the engine's device profile, so both loadJson and reset write it separately.
 */
#include "src/core/BuildSettings.h"

#include "engine/core/Device.h"
#include "engine/core/Log.h"
#include "engine/platform/Files.h"

namespace tessar {
namespace {
struct Values {
  std::string requestUrl1 = "http://127.0.0.1:8080";
  std::string requestUrl2 = "http://127.0.0.1:8080";
  std::string obbPackageId = "com.tessar.game";
  std::string archiveKey;  // no built-in key: an archive needs a configured one
  nlohmann::json luaRestore = nlohmann::json::object();
  bool isMiniPackage = true;  // the package kind: a small package copies nothing and fetches a base archive
  std::string loadedFrom;
};
// Built with the defaults on first use. The getters return references into this object, so a
// reference kept across a load or reset shows the new values.
Values& v() {
  static Values x;
  return x;
}

// Returns false so that a caller can log and leave in one statement.
bool fail(const std::string& origin, const std::string& why) {
  engine::logError("BuildSettings: " + origin + ": " + why + "; keeping the current settings");
  return false;
}

// A missing key is fine and leaves out alone; a present one must be a string, so null is an error.
bool readText(const nlohmann::json& doc, const char* key, std::string& out, std::string& why) {
  auto it = doc.find(key);
  if (it == doc.end()) return true;
  if (!it->is_string()) {
    why = std::string("\"") + key + "\" must be a string";
    return false;
  }
  out = it->get<std::string>();
  return true;
}
}  // namespace

bool BuildSettings::loadJson(const nlohmann::json& doc, const std::string& origin) {
  if (!doc.is_object()) return fail(origin, "not a JSON object");
  // Starting from the current values means a document may name just some settings and the rest
  // carry over.
  Values next = v();
  bool editor = engine::device().isEditor;
  std::string why;
  if (!readText(doc, "requestUrl1", next.requestUrl1, why) || !readText(doc, "requestUrl2", next.requestUrl2, why) ||
      !readText(doc, "obbPackageId", next.obbPackageId, why) || !readText(doc, "archiveKey", next.archiveKey, why))
    return fail(origin, why);
  // The length is checked only when the document names the key, so a file without it still loads
  // while the key is empty. A 31-character key rejects the whole document.
  if (doc.contains("archiveKey") && next.archiveKey.size() != 32)
    return fail(origin, "\"archiveKey\" must be 32 characters, not " + std::to_string(next.archiveKey.size()));
  if (auto it = doc.find("luaRestore"); it != doc.end()) {
    if (!it->is_object()) return fail(origin, "\"luaRestore\" must be an object");
    // Replaces the earlier object without merging. Its members are not checked here but in
    // EncryptLua::CurrentKey.
    next.luaRestore = *it;
  }
  if (auto it = doc.find("isMiniPackage"); it != doc.end()) {
    if (!it->is_boolean()) return fail(origin, "\"isMiniPackage\" must be true or false");
    next.isMiniPackage = it->get<bool>();
  }
  if (auto it = doc.find("isEditor"); it != doc.end()) {
    if (!it->is_boolean()) return fail(origin, "\"isEditor\" must be true or false");
    editor = it->get<bool>();
  }
  next.loadedFrom = origin;
  // Nothing below can be refused any more, so the settings and the editor switch change together.
  v() = std::move(next);
  engine::device().isEditor = editor;
  return true;
}

bool BuildSettings::load(const std::string& path) {
  auto text = engine::readFileBytes(path);
  if (!text) return fail(path, "cannot read the file");
  auto doc = nlohmann::json::parse(*text, nullptr, false);
  if (doc.is_discarded()) return fail(path, "not valid JSON");
  return loadJson(doc, path);
}

void BuildSettings::reset() {
  v() = Values{};
  engine::device().isEditor = false;
}

const std::string& BuildSettings::requestUrl1() { return v().requestUrl1; }
const std::string& BuildSettings::requestUrl2() { return v().requestUrl2; }
const std::string& BuildSettings::obbPackageId() { return v().obbPackageId; }
const std::string& BuildSettings::archiveKey() { return v().archiveKey; }
const nlohmann::json& BuildSettings::luaRestore() { return v().luaRestore; }
bool BuildSettings::isMiniPackage() { return v().isMiniPackage; }
bool BuildSettings::isEditor() { return engine::device().isEditor; }
const std::string& BuildSettings::loadedFrom() { return v().loadedFrom; }

}  // namespace tessar
