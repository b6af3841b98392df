/*
 * These tests run the file helpers against a real temporary folder and check both the return
 * values and what is left on disk. Reads report absence through an empty optional, while writes
 * return a flag but let folder creation errors through as exceptions. The walking, listing and
 * deleting tests share the same small trees and wildcard patterns. The log supplied by the
 * fixture's base class shows which failures are reported and which stay silent.
 */
#include "src/update/FileUtil.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/platform/Paths.h"
#include "support/TestSupport.h"

using tessar::FileUtil;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;
namespace fs = std::filesystem;

namespace {

class FileUtilTest : public testing_support::WorldTest {
 protected:
  TempDir dir;
  // Helpers under test take strings, so this joins a relative name to the temporary folder and
  // converts the result.
  std::string p(const std::string& rel) const { return (dir / rel).string(); }
};

TEST_F(FileUtilTest, GetFileDataGivesNoneForMissingOrEmpty) {
  writeFile(dir / "empty", "");
  writeFile(dir / "three", "a\0b");
  writeFile(dir / "three", std::string("a\0b", 3));
  EXPECT_FALSE(FileUtil::GetFileData(p("missing")));
  EXPECT_FALSE(FileUtil::GetFileData(p("empty")));
  // The explicit length of 3 matters: a string built from the bare literal would stop at the zero
  // byte and hold only "a".
  EXPECT_EQ(FileUtil::GetFileData(p("three")), std::string("a\0b", 3));
  EXPECT_FALSE(FileUtil::GetTextFile(p("missing")));
  // A missing or empty file is an ordinary answer here, so nothing may be logged.
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(FileUtilTest, SaveFileDataCreatesFoldersTruncatesAndLeavesNoTemp) {
  EXPECT_TRUE(FileUtil::SaveFileData(p("a/b/c.bin"), "longer content"));
  // The second text is shorter on purpose; without truncation the tail of "longer content" would
  // survive.
  EXPECT_TRUE(FileUtil::SaveFileData(p("a/b/c.bin"), "xy"));
  EXPECT_EQ(readFile(dir / "a/b/c.bin"), "xy");
  EXPECT_TRUE(FileUtil::SaveTextFile(p("t.txt"), "abc"));
  EXPECT_EQ(readFile(dir / "t.txt"), "abc");
  int entries = 0;
  // Each regular file adds 1 and each folder 0, so the total is c.bin plus t.txt.
  for (auto& e : fs::recursive_directory_iterator(dir.path())) entries += e.is_regular_file();
  EXPECT_EQ(entries, 2) << "no temporary file may stay beside the written ones";
}

TEST_F(FileUtilTest, SaveFileDataFailureIsLoggedAndOldFileStays) {
  writeFile(dir / "blocker", "file, not a folder");
  // The parent path names an existing regular file, so no folder can be made there.
  EXPECT_THROW(FileUtil::SaveFileData(p("blocker/x.txt"), "data"), fs::filesystem_error)
      << "a folder that cannot be created passes to the caller";
  fs::create_directories(dir / "ro");
  writeFile(dir / "ro/keep.txt", "old");
  fs::create_directories(dir / "ro/keep.txt.d");
  // Writing onto a folder fails at the rename: logged, reported, the folder untouched.
  EXPECT_FALSE(FileUtil::SaveFileData(p("ro/keep.txt.d"), "new"));
  EXPECT_TRUE(log.contains(engine::LogKind::Error, "SaveFileData error!"));
  EXPECT_EQ(readFile(dir / "ro/keep.txt"), "old");
}

TEST_F(FileUtilTest, CopyResFile2UserFolderCopiesPackagedFiles) {
  writeFile(dir / "pkg/qtr/ui.ab", "bundle");
  engine::Paths::setPackage(p("pkg"));
  EXPECT_TRUE(FileUtil::CopyResFile2UserFolder(p("user"), "qtr/ui.ab"));
  EXPECT_EQ(readFile(dir / "user/qtr/ui.ab"), "bundle");
  EXPECT_FALSE(FileUtil::CopyResFile2UserFolder(p("user"), "qtr/none.ab"));
  EXPECT_EQ(log.count("安装包中没有qtr/none.ab"), 1);
  // From the package folder this path leads back to the existing bundle, so the refusal comes from
  // the ".." and not from a missing source.
  EXPECT_FALSE(FileUtil::CopyResFile2UserFolder(p("user"), "../pkg/qtr/ui.ab"));
  // A failed copy must not leave an empty target behind.
  EXPECT_FALSE(fs::exists(dir / "user/qtr/none.ab"));
}

TEST_F(FileUtilTest, DeleteChildFloderEmptiesEveryLevelAndKeepsFolders) {
  writeFile(dir / "u/a.txt", "1");
  writeFile(dir / "u/s/b.txt", "2");
  writeFile(dir / "u/s/t/c.txt", "3");
  // A read-only file must be deleted like the others.
  fs::permissions(dir / "u/s/b.txt", fs::perms::owner_read);
  FileUtil::DeleteChildFloder(p("u"));
  EXPECT_TRUE(fs::is_directory(dir / "u/s/t"));
  // GetFiles counts files only, so the remaining folders s and t do not show up.
  EXPECT_EQ(FileUtil::GetFiles(p("u"), "*", true).size(), 0u);
  FileUtil::DeleteChildFloder(p("missing"));  // nothing happens
}

TEST_F(FileUtilTest, GetFilesWalksWithPatterns) {
  writeFile(dir / "w/b.lua", "");
  writeFile(dir / "w/a.lua", "");
  writeFile(dir / "w/x.txt", "");
  writeFile(dir / "w/sub/c.lua", "");
  // b.lua is written first yet a.lua is expected first: results are sorted, since directory
  // iteration has no guaranteed order.
  EXPECT_EQ(FileUtil::GetFiles(p("w"), "*.lua", false), (std::vector<std::string>{p("w/a.lua"), p("w/b.lua")}));
  EXPECT_EQ(FileUtil::GetFiles(p("w"), "*.lua", true).size(), 3u);
  EXPECT_EQ(FileUtil::GetFiles(p("w"), "*", true).size(), 4u);
  // The starting folder itself is not part of the result.
  EXPECT_EQ(FileUtil::GetDirs(p("w"), "*", true), (std::vector<std::string>{p("w/sub")}));
  EXPECT_TRUE(FileUtil::GetFiles(p("none"), "*", true).empty());
  int calls = 0;
  FileUtil::DoFileOperate([&](const std::string&) { ++calls; }, p("none"), "*", true);
  EXPECT_EQ(calls, 0);
}

TEST_F(FileUtilTest, PatternMatching) {
  struct Case {
    const char* name;
    const char* pattern;
    bool match;
  };
  // The pattern must cover the whole name, and case counts. For abcbc against a*bc, stopping at
  // the first "bc" leaves two characters over, so the star has to grow to take "bc" before the end
  // matches.
  for (Case c : {Case{"a.lua", "*.lua", true}, Case{"a.lua.bak", "*.lua", false}, Case{"x", "*", true},
                 Case{"", "*", true}, Case{"abc", "a*c", true}, Case{"abcbc", "a*bc", true}, Case{"ab", "a*c", false},
                 Case{"files.txt", "files.txt", true}, Case{"Files.txt", "files.txt", false}})
    EXPECT_EQ(FileUtil::matchPattern(c.name, c.pattern), c.match) << c.name << " ~ " << c.pattern;
}

TEST_F(FileUtilTest, DictionaryRoundTrip) {
  EXPECT_TRUE(FileUtil::SaveDictionary(p("d.txt"), {{"a", "1"}}));
  EXPECT_EQ(readFile(dir / "d.txt"), "a=1\r\n");
  writeFile(dir / "e.txt", "k=v=w\nnoequals\n\nk2=2\r\nk=again\n");
  auto d = FileUtil::GetDictionaryFromFile(p("e.txt"));
  ASSERT_TRUE(d);
  // Lines without an equals sign are skipped, and a blank line does not end the reading, unlike in
  // FileList::Parse. The carriage return is dropped from k2's value, and the last k line decides
  // that key.
  EXPECT_EQ(*d, (std::map<std::string, std::string>{{"k", "again"}, {"k2", "2"}}));
  EXPECT_FALSE(FileUtil::GetDictionaryFromFile(p("missing")));
}

TEST_F(FileUtilTest, PathOnlyFileList) {
  writeFile(dir / "r/a.ab", "1");
  writeFile(dir / "r/x.meta", "1");
  writeFile(dir / "r/my.DS_Store.txt", "1");
  writeFile(dir / "r/lua/m.lua", "1");
  writeFile(dir / "r/files.txt", "old list");
  FileUtil::createFileList(p("r"));
  // Left out are .meta files, names containing .DS_Store anywhere, and files.txt itself, so the
  // old list never lists itself. Paths are relative to the folder, use forward slashes and end in
  // a bare line feed.
  EXPECT_EQ(readFile(dir / "r/files.txt"), "a.ab\nlua/m.lua\n");
  EXPECT_ANY_THROW(FileUtil::createFileList(p("missing")));
  EXPECT_FALSE(fs::exists(dir / "missing")) << "no folder is made up for the list";
}

}  // namespace

namespace {
TEST(FileUtilUrl, EachPathSegmentIsPercentEncoded) {
  struct Case {
    const char* path;
    const char* encoded;
  };
  // Slashes stay as separators, and letters, digits and - . _ ~ pass unchanged. Every other byte
  // becomes % and two uppercase hex digits, so the three UTF-8 bytes of one Chinese character give
  // %E4%B8%AD. A literal percent sign is encoded too, giving 100%25.ab, or a server would read it
  // as the start of an escape.
  for (Case c : {Case{"tessar/ui.ab", "tessar/ui.ab"}, Case{"a b/c d.ab", "a%20b/c%20d.ab"},
                 Case{"tessar/hash#1.ab", "tessar/hash%231.ab"}, Case{"q?x=1.ab", "q%3Fx%3D1.ab"},
                 Case{"100%.ab", "100%25.ab"}, Case{"a+b&c;d.ab", "a%2Bb%26c%3Bd.ab"},
                 Case{"Keep-._~AZaz09", "Keep-._~AZaz09"}, Case{"\xe4\xb8\xad.ab", "%E4%B8%AD.ab"}})
    EXPECT_EQ(tessar::FileUtil::EncodeUrlPath(c.path), c.encoded) << c.path;
}
}  // namespace
