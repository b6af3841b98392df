// The path display: thirty spheres made once under "path_find", moved onto a planned path's
// points, parked at height 10000 before the next search, and a path longer than the pool.
#include <gtest/gtest.h>

#include "RoomFixtures.h"
#include "src/dungeon/PrintAStarPath.h"

using namespace tessar;
using engine::SceneObject;
using engine::Vec3;

namespace {

class PathDisplayTest : public room_fixtures::RoomTest {
 protected:
  void addContent(const std::filesystem::path& c) override {
    testing_support::writeFile(c / "assets" / "Test/Sphere.json",
                               R"({"kind":"template","root":{"name":"Sphere","components":[{"type":"SphereIdent"}]}})");
  }
  static engine::Value path(int n) {
    engine::ValueArray points;
    for (int i = 0; i < n; ++i) points.emplace_back(Vec3(float(i), 0, 1));
    return engine::Value(std::move(points));
  }
  int inUse() {
    int n = 0;
    for (auto& s : display->m_SphereList) n += s->getComponent<SphereIdent>()->m_IsUsing;
    return n;
  }
  void SetUp() override {
    RoomTest::SetUp();
    walker = spawn("walker", Vec3(0));
    display = walker->sceneObject()->addComponent<PrintAStarPath>();
    step();
    settle();
  }
  Actor* walker = nullptr;
  PrintAStarPath* display = nullptr;
};

TEST_F(PathDisplayTest, SpheresAreMadeOnceAndFollowEachPlannedPath) {
  ASSERT_EQ(display->m_SphereList.size(), 30u);
  SceneObject* root = SceneObject::find("path_find");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->childCount(), 30);
  EXPECT_EQ(root->position(), Vec3(0));
  SceneObject* w = walker->sceneObject();
  w->sendMessage("ResetAllSphere");
  for (auto& s : display->m_SphereList) EXPECT_EQ(s->position(), Vec3(0, 10000, 0));
  w->sendMessage("PrintPath", path(3));
  EXPECT_EQ(inUse(), 3);
  EXPECT_EQ(display->m_SphereList[2]->position(), Vec3(2, 0, 1));
  EXPECT_EQ(display->m_SphereList[3]->position(), Vec3(0, 10000, 0));
  // A longer path than the pool: thirty points shown, the rest reported.
  w->sendMessage("ResetAllSphere");
  log.clear();
  w->sendMessage("PrintPath", path(31));
  EXPECT_EQ(inUse(), 30);
  EXPECT_EQ(display->m_SphereList[29]->position(), Vec3(29, 0, 1));
  EXPECT_TRUE(log.contains(engine::LogKind::Error, "not enough sphere!"));
  // Switched off, nothing is shown or reset; a missing point list shows nothing.
  PrintAStarPath::m_IsPrintPath = false;
  w->sendMessage("ResetAllSphere");
  EXPECT_EQ(inUse(), 30);
  PrintAStarPath::m_IsPrintPath = true;
  w->sendMessage("ResetAllSphere");
  w->sendMessage("PrintPath");
  EXPECT_EQ(inUse(), 0);
}

}  // namespace
