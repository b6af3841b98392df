/*
 * Exercises packing and unpacking of zip archives from a path, from bytes and in the stream form.
 * Work may go on after the call returns, so tests poll the object's atomic progress and flags
 * without stepping engine frames. The file and byte forms end by setting either the done or the
 * failed flag and leave existing files in place. The stream form clears its target first and
 * signals its end by progress alone.
 */
#include "src/update/MyZip.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "UpdateTestSupport.h"
#include "engine/platform/Files.h"
#include "support/TestSupport.h"

using tessar::MyZip;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;
using update_test::makeZip;
using update_test::waitFor;
namespace fs = std::filesystem;

namespace {

class MyZipTest : public testing_support::WorldTest {
 protected:
  TempDir dir;
  std::string p(const std::string& rel) const { return (dir / rel).string(); }
  // True means only that the work ended, in success or failure; false means the wait ran out.
  // Callers must still check which flag was set.
  static bool finished(const std::shared_ptr<MyZip>& z) {
    return waitFor([&] { return z->m_bUnZipCom.load() || z->m_bUnZipFailed.load(); });
  }
};

TEST_F(MyZipTest, FileFormUnpacksWithFoldersAndBackslashes) {
  // Mixes folder entries, a name with backslashes, an empty name and a file that already exists,
  // to show that none of them fails the archive.
  std::vector<std::pair<std::string, std::string>> entries = {
      {"qtr/", ""}, {"qtr/ui.ab", "bundle"}, {"empty/", ""}, {"lua\\ui\\a.lua", "print(1)"}, {"", "nameless"},
      {"top.txt", "new"}};
  ASSERT_TRUE(makeZip(p("a.zip"), entries));
  writeFile(dir / "out/top.txt", "old");
  writeFile(dir / "out/mine.txt", "stays");
  auto z = MyZip::create();
  z->UnZipFile(p("a.zip"), p("out"));
  ASSERT_TRUE(finished(z));
  EXPECT_TRUE(z->m_bUnZipCom);
  EXPECT_FALSE(z->m_bUnZipFailed);
  EXPECT_EQ(z->progressOverall.load(), 0.f) << "6 * 100 / 5038";
  EXPECT_EQ(readFile(dir / "out/qtr/ui.ab"), "bundle");
  EXPECT_EQ(readFile(dir / "out/lua/ui/a.lua"), "print(1)");
  EXPECT_TRUE(fs::is_directory(dir / "out/empty"));
  EXPECT_EQ(readFile(dir / "out/top.txt"), "new");
  EXPECT_EQ(readFile(dir / "out/mine.txt"), "stays");
}

TEST_F(MyZipTest, PercentageCountsEveryEntryAgainstTheEstimate) {
  struct Case {
    int entries;
    int estimate;
    float percent;
  };
  // The percentage is a whole-number division that is not capped: 51 * 100 / 5038 gives 1, 10 *
  // 100 / 5038 gives 0, and 60 entries against an estimate of 50 give 120.
  for (Case c : {Case{51, 5038, 1.f}, Case{10, 5038, 0.f}, Case{60, 50, 120.f}, Case{50, 50, 100.f}}) {
    std::vector<std::pair<std::string, std::string>> entries;
    for (int i = 0; i < c.entries; ++i) entries.emplace_back("f" + std::to_string(i), "x");
    ASSERT_TRUE(makeZip(p("n.zip"), entries));
    auto z = MyZip::create();
    z->UnZipFile(*engine::readFileBytes(p("n.zip")), c.estimate, p("out" + std::to_string(c.entries)));
    ASSERT_TRUE(finished(z));
    EXPECT_TRUE(z->m_bUnZipCom);
    EXPECT_EQ(z->progressOverall.load(), c.percent) << c.entries << "/" << c.estimate;
  }
}

TEST_F(MyZipTest, EntriesThatLeaveTheFolderAreRefused) {
  fs::create_directories(dir / "out");
  // Five names resolve outside the target: by a leading "..", by climbing out of a subfolder, by
  // backslashes, by an absolute path and as a folder entry. Only "good.txt" stays inside.
  ASSERT_TRUE(makeZip(p("evil.zip"), {{"../evil.txt", "x"},
                                      {"a/../../evil2.txt", "x"},
                                      {"..\\evil3.txt", "x"},
                                      {p("abs.txt"), "x"},
                                      {"../outside/", ""},
                                      {"good.txt", "ok"}}));
  auto z = MyZip::create();
  z->UnZipFile(p("evil.zip"), p("out"));
  ASSERT_TRUE(finished(z));
  // Refused entries are counted but do not fail the archive; the remaining entries are still
  // unpacked.
  EXPECT_TRUE(z->m_bUnZipCom);
  EXPECT_EQ(z->refusedEntries(), 5);
  EXPECT_EQ(readFile(dir / "out/good.txt"), "ok");
  for (const char* f : {"evil.txt", "evil2.txt", "evil3.txt", "abs.txt", "outside"}) EXPECT_FALSE(fs::exists(dir / f)) << f;
}

TEST_F(MyZipTest, MissingOrDamagedArchiveSetsTheFailureFlag) {
  auto missing = MyZip::create();
  missing->UnZipFile(p("none.zip"), p("out"));
  EXPECT_TRUE(missing->m_bUnZipFailed) << "fails inside the call";
  EXPECT_FALSE(missing->m_bUnZipCom);
  EXPECT_EQ(missing->progressOverall.load(), 0.f);

  auto garbage = MyZip::create();
  garbage->UnZipFile(std::string("not a zip at all"), 5038, p("out"));
  EXPECT_TRUE(garbage->m_bUnZipFailed);

  // A damaged entry body: the directory reads fine, the data does not.
  std::string data(8192, '\0');
  uint32_t seed = 7;
  // Takes the top byte of a fixed-seed generator. Such noise hardly compresses, so the stored body
  // stays long enough to hold the bytes damaged below.
  for (auto& ch : data) ch = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
  ASSERT_TRUE(makeZip(p("d.zip"), {{"ok.txt", "fine"}, {"big.bin", data}}));
  std::string bytes = *engine::readFileBytes(p("d.zip"));
  // Local headers come before the central directory in a zip, so the first match is the name in
  // the entry's own header, directly ahead of its data.
  size_t at = bytes.find("big.bin");
  ASSERT_NE(at, std::string::npos);
  // The fixed part of a local header is 30 bytes and precedes the name, so a smaller offset could
  // not be a header's name.
  ASSERT_GE(at, 30u);
  // Zip fields are little-endian. The cast to uint8_t keeps a byte of 0x80 or more from being
  // sign-extended.
  auto u16 = [&](size_t i) { return size_t(uint8_t(bytes[i])) | size_t(uint8_t(bytes[i + 1])) << 8; };
  // The last four bytes before the name hold the name length and the extra-field length; skipping
  // both from the name's start leads to the data.
  size_t bodyStart = at + u16(at - 4) + u16(at - 2);
  // XOR with a non-zero value changes every one of these ten bytes, while the headers and the
  // directory stay intact.
  for (size_t i = bodyStart + 1000; i < bodyStart + 1010; ++i) bytes[i] ^= 0x5a;
  auto damaged = MyZip::create();
  damaged->UnZipFile(bytes, 5038, p("out2"));
  ASSERT_TRUE(finished(damaged));
  EXPECT_TRUE(damaged->m_bUnZipFailed);
  EXPECT_FALSE(damaged->m_bUnZipCom);
  EXPECT_FALSE(damaged->failure().empty());
  EXPECT_EQ(readFile(dir / "out2/ok.txt"), "fine") << "what was written before stays";
}

TEST_F(MyZipTest, ZipFolderStreamUnzipAndFileCount) {
  writeFile(dir / "src/a.txt", "a");
  writeFile(dir / "src/b.txt", "b");
  writeFile(dir / "src/c.txt", "c");
  writeFile(dir / "src/sub/d.txt", "d");
  writeFile(dir / "src/sub/e.txt", "e");
  EXPECT_EQ(MyZip::FileCount(p("src")), 5);
  auto zipper = MyZip::create();
  zipper->ZipFolder(p("src"), p("made/src.zip"));
  ASSERT_TRUE(waitFor([&] { return zipper->progressOverall.load() >= 100.f || zipper->m_bUnZipFailed.load(); }));
  // The file is awaited apart from the progress, so the test does not rely on which of the two
  // shows first.
  ASSERT_TRUE(waitFor([&] { return fs::exists(dir / "made/src.zip"); }));
  EXPECT_THROW(MyZip::create()->ZipFolder(p("src"), "noslash.zip"), std::invalid_argument);

  writeFile(dir / "dest/stale.txt", "gone");
  std::string archive;
  ASSERT_TRUE(waitFor([&] {
    auto b = engine::readFileBytes(p("made/src.zip"));
    // An archive's closing record alone takes 22 bytes, so anything shorter cannot be an archive
    // yet.
    if (!b || b->size() < 22) return false;
    archive = *b;
    return true;
  }));
  auto unz = MyZip::create();
  unz->UnZipStream(archive, p("dest"));
  ASSERT_TRUE(waitFor([&] { return unz->progressOverall.load() >= 100.f || unz->m_bUnZipFailed.load(); }));
  EXPECT_FALSE(unz->m_bUnZipCom) << "the stream form has no done state";
  EXPECT_FALSE(fs::exists(dir / "dest/stale.txt")) << "the stream form clears the folder";
  EXPECT_EQ(readFile(dir / "dest/sub/e.txt"), "e");
}

}  // namespace
