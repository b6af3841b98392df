/*
 * Wraps whole-file reads and writes, folder operations and path checks, reporting failure by
 * return value and, for writes, an optional error text. Filesystem queries use the std::error_code
 * overloads, so a missing path becomes a plain false or -1. Of the three writers, one replaces a
 * file through a temporary copy, while the other two write to the file in place. The path helpers
 * work on text alone and do not touch the disk.
 */
#include "engine/platform/Files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

namespace engine {

bool fileExists(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}
bool dirExists(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

std::optional<std::string> readFileBytes(const std::string& path) {
  if (!fileExists(path)) return std::nullopt;  // a folder opens as a stream but reads nothing
  std::ifstream f(path, std::ios::binary);
  if (!f) return std::nullopt;
  std::ostringstream ss;
  // Inserting an empty file sets the fail bit on ss, not on f, so an empty file returns an empty
  // string and stays distinct from nullopt.
  ss << f.rdbuf();
  if (f.bad()) return std::nullopt;
  return ss.str();
}

// write may accept only part of the data, so the loop goes on from where it stopped: if 4 of 10
// bytes were taken, the next call offers 6 from offset 4.
static bool writeAll(int fd, const std::string& data) {
  size_t off = 0;
  while (off < data.size()) {
    ssize_t n = ::write(fd, data.data() + off, data.size() - off);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    off += static_cast<size_t>(n);
  }
  return true;
}

// Until the rename, the file at `path` keeps its old content, so a failed write leaves it as it
// was. An error in creating the parent folder is not reported by itself; it shows when the open
// below fails.
bool writeFileAtomic(const std::string& path, const std::string& data, std::string* error) {
  fs::path target(path);
  std::error_code ec;
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
  std::random_device rd;
  // Placed beside the target because rename cannot cross filesystems; the random number keeps
  // writers of the same path from sharing a temporary file.
  std::string tmp = path + ".tmp" + std::to_string(rd());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (error) *error = std::strerror(errno);
    return false;
  }
  // The data is synced before the rename, so the new name does not go live ahead of its content.
  // errno is saved next because close may change it.
  bool ok = writeAll(fd, data) && ::fsync(fd) == 0;
  int err = errno;
  ::close(fd);
  if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
    // With ok set, rename failed and errno is still current; otherwise the saved code of the write
    // or sync applies.
    if (error) *error = std::strerror(ok ? errno : err);
    ::unlink(tmp.c_str());
    return false;
  }
  return true;
}

// Truncates the file on opening, so the old content is gone even if the write then fails. Parent
// folders are not created.
bool writeFileBytes(const std::string& path, const std::string& data, std::string* error) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) {
    if (error) *error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  f.write(data.data(), static_cast<std::streamsize>(data.size()));
  if (!f) {
    if (error) *error = "cannot write " + path;
    return false;
  }
  return true;
}

bool appendFile(const std::string& path, const std::string& data, std::string* error) {
  std::ofstream f(path, std::ios::binary | std::ios::app);
  if (!f) {
    if (error) *error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  f.write(data.data(), static_cast<std::streamsize>(data.size()));
  // Pushes the buffered bytes out now, so a write error shows in the check below and not unnoticed
  // in the destructor.
  f.flush();
  if (!f) {
    if (error) *error = "cannot write " + path;
    return false;
  }
  return true;
}

bool createDirs(const std::string& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
  // create_directories returns false for a folder that already exists, so success is judged by
  // whether the folder is there afterwards.
  return dirExists(path);
}
bool removeFile(const std::string& path) {
  std::error_code ec;
  return fs::remove(path, ec);
}
bool removeTree(const std::string& path) {
  std::error_code ec;
  return fs::remove_all(path, ec) > 0;
}
long long fileSize(const std::string& path) {
  std::error_code ec;
  auto n = fs::file_size(path, ec);
  return ec ? -1 : static_cast<long long>(n);
}

bool isSafeRelativePath(const std::string& rel) {
  if (rel.empty() || rel.front() == '/') return false;
  if (rel.find('\\') != std::string::npos || rel.find('\0') != std::string::npos) return false;
  if (rel.size() >= 2 && rel[1] == ':') return false;  // drive letters
  std::string part;
  std::istringstream ss(rel);
  // Each part is compared whole: "a/../b" is refused, while "a..b" is an ordinary name and passes.
  while (std::getline(ss, part, '/'))
    if (part == ".." || part == ".") return false;  // both are refused, wherever they stand
  return true;
}

// Adds a slash only where `a` lacks one: "a" and "a/" joined with "b" both give "a/b". An empty
// `a` returns `b` unchanged.
std::string joinPath(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  if (a.back() == '/') return a + b;
  return a + "/" + b;
}

}  // namespace engine
