// The home grid: the cell build over frames, occupancy and its refusals, the fits, the cell under a
// point, the floor rays, the overlay fade, the grid lines and what Lua sees.
#include <gtest/gtest.h>

#include "engine/data/Layers.h"
#include "engine/render/Renderer.h"
#include "support/home/HomeFixture.h"

using namespace tessar;
using engine::SceneObject;
using engine::Vec3;
using testing_support::stepFrames;

namespace {

// Drives the grid from the cell build to the Lua binding. Each test builds a home through the
// fixture, changes cells through the grid's own calls and reads the result back from the cells,
// the log or the recorded Lua calls. Cells are addressed by column and row, and a cell's id is
// column + row * width, so (12, 7) on the 40-wide grid is 292. Occupancy calls need the cells
// built first, so a test that passes unwaited() steps the frames itself until IsInited. The log is
// cleared before a step whose messages are counted or must be new.
class GridTest : public home_testing::HomeTest {};

TEST_F(GridTest, CellsAreBuiltOverSeventeenFramesThenPlacedHiddenAndTheRegistryIsTold) {
  // With the default build the cells would be ready already and their growth over the frames could
  // not be seen.
  buildHome(unwaited());
  std::vector<size_t> perFrame;
  // The cap of 60 frames ends the loop if the build stalls; the later IsInited assertion then
  // reports it.
  for (int i = 0; i < 60 && !grid->IsInited; ++i) {
    stepFrames(1);
    // A size is recorded when it differs from the last one, so frames that add no cell leave no
    // entry and the list holds one number per growing frame.
    if (perFrame.empty() ? !grid->m_GridList.empty() : grid->m_GridList.size() != perFrame.back())
      perFrame.push_back(grid->m_GridList.size());
  }
  std::vector<size_t> expected;
  // Gives 1, 101, ... 1501, which is sixteen sizes; the next step would be 1601, so the last batch
  // adds 99 cells and ends at 40 * 40 = 1600.
  for (size_t n = 1; n <= 1501; n += 100) expected.push_back(n);
  expected.push_back(1600);
  EXPECT_EQ(perFrame, expected) << "one frame for cell 0, then one per hundred";
  ASSERT_TRUE(grid->IsInited);
  EXPECT_EQ(grid->m_GridCount, 1600);
  SceneObject* c = grid->GetGridObjById(12 + 7 * 40);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->name(), "Grid292");
  // A cell's position is its centre and rows run towards negative z: column 12 gives 12 + 0.5, row
  // 7 gives -(7 + 0.5).
  EXPECT_EQ(c->localPosition(), Vec3(12.5f, 0, -7.5f));
  EXPECT_FALSE(c->getComponent<engine::Renderer>()->enabled()) << "hidden, renderer off";
  EXPECT_TRUE(callsOf("SendHomeInfoMsg").empty()) << "told 0.1 s after the cells are ready, not with them";
  EXPECT_TRUE(stepUntil([&] { return !callsOf("SendHomeInfoMsg").empty(); }, 10));
}

