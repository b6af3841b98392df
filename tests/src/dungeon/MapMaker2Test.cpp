// The backtracking generator: its runs' reports on small lists, the backtrack's choice and cut,
// and the test screen's series, including a map maker destroyed inside its own report.
#include <gtest/gtest.h>

#include "engine/ui/Button.h"
#include "engine/ui/Label.h"
#include "engine/ui/TextInput.h"
#include "src/dungeon/TestMapUI.h"
#include "DungeonFixture.h"

using namespace tessar;
using engine::SceneObject;
using engine::Strong;
using engine::Vec3;

namespace {
class MapMaker2Test : public dungeon_testing::DungeonTest {
 protected:
  void SetUp() override {
    DungeonTest::SetUp();
    if (HasFatalFailure()) return;
    gen = makerObj->addComponent<MapMaker2>();
    battle->m_mapMaker2 = gen;
  }
  // Runs the generator over the given entries of the sample; the reports it made.
  std::vector<bool> run(const std::string& entries) {
    setGlobal("gen", gen);
    lua("local paths, ids, tabs = {}, {}, {} for i, p in ipairs({" + entries +
        "}) do paths[i] = 'ForgottenRuins/' .. p ids[i] = i tabs[i] = 100 + i end "
        "gen.m_GeneraterPointDirctory = paths gen.m_GeneraterRoomStyleIdList = ids gen.m_RoomTableIdList = tabs");
    std::vector<bool> reports;
    gen->LoadMap([&](bool ok) { reports.push_back(ok); });
    stepUntil([&] { return !reports.empty(); }, 300);
    return reports;
  }
  MapMaker2* gen = nullptr;
};

Strong<MapNode> node(int id, int sockets) {
  auto n = engine::makeShared<MapNode>();
  n->m_NodeId = id;
  n->m_mapRoom = engine::makeShared<MapRoom>();
  n->m_mapRoom->m_MapRoomId = id;
  for (int i = 0; i < sockets; ++i) n->m_mapRoom->m_joinPoints.push_back(engine::makeShared<RoomJoinPoint>());
  return n;
}
void attach(const Strong<MapNode>& parent, const Strong<MapNode>& child, int socket) {
  auto j = engine::makeShared<MapJoin>();
  j->m_parent = parent.get();
  j->m_parentJoinPoint = parent->m_mapRoom->m_joinPoints[size_t(socket)];
  j->m_curjoinPoint = child->m_mapRoom->m_joinPoints[0];
  child->m_parentJoin = j;
  parent->m_children.push_back(child);
}
}  // namespace

TEST_F(MapMaker2Test, RunsReportWhetherTheWholeListWasPlaced) {
  struct Case {
    std::string entries;
    bool success;
    int nodes;
  } cases[] = {
      {"'ReadyRoom/Room01_1'", true, 1},
      // Single-socket rooms only: each fill is a dead end, the backtrack finds nothing to cut.
      {"'ReadyRoom/Room01_1', 'BoxRoom/Room01_1', 'HideRoom/Room01_1', 'BoosRoom/Room01_1'", false, 1},
      {"'NormalRoom/Room01_2', 'BoxRoom/Room01_1'", false, 0},  // no root
      {"'ReadyRoom/Room01_1', 'NormalRoom/Room01_4', 'NormalRoom/Room01_2', 'BoxRoom/Room01_1'", true, 4},
  };
  for (const Case& c : cases) {
    auto reports = run(c.entries);
    ASSERT_EQ(reports.size(), 1u) << c.entries;
    EXPECT_EQ(reports[0], c.success) << c.entries;
    EXPECT_EQ(gen->IsGenerateSuccess(), c.success);
    EXPECT_EQ(gen->m_nodeCount, c.nodes) << c.entries;
    EXPECT_TRUE(gen->m_listMapRoomTest.empty()) << "growth empties the loaded rooms";
    step();
    EXPECT_FALSE(SceneObject::find("map1")) << "a reported build is taken down";
  }
}

