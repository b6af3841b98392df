/*
 * Reads, writes, lists and deletes files through static functions that share no state. The text,
 * dictionary, package copy and file list writers all end in SaveFileData, which creates the folder
 * and then writes atomically. Folder listings come from one recursive walk, on which
 * DeleteChildFloder, DoFileOperate and WriteFileList are built. Failures reach the caller in two
 * ways: an empty optional or false for reads and failed writes, but an exception when a folder
 * cannot be created or a file cannot be deleted, so callers must be ready for both.
 */
#include "src/update/FileUtil.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "engine/core/Log.h"
#include "engine/platform/Files.h"
#include "engine/platform/Paths.h"
#include "src/core/GlobalDefine.h"

namespace fs = std::filesystem;

namespace tessar {

std::string FileUtil::replaceAll(std::string text, const std::string& what, const std::string& with) {
  // An empty `what` is found at every position, so the loop below would not end.
  if (what.empty()) return text;
  size_t pos = 0;
  while ((pos = text.find(what, pos)) != std::string::npos) {
    text.replace(pos, what.size(), with);
    // Continues behind the inserted text, so a replacement that contains `what` is not replaced
    // again: "a" to "aa" turns "aba" into "aabaa".
    pos += with.size();
  }
  return text;
}

std::string FileUtil::EncodeUrlPath(const std::string& relative) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(relative.size());
  // Unsigned, so that c >> 4 stays within 0 to 15 for bytes from 0x80 up. A space becomes "%20",
  // and the two UTF-8 bytes C3 A9 become "%C3%A9".
  for (unsigned char c : relative) {
    bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (alnum || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

bool FileUtil::matchPattern(const std::string& name, const std::string& pattern) {
  // Iterative wildcard match with one backtrack point per "*".
  size_t n = 0, p = 0, star = std::string::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      // Remembers the star and where its run begins; the star first matches nothing. Only the
      // latest star is kept, because letting an earlier one take more cannot help once a later one
      // has been reached.
      star = p++;
      mark = n;
    } else if (p < pattern.size() && pattern[p] == name[n]) {
      ++p;
      ++n;
    } else if (star != std::string::npos) {
      // On a mismatch the last star takes one more character and the rest of the pattern is tried
      // again. With "*.txt" and "a.b.txt", the "." at 1 matches but "b" does not equal "t", so
      // matching resumes at 2 and succeeds from 3.
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::optional<std::string> FileUtil::GetFileData(const std::string& fn) {
  std::error_code ec;
  if (!fs::is_regular_file(fn, ec)) return std::nullopt;
  std::ifstream f(fn, std::ios::binary);
  if (!f) {
    engine::logError("cannot open " + fn);
    return std::nullopt;
  }
  f.seekg(0, std::ios::end);
  std::streamoff len = f.tellg();
  // Also catches the -1 that tellg gives on failure, before it is turned into a size.
  if (len <= 0) return std::nullopt;
  f.seekg(0);
  std::string data(static_cast<size_t>(len), '\0');
  f.read(data.data(), len);
  // A short read, for example of a file that shrank after it was measured, gives none rather than
  // data padded with zero bytes.
  if (f.gcount() != len) {
    engine::logError("cannot read " + fn);
    return std::nullopt;
  }
  return data;
}

bool FileUtil::SaveFileData(const std::string& fn, const std::string& data, std::string* error) {
  checkFileDir(fn);  // throws: a folder that cannot be created passes to the caller
  std::string why;
  if (!engine::writeFileAtomic(fn, data, &why)) {
    engine::logError("SaveFileData error!" + fn + ": " + why);
    if (error) *error = why;
    return false;
  }
  return true;
}

std::optional<std::string> FileUtil::LoadPackageBytes(const std::string& fn) {
  // Refused before joining, so `fn` cannot lead out of the package folder.
  if (!engine::isSafeRelativePath(fn)) return std::nullopt;
  std::string path = engine::joinPath(engine::Paths::package(), fn);
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  auto data = engine::readFileBytes(path);
  return data;
}

bool FileUtil::CopyResFile2UserFolder(const std::string& localPath, const std::string& fn, std::string* writeError) {
  auto bytes = LoadPackageBytes(fn);
  if (!bytes) {
    engine::logWarning("安装包中没有" + fn);
    return false;
  }
  // `fn` may hold sub-folders; SaveFileData creates them below localPath.
  return SaveFileData(localPath + "/" + fn, *bytes, writeError);
}

void FileUtil::DeleteChildFloder(const std::string& floderPath) {
  std::error_code ec;
  if (!fs::is_directory(floderPath, ec)) return;
  for (const auto& f : GetFiles(floderPath, "*", false)) {
    std::string p = replaceAll(f, "\\", "/");
    // An error in adding the write permission is dropped; whether the file goes is decided by the
    // remove that follows.
    fs::permissions(p, fs::perms::owner_write, fs::perm_options::add, ec);
    fs::remove(p);  // throws: a failure passes to the caller
  }
  // The files of this level go before the sub-folders are entered. An exception from any level
  // ends the whole run, leaving the remaining files in place.
  for (const auto& d : GetDirs(floderPath, "*", false)) DeleteChildFloder(d);
}

void FileUtil::DoFileOperate(const FileOperateProc& proc, const std::string& path, const std::string& filter,
                             bool includeSubDir) {
  for (const auto& f : GetFiles(path, filter, includeSubDir)) proc(f);
}

namespace {
void walk(const fs::path& dir, const std::string& filter, bool sub, bool wantDirs, std::vector<std::string>& out) {
  std::error_code ec;
  std::vector<fs::path> files, dirs;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    // A link to a folder counts as a file, so the walk does not follow it out of the tree or round
    // in a circle.
    bool isDir = it->is_directory(ec) && !it->is_symlink(ec);
    (isDir ? dirs : files).push_back(it->path());
  }
  // The iterator's order is unspecified; sorting makes equal trees give equal lists.
  std::sort(files.begin(), files.end());
  std::sort(dirs.begin(), dirs.end());
  auto& mine = wantDirs ? dirs : files;
  for (const auto& p : mine)
    if (FileUtil::matchPattern(p.filename().string(), filter)) out.push_back(p.string());
  // Sub-folders are entered whether or not their own names match, since the filter applies only to
  // the last part of each path.
  if (sub)
    for (const auto& d : dirs) walk(d, filter, sub, wantDirs, out);
}
}  // namespace

std::vector<std::string> FileUtil::GetFiles(const std::string& path, const std::string& filter, bool includeSubDir) {
  std::vector<std::string> out;
  std::error_code ec;
  if (fs::is_directory(path, ec)) walk(path, filter, includeSubDir, false, out);
  return out;
}

std::vector<std::string> FileUtil::GetDirs(const std::string& path, const std::string& filter, bool includeSubDir) {
  std::vector<std::string> out;
  std::error_code ec;
  if (fs::is_directory(path, ec)) walk(path, filter, includeSubDir, true, out);
  return out;
}

bool FileUtil::SaveTextFile(const std::string& fn, const std::string& txt) { return SaveFileData(fn, txt); }

std::optional<std::string> FileUtil::GetTextFile(const std::string& fn) { return GetFileData(fn); }

void FileUtil::checkDir(const std::string& dir) {
  if (dir.empty()) return;
  std::error_code ec;
  // The test does not throw, but create_directories does when it fails, and that is what
  // SaveFileData passes on.
  if (!fs::is_directory(dir, ec)) fs::create_directories(dir);
}

void FileUtil::checkFileDir(const std::string& fileName) {
  fs::path p(fileName);
  if (p.has_parent_path()) checkDir(p.parent_path().string());
}

void FileUtil::DeleteFile(const std::string& filePath) {
  std::error_code ec;
  // A missing file or a folder is ignored without error; a regular file that cannot be removed
  // throws.
  if (fs::is_regular_file(filePath, ec)) fs::remove(filePath);
}

std::optional<std::map<std::string, std::string>> FileUtil::GetDictionaryFromFile(const std::string& fn) {
  auto data = GetFileData(fn);
  // An empty file counts as none in GetFileData, so an empty map saved by SaveDictionary reads
  // back as none, not as an empty map.
  if (!data) return std::nullopt;
  // key=value per line; blank lines and lines without "=" are skipped; a later key wins.
  std::map<std::string, std::string> dic;
  std::istringstream in(*data);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The first "=" splits the line, so a value may contain more of them: "a=b=c" gives key "a"
    // and value "b=c". Spaces are kept.
    size_t eq = line.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    dic[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return dic;
}

bool FileUtil::SaveDictionary(const std::string& fn, const std::map<std::string, std::string>& dic) {
  std::string text;
  // Nothing is escaped: a key with "=" or any text with a line feed does not read back unchanged.
  // The map's key order makes equal content give equal files.
  for (const auto& [k, v] : dic) text += k + "=" + v + "\r\n";
  return SaveFileData(fn, text);
}

void FileUtil::WriteFileList(const std::string& path, const std::string& under, const std::string& filter,
                             const ListLineProc& line) {
  if (!engine::dirExists(path)) throw std::runtime_error("no folder " + path);
  std::string listFile = path + "/" + GlobalDefine::FileListName();
  std::string prefix = path + "/";
  // Removed before the walk, so the old list does not appear as an entry in the new one. If a
  // later step throws, the folder is left without a list.
  DeleteFile(listFile);
  std::string text;
  DoFileOperate(
      [&](const std::string& full) {
        // With path "/data/res", "/data/res/lua/a.lua" becomes "lua/a.lua". This needs `under` to
        // begin with `path` in the same spelling and `path` to have no trailing slash; otherwise
        // the prefix is not found and the full path stays.
        if (auto l = line(replaceAll(replaceAll(full, prefix, ""), "\\", "/"), full)) text += *l;
      },
      under, filter, true);
  if (!SaveFileData(listFile, text)) throw std::runtime_error("cannot write " + listFile);
}

void FileUtil::createFileList(const std::string& path) {
  WriteFileList(path, path, "*", [](const std::string& rel, const std::string& full) -> std::optional<std::string> {
    // These tests look at the text of the full path, so ".DS_Store" in a folder name leaves out
    // the files below it, and "myfiles.txt" is left out as well.
    if (full.ends_with("files.txt") || full.ends_with(".meta") || full.find(".DS_Store") != std::string::npos)
      return std::nullopt;
    return rel + "\n";
  });
}

}  // namespace tessar
