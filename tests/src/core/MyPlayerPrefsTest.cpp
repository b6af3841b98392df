/*
 * Tests a typed key-value store that is held in memory and saved as text in records of three
 * lines: type tag, key, value. Save and Restore build their path from the account id in the store
 * and the server entries in the engine's preferences, so both must be set first. Keys that contain
 * "save_" go into the file. Restore leaves keys already in memory alone and deletes the file it
 * has read, while RestoreSpecialDir takes its text directly and removes old save keys beforehand.
 * The store is static, so SetUp clears it.
 */
#include "src/core/MyPlayerPrefs.h"

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <locale>

#include "engine/core/Device.h"
#include "engine/core/Thread.h"
#include "engine/platform/Paths.h"
#include "engine/platform/Prefs.h"
#include "engine/core/CoreClasses.h"
#include "engine/platform/PlatformState.h"
#include "src/core/CoreClasses.h"
#include "support/TestSupport.h"

using tessar::MyPlayerPrefs;
using P = tessar::MyPlayerPrefs;

namespace {
// A decimal comma for the C++ global locale, which needs no installed system locale.
struct CommaDecimal : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  // The character is a count, not the digit 3: groups of three, so a stream with this locale
  // prints 42000 as 42.000.
  std::string do_grouping() const override { return "\3"; }
};

class SettingsStore : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::markMainThread();
    engine::LogHub::setEcho(false);
    engine::Paths::setUserData(dir.str());
    engine::Prefs::reload();
    P::Clear();
    // Save writes its file only while this is set; the device test switches it off.
    engine::device().isEditor = true;
  }
  void TearDown() override {
    tessar::resetCoreState();
    engine::resetPlatformState();
    engine::resetCoreState();
  }
  // An account whose file is dir/acc1/127.0.0.1_8001/PlayerPrefs.txt.
  std::filesystem::path useAccount() {
    // The account id lives in the store, so P::Clear removes it. The server entries live in the
    // engine's preferences, with the account id as the start of their keys, and survive a Clear.
    P::SetString("account_id", "acc1");
    engine::Prefs::setString("acc1save_server_ip", "127.0.0.1");
    engine::Prefs::setInt("acc1save_server_port", 8001);
    engine::Prefs::setString("acc1ye_server_name", "North");
    return dir / "acc1" / "127.0.0.1_8001" / "PlayerPrefs.txt";
  }
  // The value line ends with a line feed as well, so records can simply be joined.
  static std::string record(const char* tag, const std::string& key, const std::string& value) {
    return std::string(tag) + "\n" + key + "\n" + value + "\n";
  }
  // A text record that pads a file to exactly `total` bytes once `body` is in front of it.
  static std::string padTo(const std::string& body, size_t total) {
    // The head already includes the tag and key of the padding record, and one byte is kept for
    // the last line feed. With a head of 100 bytes and a total of 1000 the value gets 899 letters.
    // The total must be larger than the head, because the subtraction is unsigned and would wrap.
    std::string head = body + P::TagString() + std::string("\nsave_pad\n");
    return head + std::string(total - head.size() - 1, 'p') + "\n";
  }
  testing_support::TempDir dir;
  testing_support::LogCapture log;
};
}  // namespace