TEST_F(MapMaker2Test, TheBacktrackCutsTheNumberedCandidateButNeverTheRoot) {
  // root(3) -> a(2) -> b(3) -> c(1); root -> d(2) -> e(2): candidates in pre-order a, b, d, e.
  auto root = node(1, 3), a = node(2, 2), b = node(3, 3), c = node(4, 1), d = node(5, 2), e = node(6, 2);
  attach(root, a, 0);
  attach(a, b, 1);
  attach(b, c, 1);
  attach(root, d, 1);
  attach(d, e, 1);
  gen->m_nodeRoot = root;
  gen->RandomFlashBackDeleteNode(root.get());
  EXPECT_EQ(gen->FlashBackAvailableNodeCount, 4) << "the root is no candidate";
  gen->FlashBackAvailableNodeCount = 0;
  gen->FlashBack(root.get(), 2);
  EXPECT_EQ(gen->m_DeleteNode, d);
  gen->m_listMapRoom.clear();
  gen->UpdateInfo();
  ASSERT_EQ(gen->m_listMapRoom.size(), 2u);
  EXPECT_EQ(gen->m_listMapRoom[0], d->m_mapRoom) << "the cut node's room first";
  EXPECT_EQ(gen->m_listMapRoom[1], e->m_mapRoom);
  EXPECT_EQ(root->m_children.size(), 1u);
  EXPECT_EQ(gen->m_nodeCount, 4);
  EXPECT_EQ(gen->m_nodeRandomList.size(), 4u) << "every remaining node, free socket or not";
  EXPECT_EQ(gen->m_AvailablePoint, 2 + 0 + 1 + 0);

  // A tree of the root and single-socket rooms has nothing to cut: growth ends.
  auto lone = node(10, 2);
  attach(lone, node(11, 1), 0);
  gen->m_nodeRoot = lone;
  gen->isFlashBack = 0;
  gen->m_AvailablePoint = 5;
  gen->FlashBackProcess();
  EXPECT_EQ(gen->m_AvailablePoint, 0);
  EXPECT_EQ(lone->m_children.size(), 1u);
}

TEST_F(MapMaker2Test, TheTestScreenCountsItsRunsAndSurvivesItsMapMakerGoing) {
  auto textInput = [](const char* name, const char* text) {
    SceneObject* o = SceneObject::create(name);
    o->addComponent<engine::TextInput>()->setValue(text);
    return o;
  };
  SceneObject* screen = SceneObject::create("TestMap");
  screen->setActive(false);
  auto* ui = screen->addComponent<TestMapUI>();
  ui->_input = textInput("runs", "3");
  ui->_Levelinput = textInput("map", "1");
  SceneObject* labelObj = SceneObject::create("label");
  auto* label = labelObj->addComponent<engine::Label>();
  label->setText("old");
  ui->_label = labelObj;
  SceneObject* buttonObj = SceneObject::create("button");
  auto* button = buttonObj->addComponent<engine::Button>();
  ui->_button = buttonObj;
  screen->setActive(true);
  step();
  EXPECT_EQ(label->text(), "");

  // Runs 1 and 3 hold a lone start room (a success), run 2 no start room (a failure reported
  // from inside the load, whose report starts the next run and destroys the reporting map maker).
  lua(R"(
    Fake.runs = 0
    Fake.returns["Battle.InitMapMakeInfo"] = function(id)
      Fake.runs = Fake.runs + 1
      local m = LevelBattle.getInstance().m_mapMaker2
      local first = Fake.runs == 2 and "ForgottenRuins/BoxRoom/Room01_1" or "ForgottenRuins/ReadyRoom/Room01_1"
      m.m_GeneraterPointDirctory = { first }
      m.m_GeneraterRoomStyleIdList = { 1 }
      m.m_RoomTableIdList = { 1 }
    end)");
  button->onClick.fire("test click");
  ASSERT_TRUE(stepUntil([&] { return ui->_curNum >= 3; }, 600));
  settleLoad(20);
  EXPECT_EQ(ui->_succNum, 2);
  EXPECT_EQ(ui->_faNum, 1);
  EXPECT_EQ(label->text(), "成功：2 失败：1 成功率:66.66667%");
  EXPECT_EQ(callCount("Battle.InitMapMakeInfo"), 3);
  ASSERT_TRUE(battle->m_mapMaker2);

  ui->startLoadMap(false);  // a report beyond the series
  EXPECT_EQ(ui->_faNum, 1);

  // Text that is not a number: the counters go to 0, the label stays.
  ui->_input->getComponent<engine::TextInput>()->setValue("three");
  button->onClick.fire("test click");
  settleLoad(5);
  EXPECT_EQ(ui->_succNum + ui->_faNum + ui->_curNum, 0);
  EXPECT_EQ(label->text(), "成功：2 失败：1 成功率:66.66667%");
  EXPECT_EQ(callCount("Battle.InitMapMakeInfo"), 3);
}
