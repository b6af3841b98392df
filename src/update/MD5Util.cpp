#include "src/update/MD5Util.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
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
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    GameLogger::LogError(std::string("md5file() fail, error:") + std::strerror(errno) + ": " + file);
    return "";
  }
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr);
  constexpr size_t kBuf = 256 * 1024;
  std::unique_ptr<unsigned char[]> buf(new unsigned char[kBuf]);
  for (;;) {
    ssize_t n = ::read(fd, buf.get(), kBuf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      std::string why = std::strerror(errno);
      ::close(fd);
      GameLogger::LogError("md5file() fail, error:" + why + ": " + file);
      return "";
    }
    EVP_DigestUpdate(ctx.get(), buf.get(), static_cast<size_t>(n));
  }
  ::close(fd);
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned len = 0;
  EVP_DigestFinal_ex(ctx.get(), out, &len);
  static const char* hex = "0123456789abcdef";
  std::string s(len * 2, '0');
  for (unsigned i = 0; i < len; ++i) {
    s[2 * i] = hex[out[i] >> 4];
    s[2 * i + 1] = hex[out[i] & 15];
  }
  return s;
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
