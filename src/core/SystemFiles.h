#pragma once
// The files the system itself keeps in the user data folder: the engine's preference store, the
// log, the settings store's record files and the save archive. Nothing downloaded or unpacked may
// replace them.
#include <string>

namespace tessar {

// True when the relative path (as a file list or an archive names it) is one of those files;
// letters compare without case, since some phones' file systems ignore it.
bool IsSystemFile(const std::string& relative);

}  // namespace tessar