// The search for the first fit goes along the columns before the rows: once (0, 0) to (8, 8) is
// taken, the next 9 x 9 fit is at (9, 0). IsAllFree wants the whole footprint inside the grid and
// unused, and a zero width or height counts as not free.
TEST_F(GridTest, FirstAndRandomFitsAndWholeFootprintFreeChecks) {
  buildHome();
  int x = -1, z = -1;
  EXPECT_TRUE(grid->GetFreeGrids(9, 9, x, z));
  EXPECT_EQ(std::pair(x, z), std::pair(0, 0));
  ASSERT_TRUE(grid->SetUsed(0, 0, 9, 9, 1));
  EXPECT_TRUE(grid->GetFreeGrids(9, 9, x, z));
  EXPECT_EQ(std::pair(x, z), std::pair(9, 0));

  // The edge cases come in pairs: 32 + 9 = 41 is one column too many while 31 + 9 = 40 just fits,
  // and (8, 8) is the last used cell while (9, 9) is the first one clear of the block.
  struct Case {
    int x, z, w, h;
    bool free;
  } cases[] = {
      {32, 0, 9, 9, false},  // column 40 lies outside
      {31, 31, 9, 9, true},  {0, 0, 0, 1, false}, {9, 0, 1, 0, false}, {-1, 10, 2, 2, false},
      {10, -1, 2, 2, false}, {40, 0, 1, 1, false}, {0, 40, 1, 1, false}, {8, 8, 2, 2, false},  // (8, 8) used
      {9, 9, 2, 2, true},
  };
  for (auto& c : cases) EXPECT_EQ(grid->IsAllFree(c.x, c.z, c.w, c.h), c.free) << c.x << "," << c.z << " " << c.w << "x" << c.h;

  // A random fit lies on free cells and follows the seeded source; no fit gives false at (0, 0).
  EXPECT_TRUE(grid->GetFreeGridsByRandom(5, 5, x, z));
  // The spot depends on the random source, so it is checked for being free, not against fixed
  // coordinates.
  EXPECT_TRUE(grid->IsAllFree(x, z, 5, 5));
  // Both start at 7, so reading (0, 0) afterwards proves that the failed search wrote them.
  x = z = 7;
  EXPECT_FALSE(grid->GetFreeGridsByRandom(41, 1, x, z));
  EXPECT_EQ(std::pair(x, z), std::pair(0, 0));
  x = z = 7;
  EXPECT_FALSE(grid->GetFreeGrids(1, 41, x, z));
  EXPECT_EQ(std::pair(x, z), std::pair(0, 0));
}

// A footprint's centre lies half its size from its first cell: 12 + 4.5 = 16.5 and -(7 + 4.5) =
// -11.5. The way back takes the half off again, so it needs the same width and height. Outside the
// grid the sign is lost: x = -2.5 less 0.5 is -3 and comes back as column 3, so a caller cannot
// tell from the id that the point was outside.
TEST_F(GridTest, CellUnderAFootprintCentreInvertsThePositionAndKeepsTheAbsoluteTruncation) {
  buildHome();
  Vec3 c = grid->GetPositionGrid(12, 7, 9, 9);
  EXPECT_EQ(c, Vec3(16.5f, 0, -11.5f));
  EXPECT_EQ(grid->GetGridIdByPos(c, 9, 9), (IntVector2{12, 7}));
  EXPECT_EQ(grid->GetGridIdByPos(grid->GetPositionGrid(0, 0, 1, 1), 1, 1), (IntVector2{0, 0}));
  // Left of and above the grid the truncation is mirrored, as it always was.
  EXPECT_EQ(grid->GetGridIdByPos(Vec3(-2.5f, 0, 3.5f), 1, 1), (IntVector2{3, 4}));
  // Without a size the position is that of a single cell, 3 + 0.5 and -(4 + 0.5).
  EXPECT_EQ(grid->GetPositionGrid(3, 4), Vec3(3.5f, 0, -4.5f));
}

// A rectangle is refused as a whole, even when some of its cells are inside. The right edge needs
// its own check, because column 40 of row 0 has the same id as column 0 of row 1 and would mark a
// valid but wrong cell.
TEST_F(GridTest, RefusedRectanglesMarkNothingAndAnswerNull) {
  buildHome();
  struct Case {
    int x, y, w, h;
    const char* why;
  } cases[] = {
      {40, 0, 1, 1, "first cell past the right edge"}, {0, 40, 1, 1, "first cell past the bottom"},
      {38, 0, 3, 1, "reaching past the right edge (would wrap into the next row)"},
      {0, 38, 1, 3, "reaching past the bottom (ids past the list)"},
      {-1, 0, 2, 2, "negative column"}, {0, -1, 2, 2, "negative row"},
      {0, 0, 0, 1, "zero width"}, {0, 0, 1, 0, "zero height"}, {0, 0, -2, 1, "negative width"},
      {0, 0, 1, -2, "negative height"},
  };
  for (auto& c : cases) {
    log.clear();
    EXPECT_FALSE(grid->SetUsed(c.x, c.y, c.w, c.h, 5)) << c.why;
    EXPECT_FALSE(grid->SetUnused(c.x, c.y, c.w, c.h, 5)) << c.why;
    // Two messages per case, one from SetUsed and one from SetUnused, as both report under the
    // same name; the count relies on the log being cleared for each case.
    EXPECT_EQ(log.count("SetUsedLeftTop() error: x >= m_Width || y >= m_Height, x:" + std::to_string(c.x) + "   y:" +
                        std::to_string(c.y)),
              2)
        << c.why;
    EXPECT_TRUE(usedCells().empty()) << c.why;
  }
}

