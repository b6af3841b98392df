#pragma once
// "files.txt" (one line per file: path=size,md5) and "filesmd5.txt" (the MD5 of files.txt), and
// the base archive of a small package.
#include <string>
#include <vector>

namespace tessar_pack {

// Writes folder/files.txt listing the given paths (relative to `folder`, sorted) and
// folder/filesmd5.txt. False with a message naming the file that cannot be read.
bool writeFileLists(const std::string& folder, std::vector<std::string> paths, std::string& error);

// Writes `archive`, a zip of the given files of `folder` under their relative paths (sorted, fixed
// entry times), and `sizeFile`, the archive's size in whole MB rounded up. False with a message.
bool writeBaseArchive(const std::string& folder, std::vector<std::string> paths, const std::string& archive,
                      const std::string& sizeFile, std::string& error);

}  // namespace tessar_pack
