// Asset locations: the file-list reader, the digest comparison, the table built from the two
// lists and the repair of a missing file's location.
#include <gtest/gtest.h>

#include "HostFixture.h"
#include "engine/core/Device.h"
#include "src/core/GlobalDefine.h"
#include "src/resources/AssetPosition.h"

using namespace tessar;
using testing_support::writeFile;

namespace {
// The fixture works on the shared AssetPosition instance, so fields a test sets directly stay set
// for its later calls. The read helper parses into a dictionary of its own and leaves the
// instance's location table to the test.
class AssetPositionTest : public core_lua_testing::HostTest {
 protected:
  AssetPosition& ap = AssetPosition::Instance();
  AssetPosition::FileDict read(const std::string& text) {
    AssetPosition::FileDict d;
    ap.DoReadFile(text, d);
    return d;
  }
};

TEST_F(AssetPositionTest, ListLinesAreSplitAtCommaThenEquals) {
  // The comma split comes first, then the equals split of the left part. The second line gives
  // three comma parts and is logged whole as error 1. The third passes the comma split, then
  // "a/b.ab=1=2" gives three parts and is error 2, logged without its digest. Both name a/b.ab
  // again but fail before they could replace the good entry, so its length stays 120.
  auto d = read("a/b.ab=120,0123abcd\na/b.ab,120,0123\na/b.ab=1=2,0123\nArts/A.ab=5,FF \n\nafter/empty.ab=1,x\n");
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d.at("a/b.ab").len, 120);
  EXPECT_EQ(d.at("a/b.ab").md5, "0123abcd");
  EXPECT_EQ(d.at("Arts/A.ab").md5, "FF ") << "the digest is taken unchanged";
  EXPECT_TRUE(log.contains("[AssetPosition] ReadLocalFileName() error 1, split error, name:a/b.ab,120,0123"));
  EXPECT_TRUE(log.contains("[AssetPosition] ReadLocalFileName() error 2, split error, name:a/b.ab=1=2"));
  EXPECT_FALSE(d.count("after/empty.ab")) << "an empty line ends the list";
}

// One fault per row: an absolute path, parent segments at the start and in the middle, a
// backslash, and a double dot inside a file name, which is refused although it climbs nowhere. The
// sizes fail on a unit suffix, a sign, a value beyond 32 bits and an empty text.
TEST_F(AssetPositionTest, UnsafePathsBadSizesAndDuplicatesAreLoggedNotTaken) {
  struct Case {
    const char* line;
    const char* fragment;
  } refused[] = {
      {"/etc/passwd=1,x", "unsafe path refused"},
      {"../outside.ab=1,x", "unsafe path refused"},
      {"a/../../b.ab=1,x", "unsafe path refused"},
      {"a\\b.ab=1,x", "unsafe path refused"},
      {"a/b..c.ab=1,x", "unsafe path refused"},
      {"a.ab=12kb,x", "size is not a decimal integer"},
      {"a.ab=-5,x", "size is not a decimal integer"},
      {"a.ab=99999999999,x", "size is not a decimal integer"},
      {"a.ab=,x", "size is not a decimal integer"},
  };
  // The log is cleared for every row, so the expected fragment must come from that row and not
  // from an earlier one.
  for (auto& c : refused) {
    log.clear();
    EXPECT_TRUE(read(std::string(c.line) + "\n").empty()) << c.line;
    EXPECT_TRUE(log.contains(c.fragment)) << c.line;
  }
  // The length 11 is passed explicitly because the text holds a zero byte after the first letter;
  // without it the string would end at "a" and the test would check a different line.
  EXPECT_TRUE(read(std::string("a\0b.ab=1,x\n", 11)).empty());
  auto d = read("x.ab=1,first\r\ny.ab=2,yy\r\nx.ab=3,last\r\n");
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d.at("x.ab").md5, "last") << "a path listed twice keeps the last entry";
  EXPECT_EQ(d.at("x.ab").len, 3);
  EXPECT_EQ(d.at("y.ab").md5, "yy") << "the carriage return is trimmed";
  EXPECT_TRUE(log.contains("path listed twice"));
}

TEST_F(AssetPositionTest, DigestFileDecidesWhetherTheDigestsAreEqual) {
  // No digest file exists yet and the local digest is empty too, as the logged line shows, so two
  // empty texts compare equal.
  ap.CompareMd5();
  EXPECT_TRUE(ap.m_IsMd5Equal) << "a missing digest file reads as the empty text";
  EXPECT_TRUE(log.contains("ReadPersistentMd5File() error: can not find file:"));
  EXPECT_TRUE(log.contains("[AssetPosition] CompareMd5() localMd5:  persistentMd5:"));
  writeFile(dir / "filesmd5.txt", "0123456789abcdef0123456789abcdef\n");
  ap.CompareMd5();
  EXPECT_FALSE(ap.m_IsMd5Equal);
  // Just the first line counts: it is empty here, so it matches the empty local digest whatever
  // follows it.
  writeFile(dir / "filesmd5.txt", "\nsecond");
  ap.CompareMd5();
  EXPECT_TRUE(ap.m_IsMd5Equal) << "an empty first line";
  // A file of zero bytes has no first line to read, which is kept apart from a first line that is
  // empty: the former is unequal, the latter equal.
  writeFile(dir / "filesmd5.txt", "");
  ap.CompareMd5();
  EXPECT_FALSE(ap.m_IsMd5Equal) << "a file with no line at all";
}

