/*
 * Unpacks archives from a file or from memory, and packs a folder, on detached threads that report
 * through atomics. Each unpack call opens the archive on the caller's thread, so one that does not
 * open has set the failure flag before the call returns. A worker then walks the entries, checks
 * each name with entryTarget and writes files with extractEntry. A file that cannot be read or
 * written ends the walk and goes to fail, while a refused name is counted, logged and passed over.
 */
#include "src/update/MyZip.h"

#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "src/core/GameLogger.h"
#include "src/update/FileList.h"
#include "src/update/FileUtil.h"

namespace fs = std::filesystem;

namespace tessar {
namespace {

std::string zipError(int code) {
  zip_error_t e;
  zip_error_init_with_code(&e, code);
  std::string s = zip_error_strerror(&e);
  zip_error_fini(&e);
  return s;
}

// write may take fewer bytes than asked: if 600 of 1024 go out, the next round starts at data +
// 600 with 424 left. A call interrupted by a signal is repeated; another error returns false with
// errno still set for the caller's message.
bool writeAll(int fd, const char* data, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, data, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// Copies one entry into `target` through a 1024-byte buffer; empty on success, else the reason.
std::string extractEntry(zip_t* za, zip_uint64_t index, const std::string& target) {
  zip_file_t* zf = zip_fopen_index(za, index, 0);
  if (!zf) return std::string("cannot read entry: ") + zip_strerror(za);
  std::error_code ec;
  fs::path t(target);
  if (t.has_parent_path()) fs::create_directories(t.parent_path(), ec);
  // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link, so the entry
  // is not written through a link to some other place. O_TRUNC drops the old content of an
  // existing file.
  int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    std::string why = "cannot create " + target + ": " + std::strerror(errno);
    zip_fclose(zf);
    return why;
  }
  char buf[1024];
  std::string why;
  for (;;) {
    zip_int64_t n = zip_fread(zf, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      why = std::string("damaged entry: ") + zip_file_strerror(zf);
      break;
    }
    if (!writeAll(fd, buf, static_cast<size_t>(n))) {
      why = "cannot write " + target + ": " + std::strerror(errno);
      break;
    }
  }
  if (::close(fd) != 0 && why.empty()) why = "cannot write " + target + ": " + std::strerror(errno);
  zip_fclose(zf);
  return why;
}

// The entry's name with "/" separators, and whether it stays inside the output folder.
bool entryTarget(const char* raw, const std::string& out, std::string* target, bool* isDir) {
  std::string name = FileUtil::replaceAll(raw, "\\", "/");
  *isDir = !name.empty() && name.back() == '/';
  std::string rel = name;
  while (!rel.empty() && rel.back() == '/') rel.pop_back();
  if (!FileList::IsSafePath(rel)) return false;
  *target = out + "/" + rel;
  return true;
}

zip_t* openMemory(const std::shared_ptr<std::string>& data, std::string* why) {
  zip_error_t err;
  zip_error_init(&err);
  // The 0 leaves the bytes with the caller: libzip reads them in place, so data must outlive the
  // archive. A successful open takes over the source, which is why it is freed by hand only on
  // failure.
  zip_source_t* src = zip_source_buffer_create(data->data(), data->size(), 0, &err);
  zip_t* za = src ? zip_open_from_source(src, ZIP_RDONLY, &err) : nullptr;
  if (!za) {
    *why = zip_error_strerror(&err);
    if (src) zip_source_free(src);
  }
  zip_error_fini(&err);
  return za;
}

}  // namespace

// The acquire load pairs with the release store that follows the writing of failure_, so a thread
// that sees the flag also sees the finished text. Until then it gets an empty string and does not
// touch failure_.
std::string MyZip::failure() const { return m_bUnZipFailed.load(std::memory_order_acquire) ? failure_ : ""; }

void MyZip::fail(const std::string& why) {
  failure_ = why;
  GameLogger::LogError("[MyZip] unzip failed: " + why);
  m_bUnZipFailed.store(true, std::memory_order_release);
}

void MyZip::runEntries(void* archive, const std::string& out, int maxCount) {
  auto* za = static_cast<zip_t*>(archive);
  if (maxCount <= 0) maxCount = 1;
  zip_int64_t count = zip_get_num_entries(za, 0);
  int32_t k = 0;
  std::string why;
  for (zip_int64_t i = 0; i < count && why.empty(); ++i) {
    const char* raw = zip_get_name(za, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
    if (raw && *raw) {
      std::string target;
      bool isDir = false;
      if (!entryTarget(raw, out, &target, &isDir)) {
        ++refused_;
        GameLogger::LogError(std::string("[MyZip] entry refused, it leaves the output folder: ") + raw);
      } else if (isDir) {
        std::error_code ec;
        fs::create_directories(target, ec);
        if (ec) why = "cannot create " + target + ": " + ec.message();
      } else {
        why = extractEntry(za, static_cast<zip_uint64_t>(i), target);
      }
    }
    ++k;
    // A whole percentage of maxCount, not of the count read from the archive: with 5038, the first
    // 50 entries show 0, entry 51 shows 1 and entry 2519 shows 50. Refused and nameless entries
    // count as well.
    progressOverall.store(static_cast<float>(k * 100 / maxCount));
  }
  zip_discard(za);
  // After a failure the done flag stays false, so a caller that polls has to watch both flags. The
  // archive is already closed by the time either is set.
  if (!why.empty()) return fail(why);
  // Logged before the flag: once a reader sees it, the worker touches nothing shared any more.
  GameLogger::Log("thread abort");
  m_bUnZipCom.store(true, std::memory_order_release);
}

void MyZip::UnZipFile(const std::string& _zipFile, const std::string& _outForlder) {
  progressOverall = 0;
  int err = 0;
  zip_t* za = zip_open(_zipFile.c_str(), ZIP_RDONLY, &err);
  if (!za) {
    std::string why = "cannot open " + _zipFile + ": " + zipError(err);
    GameLogger::Log(why);
    failure_ = why;
    m_bUnZipFailed.store(true, std::memory_order_release);
    return;
  }
  auto self = shared_from_this();
  std::thread([self, za, out = _outForlder] { self->runEntries(za, out, kEntryEstimate); }).detach();
}

void MyZip::UnZipFile(std::string wwwZip, int maxCount, const std::string& _outForlder) {
  progressOverall = 0;
  auto data = std::make_shared<std::string>(std::move(wwwZip));
  std::string why;
  zip_t* za = openMemory(data, &why);
  if (!za) {
    GameLogger::Log("cannot open the downloaded archive: " + why);
    failure_ = why;
    m_bUnZipFailed.store(true, std::memory_order_release);
    return;
  }
  auto self = shared_from_this();
  // The worker owns the downloaded bytes and drops them when it ends.
  std::thread([self, za, data, maxCount, out = _outForlder]() mutable {
    self->runEntries(za, out, maxCount);
    data.reset();
  }).detach();
}

void MyZip::runStream(void* archive, const std::string& out) {
  auto* za = static_cast<zip_t*>(archive);
  zip_int64_t count = zip_get_num_entries(za, 0);
  // A first pass counts the entries that are not folders, so progress here is a share of files:
  // with four of them, the first one done shows 25.
  int32_t files = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* raw = zip_get_name(za, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
    if (raw && !FileUtil::replaceAll(raw, "\\", "/").ends_with("/")) ++files;
  }
  int32_t done = 0;
  std::string why;
  for (zip_int64_t i = 0; i < count && why.empty(); ++i) {
    const char* raw = zip_get_name(za, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
    if (!raw || !*raw) continue;
    std::string target;
    bool isDir = false;
    if (!entryTarget(raw, out, &target, &isDir)) {
      ++refused_;
      GameLogger::LogError(std::string("[MyZip] entry refused, it leaves the output folder: ") + raw);
      continue;
    }
    if (isDir) {
      std::error_code ec;
      fs::create_directories(target, ec);
      continue;
    }
    why = extractEntry(za, static_cast<zip_uint64_t>(i), target);
    ++done;
    if (files > 0) progressOverall.store(static_cast<float>(done * 100 / files));
  }
  zip_discard(za);
  if (!why.empty()) fail(why);
}

void MyZip::UnZipStream(std::string stream, const std::string& _outForlder) {
  std::error_code ec;
  // The old folder goes before the archive is opened, so its contents are lost even when the
  // stream turns out to be no archive.
  fs::remove_all(_outForlder, ec);
  fs::create_directories(_outForlder, ec);
  progress = 0;
  progressOverall = 0;
  auto data = std::make_shared<std::string>(std::move(stream));
  std::string why;
  zip_t* za = openMemory(data, &why);
  if (!za) return fail(why);
  auto self = shared_from_this();
  // The lambda does not use data by name, but capturing it keeps the bytes alive while runStream
  // reads them through the archive.
  std::thread([self, za, data, out = _outForlder] { self->runStream(za, out); }).detach();
}

void MyZip::ZipFolder(const std::string& _fileFolder, const std::string& _outZip) {
  size_t slash = _outZip.rfind('/');
  if (slash == std::string::npos) throw std::invalid_argument("ZipFolder: no folder in " + _outZip);
  FileUtil::checkDir(_outZip.substr(0, slash));
  FileUtil::DeleteFile(_outZip);
  progress = 0;
  progressOverall = 0;
  auto self = shared_from_this();
  std::thread([self, folder = _fileFolder, outZip = _outZip] {
    auto files = FileUtil::GetFiles(folder, "*", true);
    int32_t total = static_cast<int32_t>(files.size());
    int err = 0;
    zip_t* za = zip_open(outZip.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za) return self->fail("cannot create " + outZip + ": " + zipError(err));
    std::string prefix = folder + "/";
    int32_t done = 0;
    for (const auto& f : files) {
      std::string rel = FileUtil::replaceAll(f, prefix, "");
      // libzip reads the file when the archive is closed, not here, so the sources must stay in
      // place until zip_close, and the percentage counts files queued, not files compressed.
      zip_source_t* src = zip_source_file(za, f.c_str(), 0, -1);
      if (!src || zip_file_add(za, rel.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
        if (src) zip_source_free(src);
        zip_discard(za);
        return self->fail("cannot add " + f);
      }
      self->progress = 100;
      ++done;
      self->progressOverall.store(static_cast<float>(done * 100 / total));
    }
    if (zip_close(za) != 0) {
      std::string why = zip_strerror(za);
      zip_discard(za);
      self->fail("cannot write " + outZip + ": " + why);
    }
  }).detach();
}

int MyZip::FileCount(const std::string& path) { return static_cast<int>(FileUtil::GetFiles(path, "*", true).size()); }

}  // namespace tessar
