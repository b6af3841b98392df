/*
 * These tests pin down how a downloaded file list is trusted and applied: text becomes entries,
 * sizes are summed, paths are screened, and a temporary download is checked before it replaces its
 * target. Malformed lines go to a callback rather than ending the parse. The path tests use plain
 * strings, while the leftover and install tests work on real files in a temporary folder.
 * TempPathFor, IsTempName and RemoveLeftovers must agree on one naming scheme.
 */
#include "src/update/FileList.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/platform/Crypto.h"
#include "support/TestSupport.h"

using tessar::FileList;
using tessar::FileListEntry;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;
namespace fs = std::filesystem;

namespace {

TEST(FileListParse, ReadsLinesUntilAnEmptyOne) {
  std::vector<std::pair<FileList::SplitError, std::string>> errors;
  auto entries = FileList::Parse(
      "a.ab=3,abc\r\nlua/m.lua=0,\nbad line\nx=1=2,d\nq=1,d,e\nn=-4,d\nz=12ab,d\nlast.txt=7,fff\n\nafter.txt=1,x\n",
      [&](FileList::SplitError e, const std::string& t) { errors.emplace_back(e, t); });
  // The blank line ends the list, so after.txt counts neither as an entry nor as an error.
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].path, "a.ab");
  EXPECT_EQ(entries[0].size, 3);
  EXPECT_EQ(entries[0].md5, "abc") << "the carriage return is not part of the digest";
  EXPECT_EQ(entries[1].md5, "") << "an unreadable file's line keeps an empty digest";
  EXPECT_EQ(entries[2].path, "last.txt");
  // The comma is split first and must occur exactly once, so q=1,d,e fails there. Only then is the
  // left part split at the equals sign, which is why x=1=2 is reported without its ",d". The whole
  // size text must be a non-negative number, so -4 and 12ab both fail.
  ASSERT_EQ(errors.size(), 5u);
  EXPECT_EQ(errors[0].first, FileList::SplitError::Comma);
  EXPECT_EQ(errors[0].second, "bad line");
  EXPECT_EQ(errors[1].first, FileList::SplitError::Equals);
  EXPECT_EQ(errors[1].second, "x=1=2");
  EXPECT_EQ(errors[2].first, FileList::SplitError::Comma);
  EXPECT_EQ(errors[3].first, FileList::SplitError::Size);
  EXPECT_EQ(errors[4].first, FileList::SplitError::Size);
  EXPECT_TRUE(FileList::Parse("").empty());
}

TEST(FileListParse, SizesAreSummedIn64Bits) {
  std::vector<FileListEntry> big(3, FileListEntry{"f", 2147483647, "d"});
  // 3 * 2147483647 = 6442450941, which exceeds even an unsigned 32-bit total.
  EXPECT_EQ(FileList::TotalSize(big), 6442450941LL);
}

TEST(FileListPaths, OnlyPathsInsideTheFolderAreSafe) {
  struct Case {
    const char* path;
    bool safe;
  };
  // Dots are refused only as whole segments, so a..b/c passes and a/.. does not. Reserved names
  // match regardless of case and across doubled slashes, but only at their own place: prefs.json
  // is refused, lua/prefs.json is not.
  for (Case c : {Case{"qtr/ui.ab", true}, Case{"lua/a b.lua", true}, Case{"a..b/c", true}, Case{"./x", false},
                 Case{"a/./x", false}, Case{"", false}, Case{"/etc/passwd", false}, Case{"../x", false},
                 Case{"a/../../x", false}, Case{"a/..", false}, Case{"..\\x", false}, Case{"C:/x", false},
                 Case{".", false}, Case{"./", false}, Case{"a\nb", false},
                 // the files the system keeps in the user data folder
                 Case{"prefs.json", false}, Case{"Log.txt", false}, Case{"LOG.TXT", false},
                 Case{"Save/dungeonData.json", false}, Case{"Save//dungeonData.json", false},
                 Case{"acc/127.0.0.1_9000/PlayerPrefs.txt", false}, Case{"PlayerPrefs.txt", false},
                 Case{"lua/prefs.json", true}, Case{"Save/other.json", true}, Case{"Log.txt.bak", true}})
    EXPECT_EQ(FileList::IsSafePath(c.path), c.safe) << c.path;
}

TEST(FileListPaths, TemporaryDownloadsAreRecognisedAndLeftoversRemoved) {
  for (const char* name : {"a.ab.download12_0", "x.download1_22"})
    EXPECT_TRUE(FileList::IsTempName(name)) << name;
  // A temporary name needs a non-empty stem, then .download, digits, an underscore and digits;
  // anything less could be a user's own file.
  for (const char* name : {"a.download", "a.download12", "a.download_1", "a.downloadx_1", ".download1_2", "a.ab"})
    EXPECT_FALSE(FileList::IsTempName(name)) << name;
  EXPECT_TRUE(FileList::IsTempName(fs::path(FileList::TempPathFor("/u/lua/m.lua")).filename().string()));

  TempDir dir;
  writeFile(dir / "lua/m.lua.download77_3", "half");
  writeFile(dir / "top.ab.download1_0", "half");
  writeFile(dir / "lua/m.lua", "whole");
  writeFile(dir / "notes.download", "a user's file");
  // The count covers both levels, one file in lua and one at the top.
  EXPECT_EQ(FileList::RemoveLeftovers(dir.path().string()), 2);
  EXPECT_FALSE(fs::exists(dir / "lua/m.lua.download77_3"));
  EXPECT_FALSE(fs::exists(dir / "top.ab.download1_0"));
  EXPECT_EQ(readFile(dir / "lua/m.lua"), "whole");
  EXPECT_TRUE(fs::exists(dir / "notes.download"));
  EXPECT_EQ(FileList::RemoveLeftovers((dir / "none").string()), 0);
}

class Install : public testing_support::WorldTest {
 protected:
  TempDir dir;
};

TEST_F(Install, CheckedDownloadReplacesOnlyWhenSizeAndDigestMatch) {
  std::string target = (dir / "user/qtr/ui.ab").string();
  writeFile(target, "old bundle");
  struct Case {
    const char* body;
    int64_t size;
    std::string md5;
    bool installed;
  };
  const std::string good = "new bundle!";
  // The first body has the right length but another digest, the second is 10 bytes instead of 11,
  // and the third lacks a digest to compare. The successful case must come last, because the
  // earlier ones expect the target still to hold the old bundle.
  for (const Case& c : {Case{"new bundlE!", 11, engine::md5Hex(good), false}, Case{"new bundle", 11, engine::md5Hex(good), false},
                        Case{"new bundle!", 11, "", false}, Case{"new bundle!", 11, engine::md5Hex(good), true}}) {
    std::string temp = FileList::TempPathFor(target);
    writeFile(temp, c.body);
    std::string why;
    EXPECT_EQ(FileList::InstallChecked(temp, target, c.size, c.md5, &why), c.installed) << c.body;
    EXPECT_FALSE(fs::exists(temp)) << "the temporary file never stays";
    EXPECT_EQ(readFile(target), c.installed ? good : "old bundle") << c.body << " " << why;
    if (!c.installed) {
      EXPECT_FALSE(why.empty());
    }
  }
  // Sharing the target's folder keeps both paths on one filesystem, where a rename needs no
  // copying.
  EXPECT_EQ(fs::path(FileList::TempPathFor(target)).parent_path(), fs::path(target).parent_path());
}

}  // namespace
