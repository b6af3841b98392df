#pragma once
// The MD5 digests of the hot update and the writers of the file lists "files.txt" (one line per
// file: path=size,md5) and "filesmd5.txt" (the digest of that list).
#include <string>

namespace tessar {

class MD5Util {
 public:
  static float progress;

  static std::string md5String(const std::string& source);
  // Streams the file through MD5; the empty text (logged) when it cannot be read.
  static std::string md5file(const std::string& file);
  // Writes "files.txt" and then "filesmd5.txt" for every file below `path`.
  static void createFileList(const std::string& path);
  // Writes "files.txt" for the scripts below path/lua.
  static void CreateLuaFilelist(const std::string& path);
  static void ProcessInfo(const std::string& info);
};

}  // namespace tessar
