#pragma once
// "files.txt" (one line per file: path=size,md5) and "filesmd5.txt" (the MD5 of files.txt).
#include <string>

namespace tessar_pack {

// Lists every file below `folder` (but the lists themselves and editor leftovers) into
// folder/files.txt and writes folder/filesmd5.txt. False with a message.
bool writeFileLists(const std::string& folder, std::string& error);

}  // namespace tessar_pack