// An overlap is not a refusal: SetUsed takes the cells it can, leaves the others to their owner
// with a warning, and still answers with the ids of the whole rectangle.
TEST_F(GridTest, OverlapsLeaveAnotherOwnersCellsAndFreeOnlyOwnOnes) {
  buildHome();
  ASSERT_TRUE(grid->SetUsed(2, 2, 2, 2, 7));
  log.clear();
  auto ids = grid->SetUsed(3, 3, 2, 2, 8);  // overlaps (3, 3)
  ASSERT_TRUE(ids);
  // Row 3 starts at 3 * 40 = 120 and row 4 at 160, so columns 3 and 4 give these ids; 123 is in
  // the answer although it stays with 7.
  EXPECT_EQ(*ids, (std::vector<int>{123, 124, 163, 164}));
  EXPECT_EQ(owner(3, 3), 7) << "the first owner keeps its cell";
  EXPECT_EQ(owner(4, 3), 8);
  EXPECT_TRUE(log.contains(engine::LogKind::Warning, "stays with uniid 7"));

  // Freeing 8's footprint leaves 7's cell; a freed cell keeps the uniid and counts as free.
  ASSERT_TRUE(grid->SetUnused(3, 3, 2, 2, 8));
  EXPECT_EQ(owner(3, 3), 7);
  // The owner reads as -2 here while m_Uniid still holds 8, so m_Uniid alone does not tell whether
  // a cell is used.
  EXPECT_EQ(owner(4, 3), -2);
  EXPECT_EQ(grid->cellAt(4 + 3 * 40)->m_Uniid, 8);
  EXPECT_TRUE(grid->IsAllFree(4, 3, 1, 2));
}

TEST_F(GridTest, ErrorAnswersForNegativeIdsUnbuiltCellsAndOutsideRays) {
  buildHome(unwaited());
  // Before the cells exist.
  EXPECT_FALSE(grid->SetUsed(0, 0, 1, 1, 1));
  EXPECT_TRUE(log.contains("SetUsedLeftTop() error: the cells are not built yet"));
  EXPECT_FALSE(grid->IsAllFree(0, 0, 1, 1));
  EXPECT_EQ(grid->GetPositionGrid(1, 1), Vec3(0));
  EXPECT_EQ(grid->GetGridObjById(0), nullptr);
  ASSERT_TRUE(stepUntil([&] { return grid->IsInited; }));

  log.clear();
  // After the build a bad coordinate still gives the zero vector, which lies on the grid's corner
  // and not on a cell centre, so it differs from each valid single-cell position.
  EXPECT_EQ(grid->GetPositionGrid(-1, 2), Vec3(0));
  EXPECT_EQ(grid->GetPositionGrid(2, -1, 3, 3), Vec3(0));
  EXPECT_EQ(grid->GetPositionGrid(40, 0), Vec3(0));
  EXPECT_TRUE(log.contains("GetPositionGrid() error: x >= m_Width || y >= m_Height, x:-1   y:2"));
  EXPECT_TRUE(log.contains("GetPositionGrid() error: x >= m_Width || y >= m_Height, x:40   y:0"));
  EXPECT_EQ(grid->GetGridObjById(-1), nullptr);
  EXPECT_EQ(grid->GetGridObjById(1600), nullptr);

  // Upward floor rays find the cell above; off the grid, or on a masked-out layer, nothing.
  SceneObject* hit = nullptr;
  unsigned floor = engine::Layers::mask({"FloorTile"});
  // The ray starts below the floor at y = -10; x = 5.5 and z = -6.5 are the centre of column 5,
  // row 6.
  EXPECT_TRUE(grid->RaycastObj(hit, Vec3(5.5f, -10, -6.5f), floor));
  EXPECT_EQ(hit, grid->GetGridObjById(5 + 6 * 40));
  EXPECT_FALSE(grid->RaycastObj(hit, Vec3(-3, -10, 3), floor));
  // A miss resets the out value, so the cell found by the ray before does not linger.
  EXPECT_EQ(hit, nullptr);
  EXPECT_FALSE(grid->RaycastObj(hit, Vec3(5.5f, -10, -6.5f), engine::Layers::mask({"Default"})));
  ASSERT_TRUE(grid->SetUsed(5, 6, 1, 1, 3));
  // Owner 3 holds the cell: it blocks entity 4 but not entity 3 itself.
  EXPECT_TRUE(grid->IsRaycastObjUsedNotSelf(Vec3(5.5f, -10, -6.5f), 4, floor));
  EXPECT_FALSE(grid->IsRaycastObjUsedNotSelf(Vec3(5.5f, -10, -6.5f), 3, floor));
}

