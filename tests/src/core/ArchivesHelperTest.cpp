/*
 * Saves records to disk as encrypted JSON and reads them back, checking the stored format, the
 * error path and the life of the folder. SetUp gives a test its own user data folder and a
 * configured key, both of which must be in place before anything is saved, and TearDown resets
 * that state. Intact files come from setData; damaged ones are put at the same path by hand or
 * through writeArchive. Both sorts are then read by the same getData, which returns either a
 * record or nothing plus an error text.
 */
#include "src/core/ArchivesHelper.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/Thread.h"
#include "engine/platform/Crypto.h"
#include "engine/platform/Paths.h"
#include "src/core/BuildSettings.h"
#include "engine/platform/PlatformState.h"
#include "src/core/CoreClasses.h"
#include "support/TestSupport.h"

using namespace tessar;

namespace {
// Thirty-two characters, the 32 bytes that AES-256 takes as its key. The round trip test also uses
// it to decrypt the file without ArchivesHelper.
const std::string kKey = "0123456789abcdef0123456789ABCDEF";

class SaveArchive : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::markMainThread();
    engine::LogHub::setEcho(false);
    engine::Paths::setUserData(dir.str());
    // A fatal failure here makes GoogleTest skip the test body, so no test goes on without a key.
    ASSERT_TRUE(BuildSettings::loadJson({{"archiveKey", kKey}}, "test"));
  }
  void TearDown() override {
    tessar::resetCoreState();
    engine::resetPlatformState();
  }
  // Encrypts the given text and puts it at the archive path without going through setData, so that
  // a test can store content no record would turn into. The key must be one RijndaelEncrypt
  // accepts, because its result is dereferenced directly.
  void writeArchive(const std::string& plain, const std::string& key = kKey) {
    testing_support::writeFile(ArchivesHelper::filePath(), *ArchivesHelper::RijndaelEncrypt(plain, key));
  }
  static DungeonArchives sample() {
    DungeonArchives d;
    d.storey = 3;
    d.playerData = PlayerArchives{120, 55, 7, 300, 40, 1.5f, 0.1f, -2.25f};
    d.listMonsterData = {MonsterArchives{1001, 80, 3.3f, 0, -4}};
    d.listItemData = {ItemArchives{501}};
    d.mapData = MapArchives{{"room_a"}};
    d.test = {"x", "y"};
    return d;
  }
  testing_support::TempDir dir;
  testing_support::LogCapture log;
};
}  // namespace

TEST_F(SaveArchive, RoundTripKeepsEveryFieldAndListOrder) {
  EXPECT_FALSE(ArchivesHelper::IsDirectoryExists());
  auto d = sample();
  // A second monster makes the list order visible: 1001 has to come back before 1002.
  d.listMonsterData.push_back(MonsterArchives{1002, 1, 0, 0, 0});
  ArchivesHelper::setData(d);
  EXPECT_TRUE(ArchivesHelper::IsDirectoryExists());
  EXPECT_EQ(ArchivesHelper::filePath(), dir.str() + "/Save/dungeonData.json");
  auto back = ArchivesHelper::getData<DungeonArchives>();
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, d);

  // From here the file is taken apart by hand: Base64, then AES-256 in ECB mode, then JSON. This
  // pins the format itself, since a matching change in writer and reader would still pass the
  // round trip above.
  std::string text = testing_support::readFile(ArchivesHelper::filePath());
  EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << "one line, no line break after it";
  auto cipher = engine::base64Decode(text);
  ASSERT_TRUE(cipher);
  EXPECT_EQ(cipher->size() % 16, 0u);
  auto json = engine::aes256EcbDecrypt(*cipher, kKey);
  ASSERT_TRUE(json);
  // Comparing the start of the text fixes the member order and the short form of floats. If 0.1f
  // were widened to a double before printing, it would appear as 0.10000000149011612.
  EXPECT_TRUE(json->starts_with(R"({"storey":3,"playerData":{"exp":120,"coin":55,"level":7,"hp":300,"mp":40,"posX":1.5,"posY":0.1,)"))
      << *json;
}

TEST_F(SaveArchive, UnsetRecordsAreWrittenAsNullAndReadBackUnset) {
  DungeonArchives d;
  d.storey = 1;
  ArchivesHelper::setData(d);
  auto back = ArchivesHelper::getData<DungeonArchives>();
  ASSERT_TRUE(back);
  EXPECT_FALSE(back->playerData);
  EXPECT_FALSE(back->mapData);
  EXPECT_EQ(back->storey, 1);
}

