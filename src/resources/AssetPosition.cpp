/*
 * Builds the table that says, for each listed file, whether to read it from the package or from
 * the user data folder. Init compares digests first, because the result decides how the two file
 * lists are merged, then reads both lists and merges them into m_AssetPath_Dict. Files taken from
 * the user list are also gathered in m_AssetLoadList when an update is needed. Lookups then read
 * the finished table, and ForceVerifyAsset can redirect an entry whose file is not there.
 */
#include "src/resources/AssetPosition.h"

#include <cctype>
#include <climits>

#include "engine/core/Device.h"
#include "engine/platform/Files.h"
#include "engine/platform/Paths.h"
#include "src/core/GameLogger.h"
#include "src/core/GlobalDefine.h"
#include "src/core/SystemFiles.h"

namespace tessar {
namespace {
std::string lower(std::string s) {
  // The cast matters: std::tolower has undefined behaviour for a negative char, which bytes above
  // 127 can be.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Keeps empty parts, so n separators give n + 1 parts: "a,,b" gives three and an empty string
// gives one. The callers' tests for exactly two parts therefore mean exactly one separator.
std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t p = s.find(sep, start);
    parts.push_back(s.substr(start, p == std::string::npos ? std::string::npos : p - start));
    if (p == std::string::npos) return parts;
    start = p + 1;
  }
}

// A size field: decimal digits only, within a signed 32-bit integer.
bool parseSize(const std::string& s, int32_t* out) {
  // Ten digits are enough for 2147483647 and cannot overflow the long long below. "3000000000"
  // passes here and fails the range test. A refused field leaves *out untouched.
  if (s.empty() || s.size() > 10) return false;
  long long v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v > INT32_MAX) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

bool endsWith(const std::string& s, const std::string& suffix) {
  // The length is tested first because the unsigned subtraction would wrap for a suffix longer
  // than the string.
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}
}  // namespace

std::optional<std::string> AssetPosition::LoadPackageText(const std::string& name) {
  // The name is checked before any path is built from it; a refused name and a missing file both
  // give nullopt.
  if (!engine::isSafeRelativePath(name)) return std::nullopt;
  std::string path = engine::joinPath(engine::Paths::package(), name);
  if (!engine::fileExists(path)) return std::nullopt;
  return engine::readFileBytes(path);
}

void AssetPosition::Init() {
  // Cleared here because CompareFileData empties only the path table; calling that step by itself
  // adds to whatever this list holds.
  m_AssetLoadList.clear();
  CompareMd5();
  FileDict local, persistent;
  ReadLocalFileTxt(local);
  ReadPersistentFileTxt(persistent);
  CompareFileData(local, persistent);
}

// Reads lines of the form path=size,md5: "ui/a.txt=120,abcd" gives path "ui/a.txt", size 120 and
// digest "abcd". A malformed line is logged and skipped while the rest is still read. Entries are
// added to what `dict` already holds.
void AssetPosition::DoReadFile(const std::string& text, FileDict& dict) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    // A last line without a newline moves pos to the end of the text, which stops the loop after
    // that line.
    pos = nl == std::string::npos ? text.size() : nl + 1;
    // Removed before the test for emptiness, so a blank line ends the list with Windows line
    // endings too.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) break;  // an empty line ends the list
    std::vector<std::string> parts = split(line, ',');
    if (parts.size() != 2) {
      GameLogger::LogError("[AssetPosition] ReadLocalFileName() error 1, split error, name:" + line);
      continue;
    }
    std::vector<std::string> head = split(parts[0], '=');
    if (head.size() != 2) {
      GameLogger::LogError("[AssetPosition] ReadLocalFileName() error 2, split error, name:" + parts[0]);
      continue;
    }
    // The search for ".." below looks at the whole string, so a name such as "a..b.txt" is refused
    // as well.
    const std::string& path = head[0];
    // A listed path is joined to the user data folder: it must stay inside it.
    // Nor may it name a file the system keeps there.
    if (!engine::isSafeRelativePath(path) || path.find("..") != std::string::npos || IsSystemFile(path)) {
      GameLogger::LogError("[AssetPosition] ReadLocalFileName() error, unsafe path refused, name:" + line);
      continue;
    }
    int32_t size = 0;
    if (!parseSize(head[1], &size)) {
      GameLogger::LogError("[AssetPosition] ReadLocalFileName() error, size is not a decimal integer, name:" + line);
      continue;
    }
    auto it = dict.find(path);
    if (it != dict.end()) {
      GameLogger::LogWarning("[AssetPosition] ReadLocalFileName() warning, path listed twice, the last entry is kept, name:" +
                             path);
      // Assigned explicitly, because emplace would leave the earlier entry in place.
      it->second = AssetStateEx(path, parts[1], size);
    } else {
      dict.emplace(path, AssetStateEx(path, parts[1], size));
    }
  }
}

