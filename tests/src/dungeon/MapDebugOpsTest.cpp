// The map maker's debug operations scripts may call: the room-count table read from two texts,
// and the test records written into the user data folder.
#include <gtest/gtest.h>

#include <map>

#include <nlohmann/json.hpp>

#include "engine/platform/Paths.h"
#include "DungeonFixture.h"

using namespace tessar;

namespace {
// Drives the map maker's debug operations through Lua and checks the table, the log and the file
// they leave behind. testSplit pairs each room type in one text with a "low,high" range in the
// other and stores a drawn count in m_MapInfo, which persists between calls, so tests clear it
// themselves. TestJson writes four linked records into the user data folder, and a failed write
// must end in the log.
class MapDebugOpsTest : public dungeon_testing::DungeonTest {};
}  // namespace

TEST_F(MapDebugOpsTest, SplitKeepsWholePiecesAndSkipsTheRestWithAReason) {
  // Ranges with equal bounds, such as "7,7", leave one possible draw, so the expected counts are
  // exact. A space before a number is accepted, and a type without a range is reported with an
  // empty second text. An upper bound of 2147483647 is refused, while 2147483646 is the largest
  // accepted here.
  struct Case {
    const char* types;
    const char* numbers;
    std::map<int32_t, int32_t> expected;
    const char* error;  // "" when nothing is skipped
  } cases[] = {
      {"1;2; 3", "2,2;7,7;9,9", {{1, 2}, {2, 7}, {3, 9}}, ""},
      {"4;4", "1,1;2,2", {{4, 1}}, "room type 4 given twice; the later one is skipped"},
      {"x;5", "1,1;3,3", {{5, 3}}, "piece 0 (\"x\", \"1,1\") is not whole numbers; skipped"},
      {"1.5;5", "1,1;3,3", {{5, 3}}, "piece 0 (\"1.5\", \"1,1\") is not whole numbers; skipped"},
      {"6;7", "a,2;4,4", {{7, 4}}, "piece 0 (\"6\", \"a,2\") is not whole numbers"},
      {"6;7", "1;4,4", {{7, 4}}, "piece 0 (\"6\", \"1\") is not whole numbers"},
      {"6;7", "1,2,3;4,4", {{7, 4}}, "piece 0 (\"6\", \"1,2,3\") is not whole numbers"},
      {"6;7", "1,2.5;4,4", {{7, 4}}, "piece 0 (\"6\", \"1,2.5\") is not whole numbers"},
      {"1;2", "3,3", {{1, 3}}, "piece 1 (\"2\", \"\") is not whole numbers"},
      {"8;9", "1,2147483647;2,2", {{9, 2}}, "piece 0 (\"8\", \"1,2147483647\") is out of range"},
      {"8", "2147483646,2147483646", {{8, 2147483646}}, ""},
  };
  setGlobal("maker", maker);
  for (const Case& c : cases) {
    // Keys already held are not drawn again, so entries left from the previous case would hide
    // this one's result.
    maker->m_MapInfo.clear();
    log.clear();
    lua(std::string("maker:testSplit(3, 5, '") + c.types + "', '" + c.numbers + "')");
    EXPECT_EQ(maker->m_MapLayer, 3);
    EXPECT_EQ(maker->m_MapStyle, 5);
    EXPECT_EQ(maker->m_MapInfo, c.expected) << c.types << " / " << c.numbers;
    // Tests the first character: an empty text means the case must log nothing from testSplit.
    if (*c.error) {
      EXPECT_TRUE(log.contains(engine::LogKind::Error, std::string("[MapMaker] testSplit() error: ") + c.error))
          << c.types << " / " << c.numbers;
    } else {
      EXPECT_FALSE(log.contains(engine::LogKind::Error, "testSplit")) << c.types << " / " << c.numbers;
    }
  }
  // A range draws within both bounds; a key already held from an earlier call stays as it was.
  for (int i = 0; i < 50; ++i) {
    // Without this the first draw would stay for all 50 rounds and the bounds would be tried once.
    maker->m_MapInfo.clear();
    lua("maker:testSplit(1, 1, '10', '2,4')");
    ASSERT_EQ(maker->m_MapInfo.count(10), 1u);
    EXPECT_GE(maker->m_MapInfo[10], 2);
    EXPECT_LE(maker->m_MapInfo[10], 4);
  }
  // 99 lies outside the range 2 to 4, so a redraw of key 10 could not go unnoticed.
  maker->m_MapInfo = {{10, 99}};
  lua("maker:testSplit(1, 1, '10;11', '2,4;5,5')");
  EXPECT_EQ(maker->m_MapInfo, (std::map<int32_t, int32_t>{{10, 99}, {11, 5}}));
}

TEST_F(MapDebugOpsTest, TestRecordsAreWrittenIntoTheUserDataFolder) {
  namespace fs = std::filesystem;
  const fs::path file = fs::path(engine::Paths::userData()) / "TestJson.json";
  setGlobal("maker", maker);
  lua("maker:TestJson()");
  ASSERT_TRUE(fs::exists(file));
  nlohmann::json nodes = nlohmann::json::parse(testing_support::readFile(file));
  ASSERT_TRUE(nodes.is_array());
  ASSERT_EQ(nodes.size(), 4u);
  // The first record, 10001, is the root with parent -1, and the other three name it as their
  // parent.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(nodes[i]["NodeId"], 10001 + i);
  EXPECT_EQ(nodes[0]["m_Parent"], -1);
  EXPECT_EQ(nodes[0]["m_children"], (nlohmann::json{10002, 10003, 10004}));
  for (int i = 1; i < 4; ++i) EXPECT_EQ(nodes[i]["m_Parent"], 10001);
  EXPECT_FALSE(log.contains(engine::LogKind::Error, "TestJson"));

  // A folder that cannot be written is logged; nothing is thrown into the script.
  const std::string saved = engine::Paths::userData();
  // A plain file stands where the folder should be, so no file can be created beneath it.
  testing_support::writeFile(fs::path(saved) / "plain", "a file, not a folder");
  engine::Paths::setUserData((fs::path(saved) / "plain").string());
  // Restores the folder when the test's scope ends, including an early return from a failed
  // assertion.
  testing_support::OnExit restore([&] { engine::Paths::setUserData(saved); });
  lua("maker:TestJson()");
  EXPECT_TRUE(log.contains(engine::LogKind::Error, "[MapMaker] TestJson() error: cannot write"));
}