TEST_F(SaveArchive, ReadingAsAnotherRecordTakesOnlyMatchingMembers) {
  ArchivesHelper::setData(sample());
  auto p = ArchivesHelper::getData<PlayerArchives>();
  ASSERT_TRUE(p);
  // The file has members such as storey and playerData at its top level, none of which is a member
  // of a player record. The nested player object is not searched, so the result equals a default
  // record instead of the sample's player.
  EXPECT_EQ(*p, PlayerArchives{});
}

TEST_F(SaveArchive, SixteenBytesOfJsonEncryptToTwoBlocks) {
  ItemArchives item{12345};  // {"itemId":12345}
  ASSERT_EQ(ArchiveJson(item).dump().size(), 16u);
  ArchivesHelper::setData(item);
  auto cipher = engine::base64Decode(testing_support::readFile(ArchivesHelper::filePath()));
  ASSERT_TRUE(cipher);
  // Padding adds at least one byte, so a text that already fills a block gets a whole further one:
  // 16 + 16 = 32.
  EXPECT_EQ(cipher->size(), 32u);
}

TEST_F(SaveArchive, SecondWriteReplacesAndDeleteRemovesTheFolder) {
  ArchivesHelper::DelDirectory();  // none yet: nothing happens
  EXPECT_FALSE(ArchivesHelper::IsDirectoryExists());
  ArchivesHelper::setData(sample());
  DungeonArchives second;
  second.storey = 9;
  ArchivesHelper::setData(second);
  EXPECT_EQ(ArchivesHelper::getData<DungeonArchives>()->storey, 9);
  // A playerData left over from the first save would mean that the two saves had been merged.
  EXPECT_FALSE(ArchivesHelper::getData<DungeonArchives>()->playerData);
  ArchivesHelper::DelDirectory();
  EXPECT_FALSE(ArchivesHelper::IsDirectoryExists());
  EXPECT_FALSE(std::filesystem::exists(dir / "Save"));
}

TEST_F(SaveArchive, DamagedFilesGiveALoggedErrorAndNoRecord) {
  // A case makes one damaged file, and why is the part of the message expected in both the
  // returned error and the log. The cases follow the reading steps: file present, Base64,
  // decryption, JSON syntax, fit with the record. The four Base64 characters of the partial block
  // give three bytes, not a multiple of 16; 4294967296 is 2^32, which would wrap to 0 in a 32-bit
  // int; 1e300 is far above the largest float.
  struct Case {
    const char* name;
    std::function<void()> make;
    const char* why;
  } cases[] = {
      {"missing", [] {}, "missing"},
      {"not base64", [] { testing_support::writeFile(ArchivesHelper::filePath(), "!!not base64!!"); }, "not Base64"},
      {"partial block", [] { testing_support::writeFile(ArchivesHelper::filePath(), "QUJD"); }, "does not decrypt"},
      {"wrong key", [this] { writeArchive(R"({"storey":1})", "ffffffffffffffffffffffffffffffff"); }, "does not decrypt"},
      {"not json", [this] { writeArchive("hello there"); }, "not JSON"},
      {"json array", [this] { writeArchive("[1,2]"); }, "not the record's JSON"},
      {"wrong member kind", [this] { writeArchive(R"({"storey":"three"})"); }, "not the record's JSON"},
      {"int out of range", [this] { writeArchive(R"({"storey":4294967296})"); }, "not the record's JSON"},
      {"null monster", [this] { writeArchive(R"({"listMonsterData":[null]})"); }, "not the record's JSON"},
      {"float out of range", [this] { writeArchive(R"({"playerData":{"posX":1e300}})"); }, "not the record's JSON"},
  };
  for (auto& c : cases) {
    log.clear();
    // Without this the file of one case would still be there for the next.
    std::filesystem::remove_all(dir / "Save");
    c.make();
    std::string error;
    EXPECT_FALSE(ArchivesHelper::getData<DungeonArchives>(&error)) << c.name;
    EXPECT_NE(error.find(c.why), std::string::npos) << c.name << ": " << error;
    EXPECT_TRUE(log.contains(engine::LogKind::Error, c.why)) << c.name;
  }
}

TEST_F(SaveArchive, WithoutAConfiguredKeyNothingIsWrittenOrRead) {
  // A good file is saved first, so the failed read below is down to the key and not to a missing
  // file.
  ArchivesHelper::setData(sample());
  BuildSettings::reset();
  // The two directions report differently: writing throws, while reading returns no record and
  // fills the error text.
  EXPECT_THROW(ArchivesHelper::setData(sample()), std::runtime_error);
  std::string error;
  EXPECT_FALSE(ArchivesHelper::getData<DungeonArchives>(&error));
  EXPECT_NE(error.find("archive key"), std::string::npos);
}