TEST_F(SettingsStore, TypedValuesDefaultsAndCastErrors) {
  // A missing key gives a default and no error. Since -1 can also be a stored number, HasKey is
  // what tells the two apart.
  EXPECT_EQ(P::GetInt("none"), -1);
  EXPECT_EQ(P::GetFloat("none"), -1.0f);
  EXPECT_EQ(P::GetString("none"), std::string());
  EXPECT_TRUE(P::GetObject("none").isNull());
  EXPECT_FALSE(P::HasKey("none"));

  // A stored null differs from a missing key: HasKey is true, and GetString returns nullopt where
  // a missing key gives an empty string.
  P::SetString("nothing", std::nullopt);
  EXPECT_TRUE(P::HasKey("nothing"));
  EXPECT_EQ(P::GetString("nothing"), std::nullopt);
  P::SetObject("pos", engine::Value(engine::Vec3(1, 2, 3)));
  EXPECT_EQ(P::GetObject("pos").asVec3(), engine::Vec3(1, 2, 3));
  P::SetInt("i", 4);
  // Values are not converted between kinds, so even an int that would fit a float is refused.
  EXPECT_THROW(P::GetFloat("i"), tessar::PrefsCastError);
  EXPECT_THROW(P::GetString("i"), tessar::PrefsCastError);
  EXPECT_THROW(P::GetInt("nothing"), tessar::PrefsCastError);
  EXPECT_THROW(P::OffsetString("i", "x"), tessar::PrefsCastError);
  // The refused calls, OffsetString included, must leave the stored value as it was.
  EXPECT_EQ(P::GetObject("i").asInt(), 4);

  // An offset on a missing key starts from 0 and not from GetInt's default of -1: 0 + 3 + 4 = 7,
  // where the default would lead to 6.
  P::OffsetInt("count", 3);
  P::OffsetInt("count", 4);
  EXPECT_EQ(P::GetInt("count"), 7);
  P::SetInt("big", 2147483647);
  P::OffsetInt("big", 1);
  // The sum wraps round to the smallest int. It is written as a subtraction because 2147483648
  // does not fit an int, so its negative cannot be written as one int literal.
  EXPECT_EQ(P::GetInt("big"), -2147483647 - 1);
  P::OffsetFloat("f", 0.5f);
  P::OffsetFloat("f", 0.25f);
  EXPECT_EQ(P::GetFloat("f"), 0.75f);
  P::OffsetString("s", "ab");
  P::OffsetString("s", "c");
  EXPECT_EQ(P::GetString("s"), "abc");
  P::OffsetString("nothing", "x");
  EXPECT_EQ(P::GetString("nothing"), "x") << "a stored null counts as empty";

  P::SetInt("autosave", 1);
  P::SetInt("mysave_x", 1);
  // This removes more than Save would write: autosave goes too, although it has no "save_" in it
  // and so would not get into a file.
  P::CleanSaveKeys();
  EXPECT_FALSE(P::HasKey("autosave"));
  EXPECT_FALSE(P::HasKey("mysave_x"));
  EXPECT_TRUE(P::HasKey("count"));
  P::DeleteKey("count");
  EXPECT_FALSE(P::HasKey("count"));
  EXPECT_EQ(P::TestArray(), (std::vector<int>{1, 3, 5, 9}));
}

