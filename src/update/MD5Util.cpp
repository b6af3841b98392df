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
  progress += 0.1f;
  if (progress > 1) progress = 0;
}

namespace {
bool skippedByFullList(const std::string& full) {
  for (const char* end : {"files.txt", ".meta", ".DS_Store", ".bak", ".apk"})
    if (full.ends_with(end)) return true;
  return false;
}
std::string listLine(const std::string& rel, const std::string& full) {
  long long len = engine::fileSize(full);
  return rel + "=" + std::to_string(len < 0 ? 0 : len) + "," + MD5Util::md5file(full) + "\n";
}
// The list goes into an existing folder: a mistyped folder fails instead of giving an empty list.
void requireFolder(const std::string& path) {
  if (!engine::dirExists(path)) throw std::runtime_error("no folder " + path);
}
void writeList(const std::string& listFile, const std::string& text) {
  if (!FileUtil::SaveFileData(listFile, text)) throw std::runtime_error("cannot write " + listFile);
}
}  // namespace

// Lists every file `walk` collects below `path`, relative to `path`, into its "files.txt".
template <class Walk>
static void writeFileList(const std::string& path, Walk&& walk) {
  requireFolder(path);
  std::string listFile = path + "/" + GlobalDefine::FileListName();
  FileUtil::DeleteFile(listFile);
  std::string text;
  walk([&](const std::string& rel, const std::string& full) {
    text += listLine(rel, full);
    MD5Util::ProcessInfo(full);
  });
  writeList(listFile, text);
}

void MD5Util::createFileList(const std::string& path) {
  std::string prefix = path + "/";
  writeFileList(path, [&](auto add) {
    FileUtil::DoFileOperate(
        [&](const std::string& full) {
          if (!skippedByFullList(full)) add(FileUtil::replaceAll(FileUtil::replaceAll(full, prefix, ""), "\\", "/"), full);
        },
        path, "*", true);
  });
  std::string listFile = path + "/" + GlobalDefine::FileListName();
  writeList(path + "/" + GlobalDefine::Md5FileName(), md5file(listFile));
}

void MD5Util::CreateLuaFilelist(const std::string& path) {
  std::string prefix = path + "/";
  writeFileList(path, [&](auto add) {
    FileUtil::DoFileOperate(
        [&](const std::string& full) { add(FileUtil::replaceAll(FileUtil::replaceAll(full, "\\", "/"), prefix, ""), full); },
        path + "/lua", "*.lua", true);
  });
}

}  // namespace tessar
