/*
 * Builds the file lists of the hot update from MD5 digests. Both list writers pass
 * FileUtil::WriteFileList a callback that turns one file into a line, or into nothing to leave it
 * out, and each file handled by listLine also moves the shared progress counter. The full list is
 * written first and its own digest is saved next to it.
 */
#include "src/update/MD5Util.h"

#include <optional>
#include <stdexcept>

#include "engine/platform/Crypto.h"
#include "engine/platform/Files.h"
#include "src/core/GameLogger.h"
#include "src/core/GlobalDefine.h"
#include "src/update/FileUtil.h"

namespace tessar {

float MD5Util::progress = 0;

std::string MD5Util::md5String(const std::string& source) { return engine::md5Hex(source); }

std::string MD5Util::md5file(const std::string& file) {
  std::string why;
  std::optional<std::string> digest = engine::md5HexOfFile(file, &why);
  if (!digest) {
    GameLogger::LogError("md5file() fail, error:" + why + ": " + file);
    return "";
  }
  return *digest;
}

void MD5Util::ProcessInfo(const std::string&) {
  // This is a sign of activity, not a share of the work: each file adds a tenth, and going past 1
  // starts again at 0.
  progress += 0.1f;
  if (progress > 1) progress = 0;
}

namespace {
bool skippedByFullList(const std::string& full) {
  // These are compared with the end of the whole path, so a name such as myfiles.txt drops out as
  // well.
  for (const char* end : {"files.txt", ".meta", ".DS_Store", ".bak", ".apk"})
    if (full.ends_with(end)) return true;
  return false;
}
// The digest line of one file; a file that cannot be read is logged and left out of the list.
std::optional<std::string> listLine(const std::string& rel, const std::string& full) {
  std::string why;
  std::optional<std::string> line = engine::fileListLine(rel, full, &why);
  if (!line) GameLogger::LogError("md5file() fail, error:" + why + ": " + full);
  MD5Util::ProcessInfo(full);
  return line;
}
}  // namespace

void MD5Util::createFileList(const std::string& path) {
  FileUtil::WriteFileList(path, path, "*", [](const std::string& rel, const std::string& full) {
    return skippedByFullList(full) ? std::nullopt : listLine(rel, full);
  });
  // The digest is read back from the list on disk, so this has to stay after WriteFileList.
  std::string listFile = path + "/" + GlobalDefine::FileListName();
  std::string md5FileName = path + "/" + GlobalDefine::Md5FileName();
  if (!FileUtil::SaveFileData(md5FileName, md5file(listFile))) throw std::runtime_error("cannot write " + md5FileName);
}

void MD5Util::CreateLuaFilelist(const std::string& path) { FileUtil::WriteFileList(path, path + "/lua", "*.lua", listLine); }

}  // namespace tessar