// The renderer switches on above 0.9 and off below 0.1, and between the two it keeps its state.
// The order of the steps matters for that: 0.5 is hidden at the start but shown after 0.95.
TEST_F(GridTest, AlphaThresholdsShowAndHideTheCellsRenderer) {
  buildHome(sized(4, 4));
  HomeGrid* g = grid->cellAt(5);
  auto* r = g->m_Render.get();
  ASSERT_NE(r, nullptr);
  ASSERT_NE(g->m_Material.get(), nullptr);
  struct Step {
    float alpha;
    bool shown;
  } steps[] = {{0.5f, false}, {0.95f, true}, {0.5f, true}, {0.1f, true}, {0.05f, false}, {0.9f, false}, {1, true}};
  for (auto& s : steps) {
    g->SetAlpha(s.alpha);
    EXPECT_EQ(r->enabled(), s.shown) << s.alpha;
    // The material gets the alpha at each step, also when the renderer does not switch.
    EXPECT_FLOAT_EQ(g->m_Material->getFloat("_Alpha"), s.alpha);
  }
  // Only free cells and the entity's own show.
  grid->SetGridsAlpha(0);
  ASSERT_TRUE(grid->SetUsed(0, 0, 1, 1, 1));
  ASSERT_TRUE(grid->SetUsed(1, 0, 1, 1, 2));
  grid->SetGridsAlphaNotUsed(1, 1);
  EXPECT_TRUE(grid->cellAt(0)->m_Render->enabled());
  EXPECT_FALSE(grid->cellAt(1)->m_Render->enabled());
  EXPECT_TRUE(grid->cellAt(2)->m_Render->enabled());
  EXPECT_NE(grid->cellAt(0)->m_Material.get(), grid->cellAt(2)->m_Material.get()) << "each cell has its own material";
}

// The nine cells around (0, 0) include five with a negative row or column; those are skipped,
// which leaves (0, 0), (1, 0), (0, 1) and (1, 1). A centre that is itself outside is reported
// instead.
TEST_F(GridTest, CentredHideTouchesOnlyCellsInsideTheGrid) {
  buildHome(sized(6, 6));
  grid->SetUsedCenter(0, 0, 3, 3);  // rows and columns -1..1
  int hidden = 0;
  for (int i = 0; i < 36; ++i) hidden += grid->GetGridObjById(i)->activeSelf() ? 0 : 1;
  EXPECT_EQ(hidden, 4);
  EXPECT_FALSE(grid->GetGridObjById(0 + 1 * 6)->activeSelf());
  EXPECT_TRUE(usedCells().empty()) << "occupancy untouched";
  grid->SetUsedCenter(6, 0, 1, 1);
  EXPECT_TRUE(log.contains("SetUsed() error: x >= m_Width || y >= m_Height, x:6   y:0"));
}

