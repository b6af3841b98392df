/*
 * Recognises reserved paths by splitting them into lower-cased segments and comparing these by
 * number and position, so doubled, leading or trailing slashes make no difference.
 */
#include "src/core/SystemFiles.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "engine/platform/Prefs.h"
#include "src/core/ArchivesHelper.h"
#include "src/core/GameLogger.h"
#include "src/core/MyPlayerPrefs.h"

namespace tessar {
namespace {
// Going through unsigned char matters because std::tolower is undefined for negative values, which
// bytes above 127 can be.
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}
// The path's non-empty segments, lower-case.
std::vector<std::string> segments(const std::string& path) {
  // For example, "/Foo//Bar/" yields "foo" and "bar": a segment is stored only when end lies
  // beyond start.
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) out.push_back(lower(path.substr(start, end - start)));
    start = end + 1;
  }
  return out;
}
}  // namespace

bool IsSystemFile(const std::string& relative) {
  auto parts = segments(relative);
  if (parts.empty()) return false;
  if (parts.size() == 1 && (parts[0] == lower(engine::Prefs::kFileName) || parts[0] == lower(GameLogger::kFileName)))
    return true;
  // The settings store keeps one record file per account and server, below folders of their names.
  if (parts.back() == lower(MyPlayerPrefs::m_FileName)) return true;
  // Here both the folder and the depth must match, unlike the record file above, which counts at
  // any depth.
  return parts.size() == 2 && parts[0] == lower(ArchivesHelper::kFolder) && parts[1] == lower(ArchivesHelper::fileName);
}

}  // namespace tessar