void AssetPosition::ReadLocalFileTxt(FileDict& dict) {
  dict.clear();
  // A mini package reads no list of its own. The empty dictionary makes CompareFileData take every
  // file from the user list.
  if (GlobalDefine::IsMiniPackage()) return;
  const std::string& name = GlobalDefine::FileListName();
  std::optional<std::string> text = LoadPackageText(name);
  if (!text) {
    GameLogger::LogError("[AssetPosition] ReadLocalFileName() error 3, android load error, name:" + name);
    return;
  }
  DoReadFile(*text, dict);
}

void AssetPosition::ReadPersistentFileTxt(FileDict& dict) {
  // Returns before the clear, so `dict` keeps what the caller passed in. Init passes an empty one,
  // which leaves the package list to decide alone.
  if (!GlobalDefine::IsNeedUpdate() && !GlobalDefine::IsCopy2UserFolder()) return;
  dict.clear();
  std::string path = GlobalDefine::UserDataPath() + "/" + GlobalDefine::FileListName();
  if (!engine::fileExists(path)) {
    GameLogger::LogError("[AssetPosition] ReadPersistentFileTxt() error: can not find file:" + path);
    return;
  }
  std::optional<std::string> text = engine::readFileBytes(path);
  if (text) DoReadFile(*text, dict);
}

std::string AssetPosition::ReadLocalMd5File() { return ""; }

