#include "../resources/ResourcesFixture.h"
#include "engine/ui/EventCamera.h"
#include "src/core/UIController.h"
#include "src/resources/AssetLoader.h"
#include "support/TestSupport.h"

using namespace engine;
using namespace tessar;

namespace {

class RealLoaderTest : public testing_support::WorldTest {};

// The window manager finds the real asset loader on its object; with no asset manager to ask,
// every load fails, so opening creates nothing and calls nothing.
TEST_F(RealLoaderTest, FailedLoadThroughTheAssetLoaderCreatesNothing) {
  auto* manager = SceneObject::create("UIController");
  auto* loader = manager->addComponent<tessar::AssetLoader>();
  auto* camera = SceneObject::create("Camera", manager);
  camera->addComponent<EventCamera>();
  auto* ui = manager->addComponent<tessar::UIController>();
  ASSERT_EQ(ui->m_assetLoader.get(), loader);
  bool called = false;
  ui->Open("Battle/critLabel", [&](SceneObject*) { called = true; });
  ui->Open("Battle/critLabel", [&](SceneObject*) { called = true; });  // tried again: a failure is not held
  EXPECT_FALSE(called);
  EXPECT_TRUE(camera->children().empty());
  EXPECT_TRUE(ui->m_dicPanel.empty());
  EXPECT_EQ(log.count("can not load window asset:UI/Battle/critLabel"), 2);
}

// The window manager over the real loader: a window whose asset failed once opens once it can load.
class WindowLoaderTest : public resources_test::ResourcesTest {
 protected:
  void addContent() override {
    testing_support::writeFile(dir / "content/assets/UI/Bag.json", R"({"kind":"template","root":{"name":"Bag"}})");
  }
};

TEST_F(WindowLoaderTest, AWindowWhoseAssetFailedOnceCanBeOpenedAgain) {
  auto* manager = SceneObject::create("UIController");
  manager->addComponent<AssetLoader>();
  auto* camera = SceneObject::create("Camera", manager);
  camera->addComponent<EventCamera>();
  auto* ui = manager->addComponent<UIController>();
  auto& table = AssetPosition::Instance().m_AssetPath_Dict;
  auto location = table.extract("tessar/ui/bag.ab");
  ASSERT_FALSE(location.empty());
  int opened = 0;
  ui->Open("Bag", [&](SceneObject*) { ++opened; });
  EXPECT_EQ(opened, 0);
  EXPECT_TRUE(log.contains(LogKind::Error, "can not load window asset:UI/Bag"));
  table.insert(std::move(location));
  ui->Open("Bag", [&](SceneObject*) { ++opened; });
  EXPECT_EQ(opened, 1);
  ASSERT_EQ(camera->children().size(), 1u);
  EXPECT_EQ(camera->children()[0]->name(), "UI/Bag");
  ui->Close("Bag");
  EXPECT_EQ(am->RefCount("UI/Bag"), 0);
}

}  // namespace
