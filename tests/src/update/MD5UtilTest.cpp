/*
 * Checks MD5 digests of text and files, and the file lists built from them. A list holds one
 * "path=size,digest" line per file in files.txt; the full form then writes the digest of that list
 * to filesmd5.txt, while the Lua form writes the list alone. Each test works in its own temporary
 * folder, and the captured log shows whether a failure was reported.
 */
#include "src/update/MD5Util.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/platform/Crypto.h"
#include "support/TestSupport.h"

using tessar::MD5Util;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;
namespace fs = std::filesystem;

namespace {

// The MD5 of zero bytes, expected alike for empty text, an empty file and an empty list.
const std::string kEmptyMd5 = "d41d8cd98f00b204e9800998ecf8427e";

class MD5UtilTest : public testing_support::WorldTest {
 protected:
  TempDir dir;
  std::string p(const std::string& rel) const { return (dir / rel).string(); }
};

TEST_F(MD5UtilTest, DigestsOfTextAndFiles) {
  EXPECT_EQ(MD5Util::md5String(""), kEmptyMd5);
  EXPECT_EQ(MD5Util::md5String("abc"), "900150983cd24fb0d6963f7d28e17f72");
  // 3 MiB plus 17 bytes is no multiple of a usual power-of-two buffer, so a streamed read ends
  // with a partly filled one.
  std::string big(3 * 1024 * 1024 + 17, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31);
  writeFile(dir / "big.bin", big);
  writeFile(dir / "zero.bin", "");
  EXPECT_EQ(MD5Util::md5file(p("big.bin")), engine::md5Hex(big)) << "streamed across buffer boundaries";
  EXPECT_EQ(MD5Util::md5file(p("zero.bin")), kEmptyMd5);
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(MD5UtilTest, UnreadableFileGivesEmptyTextAndOneError) {
  EXPECT_EQ(MD5Util::md5file(p("missing.bin")), "");
  EXPECT_EQ(log.count("md5file() fail, error:"), 1);
  // The log count is cumulative, so it goes from 1 to 2 when the folder fails as well.
  fs::create_directories(dir / "adir");
  EXPECT_EQ(MD5Util::md5file(p("adir")), "") << "opens but cannot be read";
  EXPECT_EQ(log.count("md5file() fail, error:"), 2);
}

TEST_F(MD5UtilTest, FullListSkipsSuffixesAndWritesDigestLast) {
  writeFile(dir / "r/qtr/ui.ab", "bundle");
  writeFile(dir / "r/lua/Main.lua", "print(1)");
  writeFile(dir / "r/zero.txt", "");
  // Skipping goes by the end of the name and is case-sensitive: "old_files.txt" ends in
  // "files.txt" and is left out, while "FILES.TXT" and "my.DS_Store.txt" stay.
  for (const char* skipped : {"x.meta", "x.DS_Store", "x.bak", "x.apk", "old_files.txt"}) writeFile(dir / "r" / skipped, "s");
  for (const char* kept : {"y.META", "y.BAK", "FILES.TXT", "my.DS_Store.txt"}) writeFile(dir / "r" / kept, "k");
  // This file exists before the run, so the list records its old 5 bytes. Only afterwards is it
  // overwritten with the digest of the finished list.
  writeFile(dir / "r/filesmd5.txt", "stale");
  MD5Util::createFileList(p("r"));
  std::string list = readFile(dir / "r/files.txt");
  const std::string k = engine::md5Hex("k");
  // The files of a folder come before those of its subfolders, and upper case sorts before lower
  // case. Paths are relative to the listed folder and use "/".
  EXPECT_EQ(list, "FILES.TXT=1," + k + "\nfilesmd5.txt=5," + engine::md5Hex("stale") + "\nmy.DS_Store.txt=1," + k +
                      "\ny.BAK=1," + k + "\ny.META=1," + k + "\nzero.txt=0," + kEmptyMd5 + "\nlua/Main.lua=8," +
                      engine::md5Hex("print(1)") + "\nqtr/ui.ab=6," + engine::md5Hex("bundle") + "\n");
  EXPECT_EQ(readFile(dir / "r/filesmd5.txt"), engine::md5Hex(list));
}

TEST_F(MD5UtilTest, AFileThatCannotBeReadIsLoggedAndLeftOutOfTheList) {
  writeFile(dir / "u/a.txt", "a");
  // The link's target does not exist, so the folder walk meets a name that cannot be opened.
  fs::create_symlink(dir / "u/gone.txt", dir / "u/dangling.txt");
  MD5Util::createFileList(p("u"));
  EXPECT_EQ(readFile(dir / "u/files.txt"), "a.txt=1," + engine::md5Hex("a") + "\n") << "no line without a digest";
  EXPECT_EQ(log.count("md5file() fail, error:"), 1);
}

TEST_F(MD5UtilTest, EmptyFolderAndLuaList) {
  fs::create_directories(dir / "e");
  MD5Util::createFileList(p("e"));
  EXPECT_EQ(readFile(dir / "e/files.txt"), "");
  EXPECT_EQ(readFile(dir / "e/filesmd5.txt"), kEmptyMd5);

  writeFile(dir / "s/lua/a.lua", "x");
  writeFile(dir / "s/lua/ui/b.lua", "yy");
  writeFile(dir / "s/lua/notes.txt", "n");
  writeFile(dir / "s/other.lua", "o");
  // Only .lua files below the "lua" subfolder are listed, yet their paths still start at the
  // folder passed in, hence "lua/a.lua".
  MD5Util::CreateLuaFilelist(p("s"));
  EXPECT_EQ(readFile(dir / "s/files.txt"),
            "lua/a.lua=1," + engine::md5Hex("x") + "\nlua/ui/b.lua=2," + engine::md5Hex("yy") + "\n");
  EXPECT_FALSE(fs::exists(dir / "s/filesmd5.txt"));
  fs::create_directories(dir / "n");
  MD5Util::CreateLuaFilelist(p("n"));
  EXPECT_EQ(readFile(dir / "n/files.txt"), "") << "no lua folder gives an empty list";

  // A folder that does not exist fails the writer; nothing is created.
  EXPECT_ANY_THROW(MD5Util::createFileList(p("missing")));
  EXPECT_ANY_THROW(MD5Util::CreateLuaFilelist(p("missing")));
  EXPECT_FALSE(fs::exists(dir / "missing"));
}

TEST_F(MD5UtilTest, ProcessInfoWrapsInSinglePrecision) {
  // The counter is static and outlives a test, so it has to be set to a known start.
  MD5Util::progress = 0;
  // With steps of 0.1f, nine calls stay below 1 and the tenth reaches about 1.0000001, which wraps
  // to zero. In double precision the same ten sums would stay just under 1.
  for (int i = 0; i < 9; ++i) MD5Util::ProcessInfo("");
  EXPECT_GT(MD5Util::progress, 0.8f);
  MD5Util::ProcessInfo("");
  EXPECT_EQ(MD5Util::progress, 0.f) << "the tenth sum is slightly above 1";
}

}  // namespace