// Keeps two cases apart: an empty string when no digest is wanted or the file is missing, and
// nullopt when the file cannot be read or has no content. CompareMd5 counts nullopt as different
// from any digest.
std::optional<std::string> AssetPosition::ReadPersistentMd5File() {
  if (!GlobalDefine::IsNeedUpdate() && !GlobalDefine::IsCopy2UserFolder()) return std::string();
  std::string path = GlobalDefine::UserDataPath() + "/" + GlobalDefine::Md5FileName();
  if (!engine::fileExists(path)) {
    GameLogger::LogError("[AssetPosition] ReadPersistentMd5File() error: can not find file:" + path);
    return std::string();
  }
  std::optional<std::string> text = engine::readFileBytes(path);
  if (!text || text->empty()) return std::nullopt;  // no line at all
  // Without a newline, find gives npos and substr takes the whole text.
  std::string line = text->substr(0, text->find('\n'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

void AssetPosition::CompareMd5() {
  // Leaves m_IsMd5Equal as it was, initially true, so without an update CompareFileData prefers
  // the package when both lists have entries.
  if (!GlobalDefine::IsNeedUpdate()) return;
  std::string local = ReadLocalMd5File();
  std::optional<std::string> persistent = ReadPersistentMd5File();
  GameLogger::Log("[AssetPosition] CompareMd5() localMd5:" + local + "  persistentMd5:" + persistent.value_or(""));
  m_IsMd5Equal = persistent.has_value() && *persistent == local;
}

std::string AssetPosition::GetInternalPath() const {
  return GlobalDefine::IsCopy2UserFolder() ? GlobalDefine::UserDataPath() : std::string();
}
std::string AssetPosition::GetExternalPath() const { return GlobalDefine::UserDataPath(); }

std::string AssetPosition::joinBase(const std::string& base, const std::string& rel) const {
  // An empty base must add no slash, or the relative path would turn into an absolute one.
  return base.empty() ? rel : base + "/" + rel;
}

// Gives a path and says how to read it. In the resource case "ui/a.txt" comes back unchanged with
// the flag set; otherwise the flag is false and the internal path, if there is one, is put in
// front.
std::string AssetPosition::packageLocation(const std::string& rel, bool* isInRes) const {
  if (engine::device().platform != "and" || GlobalDefine::IsCopy2UserFolder()) {
    *isInRes = false;
    return joinBase(GetInternalPath(), rel);
  }
  *isInRes = true;
  return rel;
}

void AssetPosition::AddAssetState(const std::string& _path, const std::string& _fullName, bool _isInRes) {
  ASSET_POSITION kind = (_isInRes || GlobalDefine::IsUseResAB()) ? AP_RESOURCES : AP_ABSOLUTE_PATH;
  // Only the key is lowered; the full name keeps its case, which matters on case-sensitive file
  // systems. Paths that differ only in case share one key, and the last one added wins.
  m_AssetPath_Dict[lower(_path)] = AssetState(_fullName, kind);
}

void AssetPosition::AddLoadAssetList(const AssetStateEx& ase) {
  if (GlobalDefine::IsNeedUpdate()) m_AssetLoadList.push_back(ase);
}

// With one list empty, the other decides alone; with both empty, the table stays empty. With both
// filled, equal digests select the package list, and otherwise the files are compared one by one.
void AssetPosition::CompareFileData(const FileDict& localDict, const FileDict& persistentDict) {
  m_AssetPath_Dict.clear();
  auto addPackage = [&](const AssetStateEx& e) {
    bool inRes = false;
    std::string where = packageLocation(e.AssetPath, &inRes);
    AddAssetState(e.AssetPath, where, inRes);
  };
  auto addUser = [&](const AssetStateEx& e) {
    AddAssetState(e.AssetPath, joinBase(GetExternalPath(), e.AssetPath), false);
    AddLoadAssetList(e);
  };
  if (!localDict.empty() && persistentDict.empty()) {
    for (auto& [p, e] : localDict) addPackage(e);
  } else if (localDict.empty() && !persistentDict.empty()) {
    for (auto& [p, e] : persistentDict) addUser(e);
  } else if (!localDict.empty() && !persistentDict.empty()) {
    if (m_IsMd5Equal) {
      for (auto& [p, e] : localDict) addPackage(e);
    } else {
      // The user list decides which files get an entry; a path found only in the package list gets
      // none. A file with the same md5 in both lists is taken from the package, and one that is
      // new or changed comes from the user folder.
      for (auto& [p, e] : persistentDict) {
        auto it = localDict.find(p);
        if (it != localDict.end() && it->second.md5 == e.md5) addPackage(it->second);
        else addUser(e);
      }
    }
  }
}

const AssetPosition::AssetState* AssetPosition::GetAssetState(const std::string& _path) const {
  // The match is exact, with no lowering here. The pointer returned leads into the map, so it must
  // not be kept across a CompareFileData, which clears the table.
  auto it = m_AssetPath_Dict.find(_path);
  if (GlobalDefine::IsABLog()) {
    if (it == m_AssetPath_Dict.end()) {
      GameLogger::Log("[AssetPosition]:GetAssetState() log: can not find _path:" + _path);
    } else {
      GameLogger::Log("[AssetPosition]:GetAssetState() log:  _path:" + _path);
      GameLogger::Log("[AssetPosition]:GetAssetState() log:  state:" + std::to_string(int(it->second.ApPos)) +
                      " full path:" + it->second.AssetPath);
    }
  }
  return it == m_AssetPath_Dict.end() ? nullptr : &it->second;
}

// Completes the name to a table key first. With the game name "demo", "ui/a.ab" becomes
// "demo/ui/a.ab", and "x/y.lua" becomes "lua/x/y.lua". The key is not lowered, so the caller has
// to pass lower case.
void AssetPosition::ForceVerifyAsset(const std::string& assetName) {
  const std::string& game = GlobalDefine::GameName();
  std::string key = assetName;
  if (!endsWith(key, ".lua")) {
    // A name shorter than the game name simply differs from it.
    if (key.compare(0, game.size(), game) != 0 || key.size() < game.size()) key = game + "/" + key;
  } else if (key.compare(0, 3, "lua") != 0) {
    key = "lua/" + key;
  }
  auto it = m_AssetPath_Dict.find(key);
  // Only entries that point to a file can be redirected; package resources and unknown names are
  // left alone.
  if (it == m_AssetPath_Dict.end() || it->second.ApPos != AP_ABSOLUTE_PATH) return;
  if (engine::fileExists(it->second.AssetPath)) return;
  std::string internal = GetInternalPath();
  // An empty internal path is found in any string, so the entry then moves to the external folder.
  if (it->second.AssetPath.find(internal) != std::string::npos) it->second.AssetPath = GetExternalPath() + "/" + key;
  else it->second.AssetPath = internal + "/" + key;
}

void AssetPosition::PrintAssetPathDict() const {
  for (auto& [key, st] : m_AssetPath_Dict)
    GameLogger::Log(key + "========" + std::to_string(int(st.ApPos)) + "  ====" + st.AssetPath);
}

}  // namespace tessar