TEST_F(AssetPositionTest, SmallPackageLocatesEveryListedFileInTheUserFolder) {
  writeFile(dir / "files.txt", "tessar/Arts/A.ab=10,aa\nlua/main.lua=20,bb\n");
  ap.Init();
  // The table key is the listed path in lower case, while the stored location keeps the listed
  // case, which matters on file systems that tell the two apart.
  const auto* st = ap.GetAssetState("tessar/arts/a.ab");
  ASSERT_NE(st, nullptr);
  EXPECT_EQ(st->ApPos, AP_ABSOLUTE_PATH);
  EXPECT_EQ(st->AssetPath, dir.str() + "/tessar/Arts/A.ab") << "the recorded path keeps its case";
  EXPECT_EQ(ap.GetAssetState("tessar/Arts/A.ab"), nullptr) << "lookups take the lower-case key";
  ASSERT_EQ(ap.m_AssetLoadList.size(), 2u);
  // A second Init must not append to the first one's list, or the two files would be counted as
  // four.
  ap.Init();
  EXPECT_EQ(ap.m_AssetLoadList.size(), 2u) << "each Init rebuilds the load list";
}

TEST_F(AssetPositionTest, BothListsWithUnequalDigestsPreferTheUserFolderWhereTheyDiffer) {
  engine::device().platform = "win";
  AssetPosition::FileDict local = read("same.ab=1,aa\nchanged.ab=1,bb\nonlylocal.ab=1,cc\n");
  AssetPosition::FileDict user = read("same.ab=1,aa\nchanged.ab=1,BB\nonlyuser.ab=1,dd\n");
  // With unequal digests the two lists are merged file by file. The user list decides which files
  // exist, so onlylocal.ab drops out; an entry with the same digest stays in the package, and a
  // changed or new one is taken from the user folder. The digests bb and BB count as different, so
  // case matters.
  ap.m_IsMd5Equal = false;
  ap.m_AssetLoadList.clear();
  ap.CompareFileData(local, user);
  EXPECT_EQ(ap.GetAssetState("onlylocal.ab"), nullptr);
  EXPECT_EQ(ap.GetAssetState("same.ab")->AssetPath, "same.ab") << "package location, internal base empty";
  EXPECT_EQ(ap.GetAssetState("changed.ab")->AssetPath, dir.str() + "/changed.ab");
  EXPECT_EQ(ap.GetAssetState("onlyuser.ab")->AssetPath, dir.str() + "/onlyuser.ab");
  // The load list holds two entries, matching the two files located in the user folder, changed.ab
  // and onlyuser.ab.
  EXPECT_EQ(ap.m_AssetLoadList.size(), 2u);
  ap.m_IsMd5Equal = true;
  // The same lists give another table once the flag is set, so the second call must also drop what
  // the first one added, such as onlyuser.ab.
  ap.CompareFileData(local, user);
  EXPECT_NE(ap.GetAssetState("onlylocal.ab"), nullptr) << "equal digests take the package list only";
  EXPECT_EQ(ap.GetAssetState("onlyuser.ab"), nullptr);
  engine::device().platform = "and";
  ap.CompareFileData(local, {});
  EXPECT_EQ(ap.GetAssetState("same.ab")->ApPos, AP_RESOURCES) << "Android small package reads package resources";
}

TEST_F(AssetPositionTest, ForceVerifyCompletesTheKeyAndRepairsAMissingFile) {
  // The table starts empty so that the size check near the end can show that completing an unknown
  // key adds no entry.
  ap.m_AssetPath_Dict.clear();
  ap.AddAssetState("tessar/config/x.ab", "/nowhere/x.ab", false);
  ap.AddAssetState("lua/main.lua", "/nowhere/main.lua", false);
  ap.AddAssetState("tessar/res.ab", "res.ab", true);
  // The key lacks its "tessar/" prefix and is completed before the lookup. The recorded file does
  // not exist, so the location is rewritten to the user folder plus the completed key, although no
  // file was written there either.
  ap.ForceVerifyAsset("config/x.ab");
  EXPECT_EQ(ap.GetAssetState("tessar/config/x.ab")->AssetPath, dir.str() + "/tessar/config/x.ab");
  // A script name is completed with "lua/" instead of the game name.
  ap.ForceVerifyAsset("main.lua");
  EXPECT_EQ(ap.GetAssetState("lua/main.lua")->AssetPath, dir.str() + "/lua/main.lua");
  ap.ForceVerifyAsset("tessar/res.ab");
  EXPECT_EQ(ap.GetAssetState("tessar/res.ab")->AssetPath, "res.ab") << "package resources are left alone";
  ap.ForceVerifyAsset("ab");  // shorter than the game name: completed, never read past its end
  ap.ForceVerifyAsset("");
  EXPECT_EQ(ap.m_AssetPath_Dict.size(), 3u);
  // An existing file keeps its recorded location even though it differs from the user folder plus
  // key that a repair would give.
  writeFile(dir / "present.ab", "x");
  ap.AddAssetState("tessar/present.ab", (dir / "present.ab").string(), false);
  ap.ForceVerifyAsset("tessar/present.ab");
  EXPECT_EQ(ap.GetAssetState("tessar/present.ab")->AssetPath, (dir / "present.ab").string());
}

TEST_F(AssetPositionTest, LookupLogsWhenBundleLoggingIsOn) {
  // IsABLog returns a reference to a global flag, so the test switches it back off at the end.
  GlobalDefine::IsABLog() = true;
  ap.AddAssetState("k.ab", "/p/k.ab", false);
  ap.GetAssetState("k.ab");
  ap.GetAssetState("missing.ab");
  EXPECT_TRUE(log.contains("[AssetPosition]:GetAssetState() log:  state:1 full path:/p/k.ab"));
  EXPECT_TRUE(log.contains("[AssetPosition]:GetAssetState() log: can not find _path:missing.ab"));
  GlobalDefine::IsABLog() = false;
}
}  // namespace
