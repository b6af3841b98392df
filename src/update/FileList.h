#pragma once
// Reading "files.txt" (path=size,md5 per line) and checking what the server sent against it.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tessar {

struct FileListEntry {
  std::string path;
  int32_t size = 0;
  std::string md5;
};

class FileList {
 public:
  enum class SplitError { Comma = 1, Equals = 2, Size = 3 };
  using ErrorProc = std::function<void(SplitError, const std::string& text)>;

  // Reads lines until an empty line or the end; a line that does not split into path=size,md5
  // is reported and skipped. Both line feed and carriage return + line feed end a line.
  static std::vector<FileListEntry> Parse(const std::string& text, const ErrorProc& onError = {});
  // Sum of the listed sizes, in 64 bits.
  static int64_t TotalSize(const std::vector<FileListEntry>& entries);
  // A list path or archive entry that may be written below the user data folder: relative, no
  // "." or ".." segment, no backslash, no control character, no drive letter, not empty, and not
  // one of the files the system keeps there (IsSystemFile).
  static bool IsSafePath(const std::string& relative);
  // True when the file at `path` has exactly `size` bytes and the digest `md5`.
  static bool Matches(const std::string& path, int64_t size, const std::string& md5, std::string* why = nullptr);
  // Moves a checked download into place: when `temp` matches size and digest it is synced and
  // renamed onto `target` (folders created); otherwise it is removed and `target` stays untouched.
  static bool InstallChecked(const std::string& temp, const std::string& target, int64_t size, const std::string& md5,
                             std::string* why = nullptr);
  // A temporary name in the same folder as `target`: target + ".download<pid>_<n>".
  static std::string TempPathFor(const std::string& target);
  // True for a name that TempPathFor makes.
  static bool IsTempName(const std::string& fileName);
  // Removes every temporary download file below `folder` (left by a run that was killed);
  // gives how many were removed.
  static int RemoveLeftovers(const std::string& folder);
};

}  // namespace tessar
