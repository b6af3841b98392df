#pragma once
// The battle fixture with the sample dungeon content packed in (room layouts, spawn assets, room
// and door templates of "ForgottenRuins", the Lua map table), a map maker with its loader on the
// object "MapMaker" known to the battle, and the fake modules answering what the map maker asks:
// "Battle.InitMapMakeInfo" fills the battle's test generator from the map table like the sample.
//
//   ASSERT_TRUE(load(1));             // map 1 built through the whole chain
//   EXPECT_EQ(callCount("Battle.CreateMonster"), 1);
#include <filesystem>
#include <functional>

#include "engine/core/SceneObject.h"
#include "src/core/MyPlayerPrefs.h"
#include "src/dungeon/MapMaker.h"
#include "support/battle/BattleFixture.h"

namespace dungeon_testing {

class DungeonTest : public battle_testing::BattleTest {
 protected:
  void addContent(const std::filesystem::path& c) override {
    namespace fs = std::filesystem;
    const fs::path src = testing_support::sourceDir() / "content";
    auto copy = [&](const fs::path& rel) {
      fs::create_directories((c / rel).parent_path());
      fs::copy(src / rel, c / rel, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    };
    copy("assets/Config");
    copy("assets/Arts/Level");
    copy("files/lua/Battle");
    copy("assets/UI/Battle/UIDoor.json");
    copy("assets/Arts/FX/Prefab/map");
    copy("assets/Test");
    copy("assets/Shaders");
    // Entries of the wrong kind for the load's checks.
    testing_support::writeFile(c / "assets/Config/Design/Level/Room/Test/NotASpawn.json",
                               R"({"kind":"template","root":{"name":"NotASpawn"}})");
    testing_support::writeFile(c / "assets/Config/Design/Level/Room/Test/NoLayout.json",
                               R"({"kind":"data","class":"DataRoom","fields":{"m_mapRoomPath":"Test/Nowhere"}})");
  }

  void SetUp() override {
    BattleTest::SetUp();
    if (HasFatalFailure()) return;
    tessar::MyPlayerPrefs::Clear();
    lua(R"(
      MapInfo = require("Battle.MapInfo")
      Fake.returns["Battle.InitMapMakeInfo"] = function(id) MapInfo.Fill(LevelBattle.getInstance().m_mapMaker2, id) end
      Fake.returns["Table.GetRoomInfoById"] = function(maker, id) return { room_condition = "3,1" } end
      Fake.returns["Battle.getConsumeTili"] = { 0 }
      GameMain.GetSystemTime = function() return Fake.systemTime end
    )");
    makerObj = engine::SceneObject::create("MapMaker");
    makerObj->addComponent<tessar::AssetLoader>();
    maker = makerObj->addComponent<tessar::MapMaker>();
    battle->m_mapMaker = maker;
  }

  void TearDown() override {
    tessar::MyPlayerPrefs::Clear();
    BattleTest::TearDown();
  }

  // Fills the three lists from the sample map table.
  void fill(tessar::MapMakerBase* m, int mapId) {
    setGlobal("maker", m);
    ASSERT_TRUE(lua("return MapInfo.Fill(maker, " + std::to_string(mapId) + ")")[0].asBool());
  }
  // Fills, loads and steps until the load's callback ran; false when it never did.
  bool load(int mapId, int limit = 400) {
    fill(maker, mapId);
    int before = built;
    maker->LoadMap([this] { ++built; });
    return stepUntil([&] { return built > before; }, limit);
  }
  // Steps until the map maker's batches and timer are through or the limit is reached.
  void settleLoad(int frames = 60) {
    for (int i = 0; i < frames; ++i) stepAndWait();
  }

  engine::SceneObject* makerObj = nullptr;
  tessar::MapMaker* maker = nullptr;
  int built = 0;
};

}  // namespace dungeon_testing