TEST_F(SettingsStore, SaveAndRestoreRoundTripEveryKind) {
  // Numbers must not pick up a decimal comma from the process locale.
  const char* oldLocale = std::setlocale(LC_ALL, nullptr);
  // Copied at once, because the next setlocale call may overwrite the storage the pointer refers
  // to.
  std::string saved = oldLocale ? oldLocale : "C";
  bool comma = std::setlocale(LC_ALL, "de_DE.UTF-8") || std::setlocale(LC_ALL, "fr_FR.UTF-8");
  // The locale takes over the facet created with new and deletes it itself.
  std::locale oldGlobal = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
  // Both locales go back however the test ends.
  testing_support::OnExit restoreLocales([&] {
    std::setlocale(LC_ALL, saved.c_str());
    std::locale::global(oldGlobal);
  });

  auto file = useAccount();
  engine::Quat q;
  q.x = 0.1f, q.y = -0.2f, q.z = 0.3f, q.w = 0.9f;
  P::SetInt("save_room_total", -42000);
  P::SetFloat("save_scene_rotation_angle", 0.1f);
  // Close to the smallest normal float, about 1.18e-38. Printed with a fixed number of decimals it
  // would come back as 0.
  P::SetFloat("save_tiny", 3.0e-38f);
  P::SetString("save_room_table_id_list", "1|2|3");
  P::SetString("save_empty", "");
  P::SetObject("save_player_cur_pos", engine::Value(engine::Vec3(1.5f, -2.25f, 1e-7f)));
  P::SetObject("save_rot", engine::Value(q));
  P::SetInt("mysave_x", 5);
  P::SetInt("autosave", 6);
  // Brings the file above the 1000 bytes below which Restore refuses it.
  P::SetString("save_pad", std::string(1200, 'x'));
  P::Save();
  ASSERT_TRUE(std::filesystem::exists(file));
  std::string text = testing_support::readFile(file);
  EXPECT_TRUE(log.contains(engine::LogKind::Log, "MyPlayerPrefs::Save()"));
  // 0.1 is the shortest text that reads back as the same float, which the exact comparison after
  // the restore relies on.
  EXPECT_NE(text.find(record(P::TagFloat(), "save_scene_rotation_angle", "0.1")), std::string::npos) << text;
  EXPECT_NE(text.find(record(P::TagVector3(), "save_player_cur_pos", "1.5,-2.25,1e-07")), std::string::npos) << text;
  // The test does not set this key; Save adds it from the server name in the preferences.
  EXPECT_NE(text.find(record(P::TagString(), "save_server_name", "North")), std::string::npos);
  EXPECT_NE(text.find(record(P::TagInt(), "save_room_total", "-42000")), std::string::npos) << "no digit grouping";
  // Together with the missing autosave this shows the rule for keys: "save_" may stand anywhere in
  // the key, but the underscore is needed.
  EXPECT_NE(text.find("mysave_x"), std::string::npos);
  EXPECT_EQ(text.find("autosave"), std::string::npos);
  EXPECT_EQ(text.find("account_id"), std::string::npos);
  EXPECT_TRUE(text.ends_with("\n"));

  P::Clear();
  // Clear has removed the account id and the file does not contain it, yet Restore needs it to
  // find the file.
  P::SetString("account_id", "acc1");
  ASSERT_TRUE(P::Restore());
  EXPECT_FALSE(std::filesystem::exists(file)) << "a restored file is deleted";
  EXPECT_EQ(P::GetInt("save_room_total"), -42000);
  EXPECT_EQ(P::GetFloat("save_scene_rotation_angle"), 0.1f);
  EXPECT_EQ(P::GetFloat("save_tiny"), 3.0e-38f);
  EXPECT_EQ(P::GetString("save_room_table_id_list"), "1|2|3");
  EXPECT_EQ(P::GetString("save_empty"), "");
  EXPECT_EQ(P::GetObject("save_player_cur_pos").asVec3(), engine::Vec3(1.5f, -2.25f, 1e-7f));
  EXPECT_EQ(P::GetObject("save_rot").asQuat(), q);
  EXPECT_EQ(P::GetInt("mysave_x"), 5);
  EXPECT_FALSE(P::HasKey("autosave"));
  if (!comma) GTEST_LOG_(INFO) << "no decimal-comma C locale installed; only the C++ global locale had one";
}

TEST_F(SettingsStore, OnADeviceSaveWritesNothingButSaveSpecialDirDoes) {
  engine::device().isEditor = false;
  useAccount();
  P::SetInt("save_a", 1);
  P::Save();
  EXPECT_FALSE(std::filesystem::exists(dir / "acc1"));
  // Save is also what puts the server name into the store, so its absence shows that Save stopped
  // before it changed anything in memory.
  EXPECT_FALSE(P::HasKey("save_server_name"));
  P::SaveSpecailDir((dir / "special.txt").string());
  // This call takes the path as given and ignores the editor flag. It adds no server name either,
  // so the file holds exactly the one record.
  EXPECT_EQ(testing_support::readFile(dir / "special.txt"), record(P::TagInt(), "save_a", "1"));
  // Unlike Save, which creates the account's folders on the way, this needs an existing folder and
  // throws without one.
  EXPECT_THROW(P::SaveSpecailDir((dir / "no-such-folder" / "x.txt").string()), std::runtime_error);
  EXPECT_FALSE(std::filesystem::exists(dir / "no-such-folder")) << "it creates no folder";
}

TEST_F(SettingsStore, RestoreNeedsAThousandBytesAndMemoryWins) {
  auto file = useAccount();
  std::string body = record(P::TagInt(), "save_kept", "1") + record(P::TagInt(), "save_new", "2");
  // 999 and 1000 bytes test the limit from both sides: a file is read from 1000 bytes on.
  testing_support::writeFile(file, padTo(body, 999));
  EXPECT_FALSE(P::Restore());
  EXPECT_TRUE(std::filesystem::exists(file)) << "a short file is left in place";
  EXPECT_FALSE(P::HasKey("save_new"));

  testing_support::writeFile(file, padTo(body, 1000));
  // This key is in memory before the file is read, so its 99 has to outlast the file's 1, while
  // save_new is taken from the file.
  P::SetInt("save_kept", 99);
  EXPECT_TRUE(P::Restore());
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(P::GetInt("save_kept"), 99);
  EXPECT_EQ(P::GetInt("save_new"), 2);
}

