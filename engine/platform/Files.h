#pragma once
// File helpers over std::filesystem. Errors are reported through the return value, never thrown.
#include <optional>
#include <string>

namespace engine {

bool fileExists(const std::string& path);
bool dirExists(const std::string& path);
std::optional<std::string> readFileBytes(const std::string& path);
// Writes through a temporary file in the same folder, synced and renamed into place.
bool writeFileAtomic(const std::string& path, const std::string& data, std::string* error = nullptr);
bool writeFileBytes(const std::string& path, const std::string& data, std::string* error = nullptr);
bool appendFile(const std::string& path, const std::string& data, std::string* error = nullptr);
bool createDirs(const std::string& path);
bool removeFile(const std::string& path);
bool removeTree(const std::string& path);
long long fileSize(const std::string& path);  // -1 when missing
// True when `relative` is a plain relative path that stays inside its base folder
// (not absolute; no "..", "\\" or NUL; not empty).
bool isSafeRelativePath(const std::string& relative);
std::string joinPath(const std::string& a, const std::string& b);

}  // namespace engine
