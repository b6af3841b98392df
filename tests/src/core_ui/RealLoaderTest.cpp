#include "engine/ui/EventCamera.h"
#include "src/core/UIController.h"
#include "src/resources/AssetLoader.h"
#include "support/TestSupport.h"

using namespace engine;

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

}  // namespace