TEST_F(SettingsStore, DamagedRecordsAreLoggedAndTheRestIsRead) {
  // Good records stand between and after the damaged ones. A reader that lost count of the three
  // lines after an error would miss save_after or save_crlf.
  std::string body = record("no.such.Type", "save_unknown", "1") + record(P::TagInt(), "save_after", "3") +
                     record(P::TagVector3(), "save_v1", "1,2") + record(P::TagVector3(), "save_v2", "1,b,3") +
                     record(P::TagQuaternion(), "save_q1", "1,2,3") + record(P::TagInt(), "save_i", "12x") +
                     record(P::TagFloat(), "save_f", "1,5") + record(P::TagInt(), "save_crlf", "7");
  // Carriage returns, alone or before a line feed, also end lines.
  body.replace(body.find("save_crlf\n"), 10, "save_crlf\r\n");
  // The count covers the ten characters of the key and its line feed, so a lone carriage return
  // takes the place of the line end.
  body.replace(body.find("save_after\n"), 11, "save_after\r");
  // The padding lifts the text over the size limit. The tag and key behind it have no value line
  // and so make no record.
  std::string text = padTo(body, 1100) + P::TagInt() + "\nsave_leftover\n";  // two lines left over
  EXPECT_TRUE(P::RestoreSpecialDir(P::AssetKind::Text, text));
  EXPECT_EQ(log.count("Restore() !m_ObjDeserializer_Dict.ContainsKey, type:no.such.Type"), 1);
  EXPECT_FALSE(P::HasKey("save_unknown"));
  EXPECT_EQ(P::GetInt("save_after"), 3);
  EXPECT_TRUE(log.contains(engine::LogKind::Error, "error: Vector3_Deserialize() fail 1 ! str:1,2"));
  EXPECT_TRUE(log.contains(engine::LogKind::Error, "error: Vector3_Deserialize() fail 2 ! str:1,b,3"));
  EXPECT_TRUE(log.contains(engine::LogKind::Error, "error: Quaternion_Deserialize() fail 1 ! str:1,2,3"));
  EXPECT_TRUE(P::HasKey("save_v1"));
  // A damaged vector keeps its key with null as the value, whereas a record with an unknown tag
  // leaves no key behind.
  EXPECT_TRUE(P::GetObject("save_v1").isNull());
  EXPECT_TRUE(P::GetObject("save_q1").isNull());
  EXPECT_TRUE(log.contains(engine::LogKind::Error, "error: Int_Deserialize() fail! str:12x"));
  // The whole text must be a number, so 12x is not read as 12, nor 1,5 as 1. The result is -1, the
  // same as for a missing key, so the log is where the damage shows.
  EXPECT_EQ(P::GetInt("save_i"), -1);
  EXPECT_TRUE(log.contains(engine::LogKind::Error, "error: Float_Deserialize() fail! str:1,5"));
  EXPECT_EQ(P::GetFloat("save_f"), -1.0f);
  EXPECT_EQ(P::GetInt("save_crlf"), 7);
  EXPECT_FALSE(P::HasKey("save_leftover"));
}

