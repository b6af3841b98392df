/*
 * Saves and loads one JSON text as an encrypted file. Writing goes from JSON through AES and
 * Base64 to the disk, and reading undoes the same steps in reverse. The two sides report trouble
 * differently: the writing side throws, while the reading side sends each failure through fail and
 * returns none. Both take the key from BuildSettings on every call, so the settings must be loaded
 * first.
 */
#include "src/core/ArchivesHelper.h"

#include <stdexcept>

#include "engine/platform/Crypto.h"
#include "engine/platform/Files.h"
#include "engine/platform/Paths.h"
#include "src/core/BuildSettings.h"

namespace tessar {

std::string ArchivesHelper::folderName() { return engine::Paths::userData() + "/" + kFolder; }
std::string ArchivesHelper::filePath() { return folderName() + "/" + fileName; }

bool ArchivesHelper::IsDirectoryExists() { return engine::dirExists(folderName()); }

// A folder that is already gone counts as success. The second look at the disk is what detects a
// failed removal, since the result of removeTree is not used.
void ArchivesHelper::DelDirectory() {
  if (!IsDirectoryExists()) return;
  engine::removeTree(folderName());
  if (IsDirectoryExists()) throw std::runtime_error("ArchivesHelper: cannot delete " + folderName());
}

// The early return tests the save folder, whatever folder was passed in.
void ArchivesHelper::CreateDirectory(const std::string& folder) {
  if (IsDirectoryExists()) return;
  if (!engine::createDirs(folder)) throw std::runtime_error("ArchivesHelper: cannot create " + folder);
}

bool ArchivesHelper::IsFileExists(const std::string& path) { return engine::fileExists(path); }

void ArchivesHelper::CreateFile(const std::string& path, const std::string& content) {
  std::string err;
  if (!engine::writeFileAtomic(path, content, &err)) throw std::runtime_error("ArchivesHelper: cannot write " + path + ": " + err);
}

std::optional<std::string> ArchivesHelper::RijndaelEncrypt(const std::string& plain, const std::string& key) {
  auto cipher = engine::aes256EcbEncrypt(plain, key);
  if (!cipher) return std::nullopt;
  return engine::base64Encode(*cipher);
}

std::optional<std::string> ArchivesHelper::RijndaelDecrypt(const std::string& base64, const std::string& key) {
  auto cipher = engine::base64Decode(base64);
  if (!cipher) return std::nullopt;
  return engine::aes256EcbDecrypt(*cipher, key);
}

// The message always goes to the log; error may be null and is then skipped.
void ArchivesHelper::fail(const std::string& why, std::string* error) {
  std::string text = "ArchivesHelper: " + filePath() + ": " + why;
  engine::logError(text);
  if (error) *error = text;
}

// Encryption comes before any disk access, so a bad key or a failed encryption throws while the
// earlier archive is still untouched.
void ArchivesHelper::writeText(const std::string& json) {
  const std::string& key = BuildSettings::archiveKey();
  // AES-256 takes a 32-byte key. The default key is empty, so saving throws until one is
  // configured.
  if (key.size() != 32) throw std::runtime_error("ArchivesHelper: no 32-character archive key is configured");
  auto text = RijndaelEncrypt(json, key);
  if (!text) throw std::runtime_error("ArchivesHelper: cannot encrypt the archive");
  CreateDirectory(folderName());
  CreateFile(filePath(), *text);
}

std::optional<ArchiveJson> ArchivesHelper::readJson(std::string* error) {
  const std::string& key = BuildSettings::archiveKey();
  if (key.size() != 32) {
    fail("no 32-character archive key is configured", error);
    return std::nullopt;
  }
  auto text = engine::readFileBytes(filePath());
  if (!text) {
    fail("the archive file is missing or unreadable", error);
    return std::nullopt;
  }
  // The steps of RijndaelDecrypt are repeated here one at a time, so that bad Base64 and a failed
  // decryption get separate messages.
  auto cipher = engine::base64Decode(*text);
  if (!cipher) {
    fail("the archive is not Base64", error);
    return std::nullopt;
  }
  auto plain = engine::aes256EcbDecrypt(*cipher, key);
  if (!plain) {
    fail("the archive does not decrypt with the configured key", error);
    return std::nullopt;
  }
  // With exceptions switched off, parse returns a discarded value for bad text, which the next
  // test picks up.
  auto doc = ArchiveJson::parse(*plain, nullptr, false);
  if (doc.is_discarded()) {
    fail("the archive is not JSON", error);
    return std::nullopt;
  }
  return doc;
}

}  // namespace tessar
