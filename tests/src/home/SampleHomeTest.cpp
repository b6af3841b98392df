// The sample home: its scene, cell, models and scripts restore the stored rows (one on a taken
// spot, one monster without a spot), and a scripted drag moves the mine.
#include <gtest/gtest.h>

#include "engine/assets/Resources.h"
#include "engine/core/World.h"
#include "engine/data/Template.h"
#include "engine/platform/Paths.h"
#include "support/home/HomeFixture.h"

using namespace tessar;
using engine::SceneObject;
using engine::Vec2;
using engine::Vec3;
using testing_support::readFile;
using testing_support::sourceDir;
using testing_support::stepFrames;

namespace {

// Runs the shipped sample content end to end. SetUp starts Lua with the sample's scripts, builds
// the scene from its JSON and hands the scene's own managers to the fixture's fields, which its
// input and grid helpers work on. The tests then wait until entity 4 exists and compare the
// entities, the grid's owners and what the Lua scripts noted down. The order in SetUp is fixed:
// the registry calls Lua as soon as it is created, so the scripts must be loaded before the scene.
class SampleHomeTest : public home_testing::HomeTest {
 protected:
  void SetUp() override {
    HomeTest::SetUp();
    engine::Paths::setPackage((sourceDir() / "content/assets").string());
    std::vector<std::pair<std::string, std::string>> scripts;
    for (const char* f : {"LuaObjGenerate", "EntityManagerLua", "HomeEntityCtrl"})
      scripts.push_back({std::string("lua/Home/") + f + ".lua",
                         readFile(sourceDir() / "content/files/lua/Home" / (std::string(f) + ".lua"))});
    // The modules are read while the host starts, from the user data folder like the game's scripts.
    startLua("function Init()\n  Util.DoFile('Home/LuaObjGenerate.lua')\n  Util.DoFile('Home/EntityManagerLua.lua')\n"
             "  Util.DoFile('Home/HomeEntityCtrl.lua')\nend\nfunction Main() end\nfunction OnUpdateFrame() end\n",
             scripts);
    engine::Scene* scene = engine::World::get().createScene("Home");
    std::string error;
    auto doc = nlohmann::json::parse(readFile(sourceDir() / "content/scenes/Home.json"));
    // Names in the scene are resolved through Resources, which needs the package path set above.
    ASSERT_TRUE(engine::buildScene(doc, scene, [](const std::string& n) { return engine::Resources::load(n); }, &error))
        << error;
    // The scene creates the managers itself, so they are fetched here in place of a buildHome
    // call.
    grid = GridManager::Instance();
    registry = HomeEntityManager::Instance();
    input = HomeInputCtrl::Instance();
    ASSERT_TRUE(grid && registry && input);
    camera = input->getComponent<engine::Camera>();
    cameraObj = input->sceneObject();
    gridObj = grid->sceneObject();
  }
  // Evaluates one Lua expression and gives its first result as text, so numbers are compared as
  // strings.
  std::string luaText(const std::string& expr) { return lua("return " + expr)[0].toText(); }
};

TEST_F(SampleHomeTest, TheStoredRowsAreRestoredAndTheTakenSpotAndTheMonsterReported) {
  ASSERT_TRUE(stepUntil([&] { return registry->GetEntityById(4) != nullptr; }, 200));
  // The relocation is reported to Lua later than the entity appears, so a few more frames are
  // needed before the list is read.
  stepFrames(3);
  HomeEntity* tower = registry->GetEntityById(1);
  HomeEntity* mine = registry->GetEntityById(2);
  HomeEntity* moved = registry->GetEntityById(3);
  HomeEntity* monster = registry->GetEntityById(4);
  ASSERT_TRUE(tower && mine && moved && monster);
  EXPECT_EQ(registry->GetCrystal(), tower);
  EXPECT_EQ(std::pair(tower->m_GridX, tower->m_GridZ), std::pair(18, 18));
  EXPECT_EQ(std::pair(mine->m_GridX, mine->m_GridZ), std::pair(4, 4));
  // The mine covers 3 x 3 cells from (4, 4), so columns and rows 4 to 6; the stored spot (5, 5)
  // falls inside them.
  EXPECT_EQ(std::pair(moved->m_GridX, moved->m_GridZ), std::pair(0, 0)) << "off the mine's cells to the first free spot";
  EXPECT_TRUE(log.contains("OnCreated() error: restore entity position error, m_GridX:5  m_GridZ:5"));
  // The monster's spot is told at once, the relocation after the frame it was made in.
  EXPECT_EQ(luaText("EntityManagerLua.moved[1]"),
            "4 " + std::to_string(monster->m_GridX) + " " + std::to_string(monster->m_GridZ));
  EXPECT_EQ(luaText("EntityManagerLua.moved[2]"), "3 0 0");
  // Entities that got their stored spot are not reported, so the tower and the mine add nothing.
  EXPECT_EQ(luaText("#EntityManagerLua.moved"), "2");
  EXPECT_TRUE(monster->m_IsPlaced);
  // The monster's spot is read from the entity itself, as its row names none.
  EXPECT_EQ(owner(monster->m_GridX, monster->m_GridZ), 4);
  EXPECT_EQ(luaText("HomeEntityCtrl[2].entity.m_Uniid"), "2") << "each entity has its Lua controller";
  // The grid lines of the 40 x 40 floor.
  auto* lines = gridObj->findChild("Lines")->getComponent<engine::LineRenderer>();
  // 41 column lines and 41 row lines of two points each and one point for the way back: 82 + 1 +
  // 82.
  EXPECT_EQ(lines->positionCount(), 165);
}

TEST_F(SampleHomeTest, AScriptedTapAndDragMoveTheMine) {
  ASSERT_TRUE(stepUntil([&] { return registry->GetEntityById(4) != nullptr; }, 200));
  stepFrames(3);
  HomeEntity* mine = registry->GetEntityById(2);
  // The tap comes first because the drag needs a selected entity.
  tap(worldAt(mine->sceneObject()->position()));
  EXPECT_EQ(mine->m_ClickStatus, HBS_SELECTED);
  EXPECT_EQ(luaText("HomeEntityCtrl[2].taps"), "1");
  EXPECT_EQ(luaText("HomeEntityCtrl[2].selected"), "1");
  press(worldAt(mine->sceneObject()->position()));
  // The target is the centre of the 3 x 3 footprint at (10, 10), which is (11.5, 0, -11.5); the
  // pointer gets there in two moves by way of the midpoint.
  Vec3 target = grid->GetPositionGrid(10, 10, 3, 3);
  moveTo(worldAt((mine->sceneObject()->position() + target) * 0.5f));
  moveTo(worldAt(target));
  release(worldAt(target));
  EXPECT_EQ(std::pair(mine->m_GridX, mine->m_GridZ), std::pair(10, 10));
  // (11, 11) is the middle of the new footprint and (5, 5) that of the old one, so the move both
  // takes and frees cells.
  EXPECT_EQ(owner(11, 11), 2);
  EXPECT_EQ(owner(5, 5), -2);
  // Reads the last entry, since the restore has already put its own reports in the list.
  EXPECT_EQ(luaText("EntityManagerLua.moved[#EntityManagerLua.moved]"), "2 10 10");
}

}  // namespace