TEST_F(SettingsStore, EntriesThatCannotBeWrittenAreSkippedWithALogLine) {
  // A line break inside a text or a key would add a line to the record and shift all records after
  // it, so such entries are left out.
  P::SetString("save_multi", "two\nlines");
  P::SetInt("save_key\nbroken", 1);
  P::SetString("save_null", std::nullopt);
  // A bool is not among the kinds that can be written.
  P::SetObject("save_obj", engine::Value(true));
  P::SetInt("save_ok", 1);
  P::SaveSpecailDir((dir / "out.txt").string());
  // The four skipped entries do not stop the save; the good record is written, with nothing of the
  // others around it.
  EXPECT_EQ(testing_support::readFile(dir / "out.txt"), record(P::TagInt(), "save_ok", "1"));
  EXPECT_TRUE(log.contains(engine::LogKind::Error, "\"save_multi\" not written: its text holds a line break"));
  EXPECT_TRUE(log.contains(engine::LogKind::Error, "\"save_key\\nbroken\" not written: its key holds a line break"));
  EXPECT_TRUE(log.contains(engine::LogKind::Error, "\"save_null\" not written: it holds null"));
  EXPECT_TRUE(log.contains(engine::LogKind::Error, "\"save_obj\" not written"));
}

TEST_F(SettingsStore, AccountIdAndServerAddressMustBePlainFolderNames) {
  // In each case one of the two parts is bad, and what names the part the log has to blame. Two
  // dots are refused inside a name too, as in x..y. The length 3 given with "a\0b" keeps the zero
  // byte in the account id; made from the plain literal, the string would end after the a.
  struct Case {
    std::string account, ip;
    const char* what;
  } cases[] = {
      {"", "127.0.0.1", "account id"},           {"acc1", "", "server address"},
      {"..", "127.0.0.1", "account id"},         {"a/b", "127.0.0.1", "account id"},
      {"a\\b", "127.0.0.1", "account id"},       {std::string("a\0b", 3), "127.0.0.1", "account id"},
      {"acc1", "../../etc", "server address"},   {"acc1", "x..y", "server address"},
      {"acc1", "/tmp", "server address"},
  };
  for (auto& c : cases) {
    log.clear();
    P::Clear();
    P::SetString("account_id", c.account);
    // The key starts with the account id, so it has to be built from the bad id as well, or the
    // address would not be found.
    engine::Prefs::setString(c.account + "save_server_ip", c.ip);
    P::SetInt("save_a", 1);
    P::Save();
    EXPECT_TRUE(log.contains(engine::LogKind::Error, std::string("cannot name a folder"))) << c.account << " " << c.ip;
    EXPECT_TRUE(log.contains(c.what)) << c.account << " " << c.ip;
    // Restore builds the same path, so it must refuse these names too.
    EXPECT_FALSE(P::Restore());
  }
  size_t entries = 0;
  // Looks through all subfolders, so a file saved under an unexpected folder name would be counted
  // as well.
  for (auto& e : std::filesystem::recursive_directory_iterator(dir.path()))
    if (e.path().filename() == "PlayerPrefs.txt") ++entries;
  EXPECT_EQ(entries, 0u);
}

TEST_F(SettingsStore, RestoreSpecialDirCleansFirstAndChecksTheAsset) {
  P::SetInt("autosave", 1);
  // A missing asset is logged and then reported as an invalid argument, but the old save keys are
  // already gone by then.
  EXPECT_THROW(P::RestoreSpecialDir(P::AssetKind::Missing), std::invalid_argument);
  EXPECT_FALSE(P::HasKey("autosave")) << "cleaned whatever follows";
  EXPECT_TRUE(log.contains("MyPlayerPrefs RestoreSpecialDir asset == null"));
  EXPECT_TRUE(log.contains("MyPlayerPrefs RestoreSpecialDir ta111 == null"));
  // An asset that exists but is not text counts as a failed cast, so callers see a different
  // exception than for a missing one.
  EXPECT_THROW(P::RestoreSpecialDir(P::AssetKind::Other), tessar::PrefsCastError);
  EXPECT_TRUE(log.contains("MyPlayerPrefs RestoreSpecialDir ta == null"));
  log.clear();
  // The record itself is well formed but far below 1000 bytes. The size limit therefore holds for
  // text passed in directly too, and gives false instead of an exception.
  EXPECT_FALSE(P::RestoreSpecialDir(P::AssetKind::Text, record(P::TagInt(), "save_a", "1")));
  EXPECT_TRUE(log.contains("MyPlayerPrefs RestoreSpecialDir asset != null"));
  EXPECT_TRUE(log.contains("MyPlayerPrefs RestoreSpecialDir ta != null"));
  EXPECT_FALSE(P::HasKey("save_a"));
}