// The lines are one strip: three column lines, a way back to the first column, then three row
// lines, so 3 * 2 + 1 + 3 * 2 = 13 points. With an even width the last column line ends on the far
// side and the way back runs along the edge.
TEST_F(GridTest, LinesOfAnEvenGridAndTheirRebuildAfterAMove) {
  auto* o = SceneObject::create("Lines");
  // The size is set while the object is inactive, so the lines are first built with it.
  o->setActive(false);
  o->setPosition(Vec3(1, 2, 3));
  auto* lr = o->addComponent<engine::LineRenderer>();
  auto* lc = o->addComponent<LineController>();
  lc->m_Width = 2;
  lc->m_Height = 2;
  o->setActive(true);
  stepFrames(1);
  ASSERT_EQ(lr->positionCount(), 13);
  std::vector<Vec3> expected = {{1, 2, 3},  {1, 2, 1},  {2, 2, 1}, {2, 2, 3}, {3, 2, 3}, {3, 2, 1}, {1, 2, 1},
                                {1, 2, 3},  {3, 2, 3},  {3, 2, 2}, {1, 2, 2}, {1, 2, 1}, {3, 2, 1}};
  EXPECT_EQ(lr->positions(), expected);
  o->setPosition(Vec3(1.05f, 2, 3));
  stepFrames(1);
  EXPECT_EQ(lr->position(0), Vec3(1, 2, 3)) << "under 0.1 units: no rebuild";
  // Now 0.2 from where the lines were built, past the 0.1 limit.
  o->setPosition(Vec3(1.2f, 2, 3));
  stepFrames(1);
  EXPECT_EQ(lr->position(0), Vec3(1.2f, 2, 3));

  auto* odd = SceneObject::create("Odd");
  odd->addComponent<engine::LineRenderer>();
  odd->addComponent<LineController>()->m_Width = 3;
  auto* bare = SceneObject::create("Bare");
  bare->addComponent<LineController>();
  stepFrames(1);
  EXPECT_TRUE(log.contains("width or height must be even number!"));
  EXPECT_TRUE(log.contains("current game object has not LineRenderer!"));
}

// Lua gets the C++ out values after the return value, a refused rectangle as nil and an id list as
// a table counted from 1, so used[2] is cell id 1. The refused one covers columns 9 and 10 of a
// grid that ends at 9.
TEST_F(GridTest, LuaSeesTheGridWithOutValuesAsExtraResults) {
  buildHome(sized(10, 10));
  auto r = lua(R"(
    local g = GridManager.Instance
    local used = g:SetUsed(0, 0, 2, 1, 4)
    local refused = g:SetUsed(9, 0, 2, 1, 4)
    local ok, x, z = g:GetFreeGrids(3, 3)
    local rok = g:GetFreeGridsByRandom(11, 1)
    local cell = g:GetGridIdByPos(g:GetPositionGrid(2, 3, 3, 3), 3, 3)
    local hit, obj = g:RaycastObj({x = 0.5, y = -5, z = -0.5}, 8192)
    return g.m_Width, g.IsInited, #used, used[2], refused == nil, ok, x, z, rok, cell.x, cell.y,
           obj ~= nil, HOME_BUILD_TYPE.HBT_DECORATE_19, HOME_CLICK_STATUS.HBS_HAS_TIP, HOME_GLOBAL_STATUS.HGS_CREATING
  )");
  ASSERT_EQ(r.size(), 15u);
  EXPECT_EQ(r[0].asInt(), 10);
  EXPECT_TRUE(r[1].asBool());
  EXPECT_EQ(r[2].asInt(), 2);
  EXPECT_EQ(r[3].asInt(), 1);
  EXPECT_TRUE(r[4].asBool());
  EXPECT_TRUE(r[5].asBool());
  EXPECT_EQ(r[6].asInt(), 2);  // (0..1, 0) is used: the first 3 x 3 fit starts at column 2
  EXPECT_EQ(r[7].asInt(), 0);
  EXPECT_FALSE(r[8].asBool());
  EXPECT_EQ(r[9].asInt(), 2);
  EXPECT_EQ(r[10].asInt(), 3);
  // The script passes the mask as the plain number 8192, which is bit 13, so a hit is expected
  // exactly when FloorTile has that bit.
  EXPECT_EQ(r[11].asBool(), engine::Layers::mask({"FloorTile"}) == 8192u);
  EXPECT_EQ(r[12].asInt(), 50);
  EXPECT_EQ(r[13].asInt(), 13);
  EXPECT_EQ(r[14].asInt(), 1);
}

}  // namespace
