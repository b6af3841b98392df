/*
 * Turns the text of a file list into entries and checks files on disk against the size and MD5 of
 * an entry. A download written under a name from TempPathFor is passed to InstallChecked, which
 * verifies it with Matches before renaming it over the target. IsTempName recognises that same
 * name form, so RemoveLeftovers can find what an interrupted run left behind; the two must change
 * together. The only shared state is the atomic counter behind the temporary names.
 */
#include "src/update/FileList.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <filesystem>
#include <system_error>

#include "engine/platform/Files.h"
#include "src/core/SystemFiles.h"
#include "src/update/MD5Util.h"

namespace fs = std::filesystem;

namespace tessar {

std::vector<FileListEntry> FileList::Parse(const std::string& text, const ErrorProc& onError) {
  std::vector<FileListEntry> out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    pos = end == std::string::npos ? text.size() : end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) break;
    size_t comma = line.find(',');
    // Exactly one comma and one "=" are accepted, so a path holding either is reported. For
    // "a/b.lua=120,9f" the comma is at 11 and the "=" at 7, giving path "a/b.lua", size 120 and
    // md5 "9f".
    if (comma == std::string::npos || line.find(',', comma + 1) != std::string::npos) {
      if (onError) onError(SplitError::Comma, line);
      continue;
    }
    std::string first = line.substr(0, comma);
    size_t eq = first.find('=');
    if (eq == std::string::npos || first.find('=', eq + 1) != std::string::npos) {
      if (onError) onError(SplitError::Equals, first);
      continue;
    }
    FileListEntry e;
    e.path = first.substr(0, eq);
    std::string size = first.substr(eq + 1);
    auto [p, ec] = std::from_chars(size.data(), size.data() + size.size(), e.size);
    // The end pointer check refuses trailing text such as "12k"; from_chars itself reports an
    // empty number or one beyond 32 bits, such as 3000000000.
    if (ec != std::errc() || p != size.data() + size.size() || e.size < 0) {
      if (onError) onError(SplitError::Size, line);
      continue;
    }
    e.md5 = line.substr(comma + 1);
    out.push_back(std::move(e));
  }
  return out;
}

int64_t FileList::TotalSize(const std::vector<FileListEntry>& entries) {
  int64_t sum = 0;
  for (const auto& e : entries) sum += e.size;
  return sum;
}

bool FileList::IsSafePath(const std::string& relative) {
  if (!engine::isSafeRelativePath(relative) || IsSystemFile(relative)) return false;
  // Unsigned, so that UTF-8 bytes from 0x80 up do not count as negative and get refused as control
  // characters.
  for (unsigned char c : relative)
    if (c < 0x20) return false;
  return relative.find_first_not_of('/') != std::string::npos;
}

bool FileList::Matches(const std::string& path, int64_t size, const std::string& md5, std::string* why) {
  long long have = engine::fileSize(path);
  // The size is compared first because it spares reading the whole file for the digest when it
  // already differs.
  if (have != size) {
    if (why) *why = "size " + std::to_string(have) + " instead of " + std::to_string(size);
    return false;
  }
  std::string digest = MD5Util::md5file(path);
  // An empty digest fails even against an empty `md5`. The comparison is exact, so the letter case
  // must agree too.
  if (digest.empty() || digest != md5) {
    if (why) *why = "md5 " + digest + " instead of " + md5;
    return false;
  }
  return true;
}

std::string FileList::TempPathFor(const std::string& target) {
  static std::atomic<unsigned> counter{0};
  // The process id separates processes and the counter separates calls, including calls from
  // several threads.
  return target + ".download" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
}

bool FileList::IsTempName(const std::string& name) {
  static const std::string mark = ".download";
  size_t at = name.rfind(mark);
  // Something must stand before the mark. "a.lua.download12_3" leaves the tail "12_3", whose two
  // halves are digits; "1_2_3" fails because its second half is "2_3".
  if (at == std::string::npos || at == 0) return false;
  std::string tail = name.substr(at + mark.size());
  size_t sep = tail.find('_');
  auto digits = [](const std::string& s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos; };
  return sep != std::string::npos && digits(tail.substr(0, sep)) && digits(tail.substr(sep + 1));
}

int FileList::RemoveLeftovers(const std::string& folder) {
  std::error_code ec;
  // Paths are collected first and removed afterwards, so the folders do not change under the
  // iterator.
  std::vector<fs::path> found;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec) && IsTempName(it->path().filename().string())) found.push_back(it->path());
  int removed = 0;
  for (const auto& p : found) removed += fs::remove(p, ec) ? 1 : 0;
  return removed;
}

bool FileList::InstallChecked(const std::string& temp, const std::string& target, int64_t size, const std::string& md5,
                              std::string* why) {
  std::error_code ec;
  if (!Matches(temp, size, md5, why)) {
    fs::remove(temp, ec);
    return false;
  }
  int fd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
  // The content must reach the disk before the rename; otherwise a power loss could leave the
  // target name on a file with missing data.
  bool synced = fd >= 0 && ::fsync(fd) == 0;
  if (fd >= 0) ::close(fd);
  fs::path t(target);
  if (t.has_parent_path()) fs::create_directories(t.parent_path(), ec);
  // rename replaces an existing target in one step. A folder that could not be created needs no
  // check of its own, as the rename then fails and the temporary file is removed.
  if (!synced || ::rename(temp.c_str(), target.c_str()) != 0) {
    if (why) *why = "cannot move " + temp + " to " + target;
    fs::remove(temp, ec);
    return false;
  }
  return true;
}

}  // namespace tessar
