// Home entities on a real grid: placement by kind and creation type, the relocation report, no
// room, the placed flag, taps, drags and drops by injected touches, the overlay and the windows.
#include <gtest/gtest.h>

#include "engine/render/Renderer.h"
#include "src/core/UIController.h"
#include "src/home/HomeSmall.h"
#include "support/home/HomeFixture.h"

using namespace tessar;
using engine::SceneObject;
using engine::Vec2;
using engine::Vec3;
using testing_support::stepFrames;

namespace {

const char* kHouse = "JiaYuan/Entity/house";
const char* kTower = "JiaYuan/Entity/jycj_dxgt_01";
const char* kMonster = "JiaYuan/Entity/monster";

class EntityTest : public home_testing::HomeTest {
 protected:
  void SetUp() override {
    HomeTest::SetUp();
    writeModel(kHouse);
    writeModel(kMonster, false);
  }
  // Reads the first overlay piece as a sample for the whole footprint. The entity needs at least
  // one piece, since at(0) throws on an empty list.
  engine::Color overlayColor(HomeEntity* e) {
    return e->m_AroundList.at(0)->getComponent<engine::Renderer>()->sharedMaterial()->getColor("_Color");
  }
  // Collects the indices in ascending order, so the result compares directly with rect(). A cell
  // counts when it is in use and carries the id, so an id left on a freed cell is not taken for
  // ownership.
  std::vector<int> cellsOf(int uniid) {
    std::vector<int> out;
    for (int i = 0; i < grid->m_GridCount; ++i)
      if (auto* g = grid->cellAt(i); g && g->m_IsUsed && g->m_Uniid == uniid) out.push_back(i);
    return out;
  }
  // Lists a footprint's cell indices row by row, x + z * W, in the order cellsOf() gives them. For
  // example rect(2, 3, 3, 3, 20) is 62, 63, 64, 82, 83, 84, 102, 103, 104.
  static std::vector<int> rect(int x, int z, int w, int h, int W) {
    std::vector<int> out;
    for (int r = z; r < z + h; ++r)
      for (int c = x; c < x + w; ++c) out.push_back(c + r * W);
    return out;
  }
};

TEST_F(EntityTest, RestoredBuildingsKeepAFreeSpotAndMoveOffATakenOneReportingAfterTheFrame) {
  buildHome(sized(20, 20));
  HomeEntity* a = restore(kHouse, HBT_MARKET, 1, 2, 3, 3, 3);
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(a->m_IsPlaced);
  EXPECT_EQ(cellsOf(1), rect(2, 3, 3, 3, 20));
  EXPECT_EQ(a->m_ClickStatus, HBS_UNSELECTED);
  EXPECT_EQ(a->m_SelectUIName, "Home/EntitySelected2");
  EXPECT_EQ(a->m_AroundList.size(), 9u);
  // The object stands at the centre of its footprint: x is 2 + 3 / 2 = 3.5, and z is -(3 + 3 / 2)
  // = -4.5 because grid rows run toward negative z.
  EXPECT_NEAR(a->sceneObject()->position().x, 3.5f, 1e-4);
  EXPECT_NEAR(a->sceneObject()->position().z, -4.5f, 1e-4);
  EXPECT_NEAR(a->sceneObject()->position().y, 0.05f + 0.15f, 1e-4) << "on the floor cell, raised";
  EXPECT_TRUE(callsOf("OnModifyEnityPos").empty());
  EXPECT_EQ(callsOf("GenerateObj"), (std::vector<std::string>{"GenerateObj Home.HomeEntityCtrl entity1"}));

  // The next one's stored spot overlaps the first: moved to the first free spot, told once after its frame.
  registry->RestoreEntity(kHouse, HBT_MINE, 2, 100, 1, 0, 0, 3, 4, 2, 2, 1);
  // The entity appears some frames after the request, so the test waits for it. Its 2 by 2
  // footprint at (3, 4) would share columns 3 to 4 and rows 4 to 5 with the first one, which holds
  // columns 2 to 4 and rows 3 to 5.
  stepUntil([&] { return entity(2) != nullptr; }, 30);
  EXPECT_TRUE(log.contains("OnCreated() error: restore entity position error, m_GridX:3  m_GridZ:4"));
  EXPECT_EQ(entity(2)->m_GridX, 0);
  EXPECT_EQ(entity(2)->m_GridZ, 0);
  // The extra frames let the delayed report arrive, and would also show a second one, which the
  // exact list below refuses.
  stepFrames(3);
  EXPECT_EQ(callsOf("OnModifyEnityPos"), (std::vector<std::string>{"OnModifyEnityPos 2 0 0"}));
  EXPECT_EQ(cellsOf(1).size(), 9u) << "the first keeps its cells";
}

TEST_F(EntityTest, MonstersTheTowerAndHandPlacedBuildings) {
  buildHome(sized(20, 20));
  ASSERT_NE(restore(kHouse, HBT_MARKET, 1, 3, 4, 2, 2), nullptr);
  // A stored monster spot is taken as it is, even on used cells; (0, 0) means "anywhere".
  HomeEntity* m1 = restore(kMonster, HBT_MONSTER, 10, 3, 4, 1, 1);
  ASSERT_NE(m1, nullptr);
  EXPECT_EQ(std::pair(m1->m_GridX, m1->m_GridZ), std::pair(3, 4));
  EXPECT_EQ(owner(3, 4), 1) << "the building keeps its cell";
  EXPECT_TRUE(m1->m_IsPlaced);
  EXPECT_EQ(m1->sceneObject()->localScale(), Vec3(4));
  EXPECT_NE(m1->getComponent<HomeMonsterPlayAI>(), nullptr);
  HomeEntity* m2 = restore(kMonster, HBT_GIFT_BAG, 11, 0, 0, 1, 1);
  ASSERT_NE(m2, nullptr);
  // The expected text is built from the monster's own cell, so the test does not depend on which
  // free spot was picked.
  EXPECT_EQ(callsOf("OnModifyMonsterPos"), (std::vector<std::string>{"OnModifyMonsterPos 11 " + std::to_string(m2->m_GridX) +
                                                                      " " + std::to_string(m2->m_GridZ)}));
  EXPECT_EQ(owner(m2->m_GridX, m2->m_GridZ), 11);

  // The tower's columns and rows 2 to 4 overlap building 1 at (3, 4) and (4, 4). An ordinary
  // building would be moved away from there, so keeping (2, 2) shows that the check is skipped.
  HomeEntity* tower = restore(kTower, HBT_CRYSTAL_TOWER, 20, 2, 2, 3, 3);
  ASSERT_NE(tower, nullptr);
  EXPECT_EQ(registry->GetCrystal(), tower);
  EXPECT_EQ(tower->m_SelectUIName, "Home/EntitySelected1");
  EXPECT_EQ(std::pair(tower->m_GridX, tower->m_GridZ), std::pair(2, 2)) << "no free check for the tower";

  // By hand: the first free spot, the camera pans to it and the creation window opens.
  Vec3 camBefore = cameraObj->position();
  HomeEntity* h = createByHand(kHouse, HBT_LOBBY, 30, 2, 2);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(registry->m_GlobalStatus, HGS_CREATING);
  EXPECT_EQ(h->m_ClickStatus, HBS_ON_CREATE);
  EXPECT_NE(cameraObj->position(), camBefore);
  // The window is not there as soon as the entity is created, so its name and its link to the
  // entity are read after a wait.
  ASSERT_TRUE(stepUntil([&] { return h->m_UiObj.get() != nullptr; }, 20));
  EXPECT_EQ(h->m_UiObj->name(), "UI/Home/EntitySelected3");
  EXPECT_EQ(h->m_UiObj->getComponent<UIEntitySelectCtrl>()->m_CurEntity.get(), h);
}

TEST_F(EntityTest, NoRoomOrARefusedFootprintLeavesTheEntityUnplacedAndItFreesNothing) {
  buildHome(sized(6, 6));
  // Two footprints of 6 by 3 fill all 36 cells of the 6 by 6 grid, which leaves no spot for the 2
  // by 2 building below.
  ASSERT_NE(restore(kHouse, HBT_MARKET, 1, 0, 0, 6, 3), nullptr);
  ASSERT_NE(restore(kHouse, HBT_MARKET, 2, 0, 3, 6, 3), nullptr);
  clearCalls();
  // No room anywhere.
  HomeEntity* none = createByHand(kHouse, HBT_LOBBY, 3, 2, 2);
  ASSERT_NE(none, nullptr);
  EXPECT_TRUE(log.contains("Start () can not find the free grids!"));
  EXPECT_FALSE(none->m_IsPlaced);
  EXPECT_TRUE(callsOf("GenerateObj").empty()) << "no Lua controller";
  // A tower whose stored footprint reaches past the grid: kept where its data puts it, no cells.
  HomeEntity* tower = restore(kTower, HBT_CRYSTAL_TOWER, 4, 4, 4, 3, 3);
  ASSERT_NE(tower, nullptr);
  EXPECT_FALSE(tower->m_IsPlaced);
  EXPECT_EQ(cellsOf(4).size(), 0u);
  EXPECT_EQ(cellsOf(1).size(), 18u);
  EXPECT_FALSE(tower->OnDrag(Vec3(cellAt(1, 1), 0)));
  // Removing, renaming or dropping it touches nobody's cells.
  tower->UpdateUniid(1);
  tower->OnDealDown();
  tower->sceneObject()->setPosition(Vec3(1, 0, -1));
  tower->OnDealUp();
  EXPECT_EQ(cellsOf(1).size(), 18u);
  registry->RemoveEntityByUniid(1);  // the first entity 1 in the list is the real one
  EXPECT_EQ(cellsOf(1).size(), 0u);
  // Building 2 is the one still holding cells at this point, so its 18 cells show that destroying
  // the unplaced tower frees nothing.
  tower->DoDestroy();
  EXPECT_EQ(cellsOf(2).size(), 18u);
}

TEST_F(EntityTest, TapsSelectUnselectAndCallLuaByStatus) {
  buildHome(sized(20, 20));
  HomeEntity* a = restore(kHouse, HBT_MARKET, 1, 2, 2, 3, 3);
  HomeEntity* b = restore(kHouse, HBT_MINE, 2, 10, 10, 3, 3);
  ASSERT_TRUE(a && b);
  clearCalls();
  tap(worldAt(a->sceneObject()->position()));
  EXPECT_EQ(a->m_ClickStatus, HBS_SELECTED);
  ASSERT_TRUE(stepUntil([&] { return a->m_UiObj.get() != nullptr; }, 20));
  EXPECT_EQ(a->m_UiObj->localPosition(), Vec3(0, -320, 0));
  tap(worldAt(b->sceneObject()->position()));
  EXPECT_EQ(a->m_ClickStatus, HBS_UNSELECTED) << "a tap on another entity unselects the rest";
  EXPECT_EQ(b->m_ClickStatus, HBS_SELECTED);
  tap(cellAt(18, 1));  // empty ground
  EXPECT_EQ(b->m_ClickStatus, HBS_UNSELECTED);
  EXPECT_EQ(calls()[0], "OnClick 1");

  // In these two states a tap goes to a Lua function of its own and leaves the status alone,
  // instead of selecting the entity.
  struct Case {
    HOME_CLICK_STATUS status;
    const char* call;
  } cases[] = {{HBS_RESULT, "OnClickMine 2"}, {HBS_HAS_TIP, "OnClickTips 2"}};
  for (auto& c : cases) {
    b->m_ClickStatus = c.status;
    clearCalls();
    tap(worldAt(b->sceneObject()->position()));
    // The text before the first space is the function's name: "OnClickMine 2" is looked up as
    // "OnClickMine". The whole text is then compared, so the id must match and the call must come
    // exactly once.
    EXPECT_EQ(callsOf(std::string(c.call).substr(0, std::string(c.call).find(' '))), std::vector<std::string>{c.call});
    EXPECT_EQ(b->m_ClickStatus, c.status);
  }
  // In creation mode a tap only runs the entity's own callback.
  registry->m_GlobalStatus = HGS_CREATING;
  // Starting from unselected makes a wrongly applied selection visible after the tap.
  a->m_ClickStatus = HBS_UNSELECTED;
  clearCalls();
  tap(worldAt(a->sceneObject()->position()));
  EXPECT_EQ(calls(), std::vector<std::string>{"OnClick 1"});
  EXPECT_EQ(a->m_ClickStatus, HBS_UNSELECTED);
  // A press held still past 0.2 s is no tap.
  registry->m_GlobalStatus = HGS_NORMAL;
  press(worldAt(a->sceneObject()->position()));
  hold(8);
  release(worldAt(a->sceneObject()->position()));
  EXPECT_EQ(a->m_ClickStatus, HBS_UNSELECTED);
}

TEST_F(EntityTest, DragsMoveSnappedTurnRedOverAnotherAndStopAtTheEdgeThenDrop) {
  buildHome(sized(20, 20));
  HomeEntity* a = restore(kHouse, HBT_MARKET, 1, 2, 2, 3, 3);
  HomeEntity* b = restore(kHouse, HBT_MINE, 2, 8, 2, 3, 3);
  ASSERT_TRUE(a && b);
  tap(worldAt(a->sceneObject()->position()));
  ASSERT_EQ(a->m_ClickStatus, HBS_SELECTED);
  clearCalls();
  Vec3 cam = cameraObj->position();
  // A drag to a spot off the cell lattice snaps the footprint onto cells.
  press(worldAt(a->sceneObject()->position()));
  moveTo(worldAt(Vec3(6.3f, 0, -4.2f)));
  EXPECT_EQ(a->m_ClickStatus, HBS_DRAG);
  EXPECT_EQ(cameraObj->position(), cam) << "the entity took the drag";
  Vec3 p = a->sceneObject()->position();
  // A footprint three cells wide is centred on the middle of a cell, so a snapped centre ends in
  // .5. Subtracting the floor works for negative z too: -4.5 - (-5) = 0.5.
  EXPECT_NEAR(p.x - std::floor(p.x), 0.5f, 1e-3);
  EXPECT_NEAR(p.z - std::floor(p.z), 0.5f, 1e-3);
  EXPECT_EQ(overlayColor(a), (engine::Color{0, 1, 0, 1}));
  // Over the other entity: red; past the grid edge: the step does nothing.
  moveTo(worldAt(b->sceneObject()->position()));
  EXPECT_EQ(overlayColor(a), (engine::Color{1, 0, 0, 1}));
  Vec3 before = a->sceneObject()->position();
  // A centre at x = 19.5 would span 18 to 21 on a grid that ends at 20. The step is refused, so
  // the entity is still over the other one when it is released below.
  moveTo(worldAt(Vec3(19.5f, 0, -10.5f)));
  EXPECT_EQ(a->sceneObject()->position(), before);
  // Dropped on the other entity: back where it started, green, cells unchanged.
  release(worldAt(Vec3(19.5f, 0, -10.5f)));
  EXPECT_NEAR(a->sceneObject()->position().x, 3.5f, 1e-4);
  EXPECT_EQ(overlayColor(a), (engine::Color{0, 1, 0, 1}));
  EXPECT_EQ(cellsOf(1), rect(2, 2, 3, 3, 20));
  EXPECT_TRUE(callsOf("OnModifyEnityPos").empty());
  EXPECT_FALSE(grid->cellAt(0)->m_Render->enabled()) << "the grid is hidden again";

  // Onto free cells: the footprint moves and Lua hears the new cell.
  press(worldAt(a->sceneObject()->position()));
  moveTo(worldAt(Vec3(3.5f, 0, -12.5f)));
  release(worldAt(Vec3(3.5f, 0, -12.5f)));
  // The new cell follows from the centre less half the footprint: 3.5 - 1.5 = 2 for x and 12.5 -
  // 1.5 = 11 for z.
  EXPECT_EQ(std::pair(a->m_GridX, a->m_GridZ), std::pair(2, 11));
  EXPECT_EQ(cellsOf(1), rect(2, 11, 3, 3, 20));
  EXPECT_EQ(callsOf("OnModifyEnityPos"), std::vector<std::string>{"OnModifyEnityPos 1 2 11"});
  EXPECT_EQ(a->m_ClickStatus, HBS_DRAG) << "a drop keeps the status";

  // A drag on an unselected entity pans the camera.
  b->m_ClickStatus = HBS_UNSELECTED;
  cam = cameraObj->position();
  press(worldAt(b->sceneObject()->position()));
  moveTo(worldAt(b->sceneObject()->position()) + Vec2(10, 0));
  release(worldAt(b->sceneObject()->position()) + Vec2(10, 0));
  EXPECT_NE(cameraObj->position(), cam);
  EXPECT_EQ(cellsOf(2), rect(8, 2, 3, 3, 20));
}

TEST_F(EntityTest, ShortDropsChangeNothingAndRefusedFootprintsAreUndone) {
  buildHome(sized(20, 20));
  HomeEntity* a = restore(kHouse, HBT_MARKET, 1, 2, 2, 3, 3);
  ASSERT_NE(a, nullptr);
  a->m_ClickStatus = HBS_SELECTED;
  clearCalls();
  a->OnDealDown();
  // The drop handlers are called directly here, so no drag step snaps the position first. A shift
  // of 0.1 leaves the footprint on its old cells, and the drop neither moves them nor reports.
  a->sceneObject()->setPosition(a->sceneObject()->position() + Vec3(0.1f, 0, 0));
  a->OnDealUp();
  EXPECT_EQ(cellsOf(1), rect(2, 2, 3, 3, 20));
  EXPECT_TRUE(callsOf("OnModifyEnityPos").empty());
  // Moved (by a script) so the footprint would reach past the right edge: undone, the old cells stay.
  Vec3 start = a->sceneObject()->position();
  // This call comes before the move because the drop goes back to the place held when the press
  // began. The position set next spans x from 18 to 21, past the edge at 20.
  a->OnDealDown();
  a->sceneObject()->setPosition(Vec3(19.5f, start.y, -3.5f));
  a->OnDealUp();
  EXPECT_EQ(a->sceneObject()->position(), start);
  EXPECT_EQ(cellsOf(1), rect(2, 2, 3, 3, 20));
  EXPECT_EQ(std::pair(a->m_GridX, a->m_GridZ), std::pair(2, 2));
  EXPECT_TRUE(callsOf("OnModifyEnityPos").empty());
}

TEST_F(EntityTest, OneCellFootprintsSnapOnTheirOnlyPieceAndUniidChangesMoveTheCells) {
  buildHome(sized(10, 10));
  HomeEntity* a = restore(kHouse, HBT_MARKET, 1, 1, 1, 1, 1);
  ASSERT_NE(a, nullptr);
  a->m_ClickStatus = HBS_SELECTED;
  press(worldAt(a->sceneObject()->position()));
  // The point (5.2, -6.3) lies in column 5 and row 6, whose centre is (5.5, -6.5). The cell's
  // index is 5 + 6 * 10 = 65.
  moveTo(worldAt(Vec3(5.2f, 0, -6.3f)));
  Vec3 p = a->sceneObject()->position();
  EXPECT_NEAR(p.x, 5.5f, 1e-3);
  EXPECT_NEAR(p.z, -6.5f, 1e-3);
  EXPECT_FALSE(log.contains("null == ceobj"));
  release(worldAt(Vec3(5.2f, 0, -6.3f)));
  EXPECT_EQ(cellsOf(1), std::vector<int>{5 + 6 * 10});

  // Creation mode is set first so that the return to normal can be seen. A successful change of id
  // ends it, while the failed one further down leaves it on.
  registry->m_GlobalStatus = HGS_CREATING;
  registry->UpdateEntityUniid(1, 9);
  EXPECT_EQ(registry->m_GlobalStatus, HGS_NORMAL);
  EXPECT_EQ(cellsOf(9), std::vector<int>{5 + 6 * 10});
  EXPECT_TRUE(cellsOf(1).empty());
  EXPECT_EQ(callsOf("UpdateEntityUniid"), std::vector<std::string>{"UpdateEntityUniid 1 9"});
  registry->m_GlobalStatus = HGS_CREATING;
  // No entity has id 5, so nothing may change apart from the logged error.
  registry->UpdateEntityUniid(5, 9);
  EXPECT_TRUE(log.contains("UpdateEntityUniid() error, can not find the entity, old id:5"));
  EXPECT_EQ(registry->m_GlobalStatus, HGS_CREATING);
}

TEST_F(EntityTest, TheDestructionHookClosesOnlyItsOwnSelectionWindow) {
  buildHome(sized(20, 20));
  // Both are of the same kind and so share one window name. Closing by name alone would take away
  // b's window when a is destroyed.
  HomeEntity* a = restore(kHouse, HBT_MARKET, 1, 2, 2, 3, 3);
  HomeEntity* b = restore(kHouse, HBT_MARKET, 2, 10, 10, 3, 3);
  ASSERT_TRUE(a && b);
  b->SetSelected();
  ASSERT_TRUE(stepUntil([&] { return b->m_UiObj.get() != nullptr; }, 20));
  SceneObject* window = b->m_UiObj.get();
  clearCalls();
  a->DoDestroy();  // a shares the window name but not the window
  stepFrames(1);
  EXPECT_EQ(UIController::getInstance()->m_dicPanel["UI/Home/EntitySelected2"].get(), window);
  // The exact list also fixes the order: the entity is removed by its id before Lua hears that it
  // was destroyed.
  EXPECT_EQ(calls(), (std::vector<std::string>{"RemoveEntityByUniid 1", "Destroyed 1"}));
  b->DoDestroy();
  stepFrames(1);
  // The panel may be gone from the map or remain as an empty reference, and both pass. count()
  // goes first because operator[] would insert a missing key.
  EXPECT_FALSE(UIController::getInstance()->m_dicPanel.count("UI/Home/EntitySelected2") &&
               UIController::getInstance()->m_dicPanel["UI/Home/EntitySelected2"].get());
}

}  // namespace
