/*
 * Exercises the file helpers against real temporary folders: a write is read back through
 * readFileBytes or counted in a directory listing, so the checks rest on what reached the disk.
 * The path checks touch no disk and run from a table of inputs and expected answers.
 */
#include "engine/platform/Files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/TestSupport.h"

using namespace engine;

TEST(Files, AtomicWriteReplacesWholeAndLeavesNoTemporaryFiles) {
  testing_support::TempDir dir;
  std::string path = (dir / "sub" / "data.json").string();
  ASSERT_TRUE(writeFileAtomic(path, "first version, longer"));
  ASSERT_TRUE(writeFileAtomic(path, "second"));
  EXPECT_EQ(readFileBytes(path), std::string("second"));
  // A temporary file left beside the target would raise this count to 2.
  size_t files = 0;
  for (auto& e : std::filesystem::directory_iterator(dir / "sub")) files += e.is_regular_file();
  EXPECT_EQ(files, 1u);

  std::string err;
  testing_support::writeFile(dir / "blocker", "x");
  // "blocker" is a plain file, so no folder can exist there to hold "f".
  EXPECT_FALSE(writeFileAtomic((dir / "blocker" / "f").string(), "y", &err));
  EXPECT_FALSE(err.empty());
}

TEST(Files, ReadsAppendsAndReportsMissingFiles) {
  testing_support::TempDir dir;
  std::string path = (dir / "log.txt").string();
  EXPECT_EQ(readFileBytes(path), std::nullopt);
  EXPECT_EQ(readFileBytes(dir.str()), std::nullopt) << "a folder is not a file";
  EXPECT_EQ(fileSize(path), -1);
  ASSERT_TRUE(appendFile(path, "a\n"));
  // The explicit length keeps the zero byte, which a plain C string would end at; 2 + 3 bytes give
  // the size of 5 checked below.
  ASSERT_TRUE(appendFile(path, std::string("b\0c", 3)));
  EXPECT_EQ(readFileBytes(path), std::string("a\nb\0c", 5));
  EXPECT_EQ(fileSize(path), 5);
  EXPECT_TRUE(removeFile(path));
  EXPECT_FALSE(fileExists(path));
  EXPECT_TRUE(createDirs((dir / "x" / "y").string()));
  EXPECT_TRUE(removeTree((dir / "x").string()));
  EXPECT_FALSE(dirExists((dir / "x").string()));
}

TEST(Files, SafeRelativePaths) {
  struct Case {
    std::string path;
    bool safe;
  } cases[] = {
      {"lua/Main.lua", true},  {"a/b/c.ab", true},      {"...hidden", true},      {"a..b/c", true},
      {"", false},             {"/etc/passwd", false},  {"../x", false},          {"a/../../x", false},
      {"a/..", false},         {"..", false},           {"a\\b", false},          {"C:/win", false},
      {std::string("a\0b", 3), false},
      // "." is refused like "..", wherever it stands
      {".", false},            {"./x", false},          {"a/./b", false},         {"a/.", false},
      {".x/y.", true},
  };
  // Printing the path names the failing row.
  for (auto& c : cases) EXPECT_EQ(isSafeRelativePath(c.path), c.safe) << c.path;
  EXPECT_EQ(joinPath("a", "b"), "a/b");
  EXPECT_EQ(joinPath("a/", "b"), "a/b");
  EXPECT_EQ(joinPath("", "b"), "b");
}
